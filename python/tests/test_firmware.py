"""Firmware updates: progress, the bytes the unit received, cancellation by exception."""

import pytest

import ztrobot

FIRMWARE = bytes((i * 7 + 3) & 0xFF for i in range(1000))


class Cancel(Exception):
    pass


@pytest.fixture
def firmware(tmp_path):
    path = tmp_path / "hand.bin"
    path.write_bytes(FIRMWARE)
    return str(path)


def test_update_with_progress(robot, sim, firmware):
    steps = []
    robot.update_firmware(robot.hand("right"), firmware, progress=lambda f, text: steps.append((f, text)))
    assert sim.received_firmware(1, 8) == FIRMWARE
    assert sim.updates_installed(1, 8) == 1
    fractions = [f for f, text in steps if not text]
    assert fractions == sorted(fractions) and fractions[-1] == 1.0
    assert len(fractions) == (len(FIRMWARE) + 31) // 32
    assert all(0.0 <= f <= 1.0 for f, _ in steps)
    texts = [text for _, text in steps if text]
    assert "开始升级" in texts and "[0]升级文件传输完成\r\n" in texts
    assert robot.hand("right").version == "Hand 1 1.1.0"


def test_exception_from_progress_cancels_and_is_raised(robot, sim, firmware):
    blocks = []

    def progress(fraction, text):
        if not text and 0 < fraction < 1:
            blocks.append(fraction)
            if len(blocks) == 3:
                raise Cancel("stop now")

    with pytest.raises(Cancel, match="stop now"):
        robot.update_firmware(robot.hand("left"), firmware, progress=progress)
    assert len(blocks) == 3
    assert sim.updates_installed(2, 8) == 0
    sent = [r for r in sim.requests() if r[0] == 3 and r[1] == 2]
    assert len(sent) == 3, "no block after the cancelled one"
    # Nothing is stuck: the same unit updates at once.
    robot.update_firmware(robot.hand("left"), firmware)
    assert sim.received_firmware(2, 8) == FIRMWARE


@pytest.mark.parametrize("unit, path, error, code", [
    (lambda r: r.hand("right").fingers[0], "hand.bin", ztrobot.RobotError, -1),
    (lambda r: r.hand("right"), "/nonexistent/file.bin", ztrobot.BadArgumentError, -11),
    (lambda r: r.hand("right"), "", ztrobot.BadArgumentError, -10),
    (lambda r: "not a unit", "hand.bin", ztrobot.BadArgumentError, -16),
])
def test_refusals(robot, firmware, unit, path, error, code):
    path = firmware if path == "hand.bin" else path
    with pytest.raises(error) as raised:
        robot.update_firmware(unit(robot), path)
    assert raised.value.code == code


def test_joint_and_controller_units(robot, sim, firmware):
    robot.update_firmware(robot.limb("waist").joints[1], firmware)
    assert sim.received_firmware(4, 2) == FIRMWARE
    robot.update_firmware(robot.controller, firmware, mode=2)
    assert sim.updates_installed(0, 0) == 1

"""No argument crashes the interpreter: every public call with hostile arguments raises
TypeError, ValueError (BadArgumentError) or RobotError, on an open and on a closed robot.
Errors pickle and copy; paths may be pathlib paths."""

import copy
import math
import pathlib
import pickle

import pytest

import ztrobot

HOSTILE = [-1, 0, 2**64, -(2**64), math.nan, math.inf, -math.inf, 1e308, True, False, None, "", "x" * 10000,
           "\0", b"\x00" * 13, [], {}, object(), pathlib.Path("/nonexistent/\u00e9")]
ALLOWED = (TypeError, ValueError, ztrobot.RobotError)
ANGLES = (1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0)


def units_of(robot):
    """The units the calls drive, taken while the robot is open (a closed one hands out none)."""
    hand = robot.hand("right")
    arm = robot.limb("arm1")
    return hand, arm, arm.joints[0], hand.fingers[1], robot.controller


def calls(robot, units):
    """(name, call taking one hostile value) for every public entry that takes arguments."""
    hand, arm, joint, finger, controller = units
    yield "robot.hand", robot.hand
    yield "robot.limb", robot.limb
    yield "robot.wait_for_link", robot.wait_for_link
    yield "robot.reports timeout", lambda v: robot.reports(timeout=v).close()
    yield "robot.reports capacity", lambda v: robot.reports(capacity=v).close()
    yield "robot.on_report callback", lambda v: robot.on_report(v).close()
    yield "robot.on_report capacity", lambda v: robot.on_report(print, capacity=v).close()
    yield "robot.update_firmware unit", lambda v: robot.update_firmware(v, "/nonexistent.bin")
    yield "robot.update_firmware path", lambda v: robot.update_firmware(hand, v)
    yield "robot.update_firmware mode", lambda v: robot.update_firmware(hand, "/nonexistent.bin", mode=v)
    yield "robot.update_firmware progress", lambda v: robot.update_firmware(hand, "/nonexistent.bin", progress=v)
    for index in range(7):
        yield f"hand.move angle {index}", lambda v, i=index: hand.move(*ANGLES[:i], v, *ANGLES[i + 1:])
    yield "hand.move wait", lambda v: hand.move(*ANGLES, wait=v)
    yield "hand.move tolerance", lambda v: hand.move(*ANGLES, tolerance=v)
    yield "hand.move timeout", lambda v: hand.move(*ANGLES, timeout=v)
    yield "hand.move sequence", lambda v: hand.move(v)
    yield "hand.send_preset", hand.send_preset
    yield "hand.send_preset pose", lambda v: hand.send_preset([v])
    yield "hand.send_preset delay", lambda v: hand.send_preset([(*ANGLES, v)])
    yield "joint.move", joint.move
    yield "finger.move", finger.move
    yield "limb.set_pvt_mode", arm.set_pvt_mode
    yield "limb.pvt_flag", lambda v: setattr(arm, "pvt_flag", v)
    yield "limb.send_pvt points", arm.send_pvt
    yield "limb.send_pvt value", lambda v: arm.send_pvt(b"", value=v)
    yield "limb.pvt_command_204", arm.pvt_command_204
    yield "controller.control_value", lambda v: setattr(controller, "control_value", v)
    yield "controller.system_command", controller.system_command
    yield "connect timeout", lambda v: ztrobot.connect(v, server="127.0.0.1", port=1)
    yield "connect server", lambda v: ztrobot.connect(0.1, server=v)
    yield "connect profile", lambda v: ztrobot.connect(0.1, profile=v)
    yield "connect port", lambda v: ztrobot.connect(0.1, server="127.0.0.1", port=v)
    yield "error_text", ztrobot.error_text


def drive_everything(robot, units):
    surprises = []
    for name, call in calls(robot, units):
        for value in HOSTILE:
            try:
                call(value)
            except ALLOWED:
                pass
            except Exception as error:  # anything else is a fault of the module
                surprises.append(f"{name}({value!r:.40}): {type(error).__name__}: {error}")
    return surprises


def test_hostile_arguments_on_an_open_robot(robot):
    assert drive_everything(robot, units_of(robot)) == []
    robot.hand("right").move(*ANGLES)  # still usable
    assert robot.hand("right").position == pytest.approx(ANGLES)


def test_hostile_arguments_on_a_closed_robot(sim):
    robot = ztrobot.connect(20.0, server="127.0.0.1", port=sim.port)
    units = units_of(robot)
    robot.close()
    assert drive_everything(robot, units) == []


@pytest.mark.parametrize("call, error", [
    (lambda r: r.reports(capacity=0), ztrobot.BadArgumentError),
    (lambda r: r.on_report(print, capacity=0), ztrobot.BadArgumentError),
    (lambda r: r.reports(timeout=-1), ztrobot.BadArgumentError),
    (lambda r: r.reports(timeout=True), TypeError),
    (lambda r: r.hand(True), TypeError),
    (lambda r: r.hand("right").move(True, 0, 0, 0, 0, 0, 0), TypeError),
    (lambda r: r.hand("right").move(0, 0, 0, 0, 0, 0, math.nan), ztrobot.BadArgumentError),
    (lambda r: r.limb("arm1").set_pvt_mode(256), ztrobot.BadArgumentError),
    (lambda r: r.controller.system_command(-1), ztrobot.BadArgumentError),
    (lambda r: r.update_firmware(r.hand("left"), "bad\0path"), ztrobot.BadArgumentError),
])
def test_refusals_name_the_right_error(robot, sim, call, error):
    with pytest.raises(error):
        call(robot)
    assert sim.requests() == [], "nothing reaches the controller"


@pytest.mark.parametrize("error", [
    ztrobot.RobotError("move failed: -6", -6, "接收协议超时", "hand.move"),
    ztrobot.TimeoutError("t", -6, "x", "op"),
    ztrobot.LinkDownError("l", -7, "TCP断开", "hand.move"),
    ztrobot.BadArgumentError("b", -18, "", "connect"),
])
def test_errors_pickle_and_copy_with_every_field(error):
    for twin in (pickle.loads(pickle.dumps(error)), copy.copy(error), copy.deepcopy(error)):
        assert type(twin) is type(error)
        assert (str(twin), twin.code, twin.text, twin.operation) == \
            (str(error), error.code, error.text, error.operation)


def test_error_codes_are_an_int_enum_that_the_errors_carry(robot, sim):
    assert ztrobot.ErrorCode.LINK_DOWN == -7 and ztrobot.ErrorCode(-13).name == "SYSTEM_TIMEOUT"
    sim.close_after_requests(1)
    with pytest.raises(ztrobot.LinkDownError) as error:
        robot.hand("right").enable()
    assert error.value.code == ztrobot.ErrorCode.LINK_DOWN


def test_one_joint_table(robot):
    assert ztrobot.Angles._fields == ztrobot.HAND_JOINTS
    assert ztrobot.Pose._fields == ztrobot.HAND_JOINTS + ("delay_ms",)
    assert tuple(robot.hand("right").joints) == ztrobot.HAND_JOINTS
    assert tuple(robot.limbs) == ztrobot.LIMBS
    robot.hand("right").move(*[ztrobot.MAX_ANGLE_DEGREES] * 7)
    with pytest.raises(ztrobot.BadArgumentError):
        robot.hand("right").move(*[ztrobot.MAX_ANGLE_DEGREES + 0.1] * 7)


def test_pathlib_paths(sim, tmp_path):
    profile = ztrobot.write_profile(tmp_path / "robot.ini", "127.0.0.1", sim.port)
    assert isinstance(profile, str)
    firmware = tmp_path / "hand.bin"
    firmware.write_bytes(bytes(100))
    with ztrobot.connect(20.0, profile=pathlib.Path(profile)) as robot:
        robot.update_firmware(robot.hand("left"), firmware)
    assert sim.received_firmware(2, 8) == bytes(100)

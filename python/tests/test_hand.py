"""Hands: enable, move and read back, the preset sequence checked in the simulated hand,
fingers and joints, and the values refused before they reach the wire."""

import struct

import pytest

import ztrobot

FINGER_POSITION = 2002
HAND_MOTOR = 8


@pytest.mark.parametrize("side, hand_id", [("right", 1), ("left", 2)])
def test_enable_move_and_read_back(robot, sim, side, hand_id):
    hand = robot.hand(side)
    assert hand.id == hand_id and hand.side == side
    hand.enable()
    assert hand.enabled
    hand.move(0, 12.5, 45, 90, 135, 170.1, 180)
    expected = ztrobot.Angles(0.0, 12.5, 45.0, 90.0, 135.0, 170.1, 180.0)
    assert hand.position == pytest.approx(expected)
    # On the wire: a 32-bit joint count, then tenths of a degree, as the simulated hand stored them.
    stored = sim.stored_value(hand_id, HAND_MOTOR, 0, FINGER_POSITION)
    assert struct.unpack("<I7H", stored) == (7, 0, 125, 450, 900, 1350, 1701, 1800)
    hand.disable()
    assert not hand.enabled


def test_preset_round_trip_is_stored_in_the_hand(robot, sim):
    hand = robot.hand("right")
    poses = [ztrobot.Pose(10, 20, 30, 40, 50, 60, 70, delay_ms=500),
             ztrobot.Pose(0, 0, 0, 0, 0, 0, 0, 0),
             ztrobot.Pose(180, 179.9, 90.5, 1, 2, 3, 4, delay_ms=65535)]
    hand.send_preset(poses)
    assert sim.hand_preset(1) == [[100, 200, 300, 400, 500, 600, 700, 500],
                                  [0, 0, 0, 0, 0, 0, 0, 0],
                                  [1800, 1799, 905, 10, 20, 30, 40, 65535]]
    assert hand.get_preset() == pytest.approx(poses)
    assert all(isinstance(pose, ztrobot.Pose) for pose in hand.get_preset())
    assert sim.hand_preset(2) == [], "the other hand is untouched"

    hand.preset = [(1, 2, 3, 4, 5, 6, 7, 8)]  # plain sequences serve too
    assert hand.preset == [ztrobot.Pose(1, 2, 3, 4, 5, 6, 7, 8)]
    hand.clear_preset()
    assert sim.hand_preset(1) == []
    assert hand.get_preset() == []


@pytest.mark.parametrize("poses, message", [
    ([ztrobot.Pose(181, 0, 0, 0, 0, 0, 0, 0)], "thumb_bend must be 0 to 180"),
    ([ztrobot.Pose(0, 0, 0, 0, 0, 0, -1, 0)], "thumb_spread must be 0 to 180"),
    ([ztrobot.Pose(0, 0, 0, 0, 0, 0, 0, 65536)], "delay_ms of pose 1"),
    ([ztrobot.Pose(0, 0, 0, 0, 0, 0, 0, 0), (1, 2, 3)], "pose 2 must be a Pose"),
    ([ztrobot.Pose(0, float("nan"), 0, 0, 0, 0, 0, 0)], "index must be 0 to 180"),
    ([ztrobot.Pose(0, 0, 0, 0, 0, 0, 0, 500.5)], "whole number of ms"),
    (["abcdefgh"], "pose 1 must hold seven numbers"),
])
def test_bad_presets_are_refused_and_nothing_is_sent(robot, sim, poses, message):
    hand = robot.hand("right")
    hand.send_preset([ztrobot.Pose(1, 1, 1, 1, 1, 1, 1, 1)])
    sim.clear_requests()
    with pytest.raises(ztrobot.BadArgumentError, match=message) as error:
        hand.send_preset(poses)
    assert error.value.code == -18 and error.value.text == "超出了范围"
    assert sim.requests() == []
    assert len(sim.hand_preset(1)) == 1


@pytest.mark.parametrize("angles", [(-0.1, 0, 0, 0, 0, 0, 0), (0, 0, 0, 0, 0, 0, 180.5),
                                    (0, 0, float("inf"), 0, 0, 0, 0)])
def test_move_out_of_range(robot, sim, angles):
    with pytest.raises(ztrobot.BadArgumentError):
        robot.hand("left").move(*angles)
    assert sim.requests() == []


def test_fingers_and_joints(robot):
    hand = robot.hand("right")
    assert len(hand.fingers) == 7
    assert list(hand.joints) == list(ztrobot.Angles._fields)
    index = hand.joints["index"]
    assert index is hand.fingers[1]
    assert index.name == "食指弯曲"
    assert index.motor_id == 0
    index.enable()
    assert index.enabled
    index.move(42.5)
    assert index.position == pytest.approx(42.5)


@pytest.mark.parametrize("unit", ["right.index", "arm1.1"])
def test_a_position_outside_the_joints_limits_is_refused_naming_them(robot, unit):
    side, name = unit.split(".")
    joint = robot.hand(side).joints[name] if side == "right" else robot.limb(side).joints[int(name) - 1]
    lowest, highest = joint.info.limits
    assert lowest < highest
    before = joint.position
    for position in (1e308, -1e18, 5000, highest + 0.5, lowest - 0.5):
        with pytest.raises(ztrobot.BadArgumentError, match=f"limits {lowest:g} to {highest:g}"):
            joint.move(position)
    assert joint.position == before
    joint.move(highest)
    assert joint.position == pytest.approx(highest)


def test_unknown_hand(robot):
    for which in ("middle", 0, 3):
        with pytest.raises(ztrobot.BadArgumentError, match="right"):
            robot.hand(which)


def test_limbs_and_controller(robot, sim):
    arm = robot.limb("arm1")
    assert arm.group == 1 and len(arm.joints) == 7
    assert [len(limb.joints) for limb in robot.limbs.values()] == [7, 7, 2, 3, 4, 4]
    arm.enable()
    assert arm.enabled
    sim.clear_requests()
    arm.send_pvt([bytes(range(12)), bytes(range(12, 24))], value=5)
    (command, sub, group, motor, payload), = sim.requests()
    assert (command, sub, group, motor) == (1, 201, 1, 255)
    assert payload == struct.pack("<QII", 5, 0, 2) + bytes(range(24))
    arm.end_pvt()
    with pytest.raises(ztrobot.BadArgumentError, match="12-byte"):
        arm.send_pvt(b"\x00" * 13)

    controller = robot.controller
    controller.control_value = 7
    assert controller.control_value == 7
    controller.system_command(1)

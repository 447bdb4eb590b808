"""NumPy numbers and arrays where the module takes angles, poses and positions (NumPy
stays optional: the module imports and works without it)."""

import pytest

import ztrobot

np = pytest.importorskip("numpy")


@pytest.mark.parametrize("angles", [
    lambda: tuple(np.arange(10, 80, 10)),                 # NumPy int64 scalars
    lambda: tuple(np.arange(10, 80, 10, dtype=np.float32)),
    lambda: (np.arange(10, 80, 10),),                      # one array of seven
    lambda: (np.arange(10, 80, 10, dtype=np.uint8),),
    lambda: ([10, 20, 30, 40, 50, 60, 70],),               # one list of seven
])
def test_hand_move_takes_numpy_numbers_and_arrays(robot, sim, angles):
    hand = robot.hand("right")
    hand.enable()
    hand.move(*angles())
    assert hand.position == pytest.approx((10, 20, 30, 40, 50, 60, 70))


@pytest.mark.parametrize("angles, error", [
    ((np.arange(8),), ztrobot.BadArgumentError),            # eight, not seven
    ((np.array([[1, 2, 3, 4, 5, 6, 7]]),), ztrobot.BadArgumentError),  # 2-D
    (tuple(np.array([True] * 7)), TypeError),                # truth values are not angles
    (tuple(np.array([1j] * 7)), TypeError),
    ((np.arange(7) * 100,), ztrobot.BadArgumentError),       # beyond 180 degrees
])
def test_hand_move_refuses_wrong_shapes_and_kinds(robot, sim, angles, error):
    with pytest.raises(error):
        robot.hand("right").move(*angles)
    assert sim.requests() == []


def test_a_preset_from_a_2d_array(robot, sim):
    hand = robot.hand("right")
    for table in (np.array([[10, 20, 30, 40, 50, 60, 70, 500], [0, 0, 0, 0, 0, 0, 0, 250]]),
                  np.array([[10.5, 20, 30, 40, 50, 60, 70, 500.0], [0, 0, 0, 0, 0, 0, 0, 250.0]])):
        hand.send_preset(table)
        poses = hand.get_preset()
        assert [pose.delay_ms for pose in poses] == [500, 250]
        assert poses[0][:7] == pytest.approx(table[0][:7])
    with pytest.raises(ztrobot.BadArgumentError, match="whole number of ms"):
        hand.send_preset(np.array([[10, 20, 30, 40, 50, 60, 70, 500.5]]))


def test_joint_move_and_timeouts_take_numpy_scalars(robot):
    finger = robot.hand("right").joints["index"]
    finger.move(np.float32(12.5))
    assert finger.position == pytest.approx(12.5)
    finger.move(np.int16(-3))
    assert finger.position == pytest.approx(-3)
    with pytest.raises(TypeError):
        finger.move(np.bool_(True))

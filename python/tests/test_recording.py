"""Recording the hands as they move and replaying a recorded motion, against the simulator
program, whose hands move at a finite speed as a robot's do."""

import os
import signal
import threading
import time

import pytest

import ztrobot
from conftest import EVENT_TIMEOUT, simulator_program
from ztrobot.testing import Simulator

RATE = 50
RECORD_SECONDS = 1.0
HEADER = ("time_ms,right_thumb_bend_deg,right_index_deg,right_middle_deg,right_ring_deg,right_little_deg,"
          "right_thumb_side_deg,right_thumb_spread_deg\n")


@pytest.fixture
def robot():
    with Simulator(program=simulator_program()) as sim, sim.connect() as connected:
        yield connected


def wait_for_position(hand, angles):
    end = time.monotonic() + EVENT_TIMEOUT
    while time.monotonic() < end and hand.position != pytest.approx(angles, abs=0.05):
        time.sleep(0.01)
    return hand.position == pytest.approx(angles, abs=0.05)


def test_records_a_moving_hand_saves_it_and_reads_it_back(robot, tmp_path):
    hand = robot.hand("right")
    with robot.record(hands=["right"], rate=RATE) as rec:
        hand.move(90, 45, 0, 0, 0, 0, 0)  # half a second at the hand's speed
        time.sleep(RECORD_SECONDS)
    rows = rec.rows
    assert 0.8 * RATE * RECORD_SECONDS <= len(rows) + rec.samples_missed <= 1.2 * RATE * RECORD_SECONDS + 2
    assert rows[0].time_ms == 0.0
    assert rows[0]._fields[:2] == ("time_ms", "right_thumb_bend_deg")
    assert all(b.time_ms > a.time_ms for a, b in zip(rows, rows[1:]))
    # On its way: rising, then there.
    assert all(b.right_thumb_bend_deg >= a.right_thumb_bend_deg for a, b in zip(rows, rows[1:]))
    assert rows[0].right_thumb_bend_deg < 90 and rows[-1].right_thumb_bend_deg == pytest.approx(90)
    assert any(0 < row.right_thumb_bend_deg < 90 for row in rows)

    path = tmp_path / "run.csv"
    rec.save(path)
    text = path.read_text()
    assert text.splitlines()[1] + "\n" == HEADER
    assert f"# samples_missed={rec.samples_missed}\n" in text
    back = ztrobot.read_recording(path)
    assert back.hands == ["right"] and len(back) == len(rows)
    assert back.rows[-1] == pytest.approx(rows[-1], abs=0.001)


def test_closing_the_robot_ends_a_recording_and_keeps_its_rows(tmp_path):
    with Simulator(program=simulator_program()) as sim:
        robot = sim.connect()
        rec = robot.record(hands=["right"], rate=200).start()  # outside a with block
        time.sleep(0.2)
        robot.close()
        taken = len(rec.rows)
        assert taken > 0
        time.sleep(0.2)
        assert len(rec.rows) == taken  # no read after the library stopped
        rec.stop()
        rec.save(tmp_path / "cut.csv")
        assert len(ztrobot.read_recording(tmp_path / "cut.csv")) == taken
        with pytest.raises(ztrobot.RobotError, match="closed"):
            robot.record(hands=["right"], rate=RATE)


def test_replay_soft_starts_then_brings_the_hand_through_the_rows(robot):
    hand = robot.hand("right")
    rows = [(i * 40.0, 10.0 + i, 20.0, 30.0, 0.0, 0.0, 5.0, 5.0) for i in range(10)]
    hand.move(60, 60, 60, 60, 60, 60, 60)
    assert wait_for_position(hand, (60,) * 7)
    started = time.monotonic()
    assert hand.replay(rows, speed=2.0) == len(rows)
    # The soft start takes the widest way (60 degrees) at 60 degrees a second.
    assert time.monotonic() - started >= 0.9
    assert wait_for_position(hand, rows[-1][1:])

    recording = ztrobot.Recording([1], rows)
    assert hand.replay(recording) == len(rows)


@pytest.mark.parametrize("rows, speed, error", [
    ([(0, 1, 1, 1, 1, 1, 1, 200)], 1.0, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1), (-5, 1, 1, 1, 1, 1, 1, 1)], 1.0, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1)], 1.0, ztrobot.BadArgumentError),
    ([], 1.0, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], 3.0, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], float("inf"), ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], 2**64, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], 0.0, ztrobot.BadArgumentError),
    # A soft start faster than the hand's top speed would be none.
    ([(0, 1, 1, 1, 1, 1, 1, 1)], {"soft_speed": float("inf")}, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], {"soft_speed": 2**64}, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], {"soft_speed": 1e308}, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], {"soft_speed": 0.0}, ztrobot.BadArgumentError),
    ([(0, 1, 1, 1, 1, 1, 1, 1)], {"soft_speed": float("nan")}, ztrobot.BadArgumentError),
    (ztrobot.Recording([2], [(0, 1, 1, 1, 1, 1, 1, 1)]), 1.0, ValueError),
])
def test_replay_refuses_what_it_cannot_play_before_sending(robot, rows, speed, error):
    hand = robot.hand("right")
    hand.move(33, 0, 0, 0, 0, 0, 0, wait=True)
    assert wait_for_position(hand, (33, 0, 0, 0, 0, 0, 0))
    options = speed if isinstance(speed, dict) else {"speed": speed}
    with pytest.raises(error):
        hand.replay(rows, **options)
    assert hand.position == pytest.approx((33, 0, 0, 0, 0, 0, 0))


@pytest.mark.parametrize("time_ms", [float("nan"), -1.0, float("inf")])
def test_save_refuses_what_read_recording_would_refuse(tmp_path, time_ms):
    recording = ztrobot.Recording([1], [(0.0, 1, 1, 1, 1, 1, 1, 1), (time_ms, 1, 1, 1, 1, 1, 1, 1)])
    path = tmp_path / "bad.csv"
    with pytest.raises(ztrobot.BadArgumentError, match="row 2"):
        recording.save(path)
    assert not path.exists()
    with pytest.raises(ztrobot.BadArgumentError, match="row 1"):
        ztrobot.Recording([1], [(0.0, 1, 1, 1, 1, 1, 1, 181)]).save(path)


def test_a_bad_file_names_its_line(tmp_path):
    path = tmp_path / "bad.csv"
    path.write_text(HEADER + "0,1,1,1,1,1,1,1\n40,1,1,1,1,1,1,1\n20,1,1,1,1,1,1,1\n")
    with pytest.raises(ValueError, match="line 4"):
        ztrobot.read_recording(path)
    with pytest.raises(ValueError):
        with Simulator(program=simulator_program()) as sim, sim.connect() as robot:
            robot.record(hands=["middle"])


def test_ctrl_c_stops_a_replay_at_once(robot):
    hand = robot.hand("right")
    rows = [(0.0, 0, 0, 0, 0, 0, 0, 0), (60000.0, 1, 0, 0, 0, 0, 0, 0)]
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    timer = threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            hand.replay(rows)
    finally:
        timer.cancel()
        timer.join()
        signal.signal(signal.SIGINT, previous)
    assert time.monotonic() - started < 5
    hand.move(5, 0, 0, 0, 0, 0, 0)  # the robot stays usable
    assert wait_for_position(hand, (5, 0, 0, 0, 0, 0, 0))

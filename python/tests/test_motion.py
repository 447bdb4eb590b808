"""Motion a program can trust: waiting for the hand's arrival, stop() and close() from
another thread ending a replay or a wait, and a closed robot refusing to hand out units.
Against the simulator program, whose hands move at a finite speed (180 degrees a second)."""

import threading
import time

import pytest

import ztrobot
from conftest import EVENT_TIMEOUT, simulator_program
from ztrobot.testing import Simulator

# A stop ends a replay or a wait within 100 ms; judged with a margin for a busy machine.
STOP_BUDGET = 0.5
FINGER_SPEED = 180.0  # the simulator program's default, degrees a second


@pytest.fixture
def robot():
    with Simulator(program=simulator_program()) as sim, sim.connect() as connected:
        connected.hand("right").enable()
        yield connected


def long_replay_rows():
    # Ten seconds of rows 20 ms apart, all at the hand's start: the replay is long, the
    # hand stays still.
    return [(i * 20.0, 0, 0, 0, 0, 0, 0, 0) for i in range(500)]


def run_in_thread(call):
    """Starts call on a thread; returns (thread, outcome) where outcome gets "error"."""
    outcome = {}

    def run():
        try:
            outcome["result"] = call()
        except BaseException as error:  # the test looks at what was raised
            outcome["error"] = error

    thread = threading.Thread(target=run)
    thread.start()
    return thread, outcome


def replay_under_way(robot, thread):
    # The replay sends a row every 20 ms: a few dozen requests in, it is well under way.
    return thread.is_alive() and robot.link_stats.requests_completed > 30


def wait_until(condition):
    end = time.monotonic() + EVENT_TIMEOUT
    while time.monotonic() < end and not condition():
        time.sleep(0.005)
    return condition()


def test_move_waits_for_arrival_within_its_tolerance(robot):
    hand = robot.hand("right")
    hand.move(0, 0, 0, 0, 0, 0, 0, tolerance=0.5)
    hand.move(90, 45, 10, 0, 0, 0, 30, tolerance=0.5, timeout=EVENT_TIMEOUT)
    # Right after the call the hand is there (it took half a second to get there).
    assert hand.position == pytest.approx((90, 45, 10, 0, 0, 0, 30), abs=0.5)


def test_move_that_does_not_arrive_in_time_raises_timeout(robot):
    hand = robot.hand("right")
    hand.move(0, 0, 0, 0, 0, 0, 0, tolerance=0.5)
    # 180 degrees take a second; the wait allows a twentieth of it.
    with pytest.raises(ztrobot.TimeoutError, match="did not arrive"):
        hand.move(180, 0, 0, 0, 0, 0, 0, timeout=0.05)
    with pytest.raises(ztrobot.BadArgumentError, match="wait=True"):
        hand.move(1, 0, 0, 0, 0, 0, 0, wait=False, tolerance=1)
    for tolerance in (0, -1, float("nan"), 200):
        with pytest.raises(ztrobot.BadArgumentError, match="tolerance"):
            hand.move(1, 0, 0, 0, 0, 0, 0, tolerance=tolerance)


@pytest.mark.parametrize("stopper", ["hand.stop", "robot.stop"])
def test_stop_from_another_thread_ends_a_replay_and_holds_the_hand(robot, stopper):
    hand = robot.hand("right")
    thread, outcome = run_in_thread(lambda: hand.replay(long_replay_rows()))
    assert wait_until(lambda: replay_under_way(robot, thread))
    started = time.monotonic()
    (hand.stop if stopper == "hand.stop" else robot.stop)()
    thread.join(EVENT_TIMEOUT)
    took = time.monotonic() - started
    assert not thread.is_alive()
    assert isinstance(outcome.get("error"), ztrobot.Stopped), outcome
    assert took < STOP_BUDGET
    # Usable afterwards.
    hand.move(5, 0, 0, 0, 0, 0, 0, tolerance=0.5)


def test_stop_ends_a_wait_for_arrival_and_the_hand_holds_where_it_was(robot):
    hand = robot.hand("right")
    hand.move(0, 0, 0, 0, 0, 0, 0, tolerance=0.5)
    thread, outcome = run_in_thread(lambda: hand.move(180, 180, 180, 0, 0, 0, 0, timeout=EVENT_TIMEOUT))
    assert wait_until(lambda: hand.position.thumb_bend > 20)
    started = time.monotonic()
    hand.stop()
    stopped_at = hand.position
    thread.join(EVENT_TIMEOUT)
    assert time.monotonic() - started < STOP_BUDGET
    assert isinstance(outcome.get("error"), ztrobot.Stopped), outcome
    assert stopped_at.thumb_bend < 180
    # It holds: a while later it has not gone on toward 180.
    time.sleep(0.3)
    assert hand.position.thumb_bend == pytest.approx(stopped_at.thumb_bend, abs=FINGER_SPEED * 0.05)


def test_close_from_another_thread_stops_a_replay_and_returns_promptly(robot):
    hand = robot.hand("right")
    thread, outcome = run_in_thread(lambda: hand.replay(long_replay_rows()))
    assert wait_until(lambda: replay_under_way(robot, thread))
    started = time.monotonic()
    robot.close()
    closed_in = time.monotonic() - started
    thread.join(EVENT_TIMEOUT)
    assert not thread.is_alive()
    assert isinstance(outcome.get("error"), ztrobot.Stopped), outcome
    assert closed_in < 2 * STOP_BUDGET


def test_a_closed_robot_hands_out_nothing_and_cannot_be_entered(robot):
    hand = robot.hand("right")
    robot.close()
    for call in (lambda: robot.hand("left"), lambda: robot.limb("arm1"), robot.stop, hand.stop):
        with pytest.raises(ztrobot.RobotError, match="closed"):
            call()
    with pytest.raises(ztrobot.RobotError, match="closed"):
        with robot:
            pass


def test_the_simulated_hand_starts_moving_at_the_command():
    # A fresh simulator: nothing has read the hand before the command.
    with Simulator(program=simulator_program()) as sim, sim.connect() as robot:
        hand = robot.hand("right")
        hand.enable()
        hand.move(90, 0, 0, 0, 0, 0, 0)
        commanded = time.monotonic()
        # The way takes half a second from the command on; the first read after it (however
        # late) finds the hand there.
        time.sleep(max(0.0, commanded + 90 / FINGER_SPEED + 0.1 - time.monotonic()))
        assert hand.position.thumb_bend == pytest.approx(90)


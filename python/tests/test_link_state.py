"""The link state tells the truth: down right after LinkDownError, back when
wait_for_link() says so, and a new report reader starts from the current joint values."""

import threading
import time

import pytest

import ztrobot
from conftest import EVENT_TIMEOUT

VALUES = [100 + i for i in range(42)]
ARM1_VALUES = {i: 100 + i for i in range(7)}
ROUNDS = 5


def test_link_down_error_then_wait_for_link_then_the_first_retry_succeeds(robot, sim):
    hand = robot.hand("right")
    for round_ in range(ROUNDS):
        sim.close_after_requests(1)
        with pytest.raises(ztrobot.LinkDownError):
            hand.move(round_, 0, 0, 0, 0, 0, 0)
        assert not robot.link_up
        assert robot.wait_for_link(EVENT_TIMEOUT)
        assert robot.link_up
        hand.move(round_ + 1, 0, 0, 0, 0, 0, 0)  # the first retry, every round
        assert hand.position[0] == pytest.approx(round_ + 1)


def test_wait_for_link_on_a_closed_robot_fails(sim):
    robot = ztrobot.connect(EVENT_TIMEOUT, server="127.0.0.1", port=sim.port)
    robot.close()
    assert not robot.link_up
    with pytest.raises(ztrobot.RobotError, match="closed"):
        robot.wait_for_link(0.1)


WAIST_VALUES = {0: 121, 1: 122, 2: 123}


def wait_until_heard(robot):
    """Until the robot has taken in the whole report carrying VALUES (seen by a reader of its
    own). The library hands a report over limb by limb, so both limbs the tests look at are
    waited for: one of them alone may be heard before the other is stored."""
    expected = {"arm1": ARM1_VALUES, "waist": WAIST_VALUES}
    heard = set()
    with robot.reports(timeout=EVENT_TIMEOUT) as reports:
        for report in reports:
            if report.kind == "changes" and expected.get(report.limb) == report.changes:
                heard.add(report.limb)
                if heard == set(expected):
                    return
    pytest.fail("the report never arrived")


def test_a_new_iterator_gets_the_current_joint_values_first(robot, sim):
    sim.send_joint_state_report(VALUES)
    wait_until_heard(robot)
    with robot.reports(timeout=0.2) as reports:
        first = list(reports)  # nothing new was sent: only what is known
    arm1 = [r for r in first if r.limb == "arm1"]
    assert arm1 and arm1[0].kind == "changes" and arm1[0].changes == ARM1_VALUES
    assert {r.limb for r in first} == set(ztrobot.LIMBS)
    assert all(r.kind == "changes" for r in first)


def test_a_new_callback_gets_the_current_joint_values_first(robot, sim):
    sim.send_joint_state_report(VALUES)
    wait_until_heard(robot)
    seen = []
    got = threading.Event()

    def on_report(report):
        seen.append(report)
        if len(seen) == len(ztrobot.LIMBS):
            got.set()

    with robot.on_report(on_report):
        assert got.wait(EVENT_TIMEOUT)
    assert seen[0].kind == "changes"
    waist = [r for r in seen if r.limb == "waist"]
    assert waist[0].changes == WAIST_VALUES


CONTROLLER_INFO = 1001  # the request that carries the controller's protocol level


@pytest.mark.parametrize("level, answered", [(1, True), (2, True), (2, False)])
def test_link_stats_tell_the_protocol_level_and_how_long_the_controller_was_quiet(sim, level, answered):
    sim.set_protocol_level(level)
    # Unanswered, the controller information leaves the level unknown: connect() is ready
    # after one request time-out, and the library keeps asking in the background.
    sim.set_never_answer(CONTROLLER_INFO, not answered)
    with ztrobot.connect(EVENT_TIMEOUT, server="127.0.0.1", port=sim.port) as robot:
        robot.hand("right").enable()
        stats = robot.link_stats
        assert stats.protocol_level == (level if answered else None)
        # A frame came a moment ago; a probe follows 2 s of quiet, a reconnect 5 s more.
        assert stats.connected and 0 <= stats.quiet_ms < 7000
        sim.refuse_connections_for(int(EVENT_TIMEOUT * 1000))
        sim.close_connections()
        deadline = time.monotonic() + EVENT_TIMEOUT
        while robot.link_stats.connected and time.monotonic() < deadline:
            time.sleep(0.02)
        stats = robot.link_stats
        assert not stats.connected and stats.quiet_ms == 0

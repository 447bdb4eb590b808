"""Errors carry the library's code and text; the robot stays usable after a link cut."""

import subprocess
import sys
import time

import pytest

import ztrobot
from conftest import EVENT_TIMEOUT

ENABLE = 1


def retry_until_link_is_back(robot, call):
    """The library reconnects by itself; requests made meanwhile fail with the link down."""
    deadline = time.monotonic() + EVENT_TIMEOUT
    while True:
        try:
            return call()
        except ztrobot.LinkDownError:
            if time.monotonic() > deadline:
                raise
            robot.wait_for_link(1.0)


def test_link_cut_raises_link_down_with_code_and_text_then_recovers(robot, sim):
    hand = robot.hand("right")
    sim.close_after_requests(1)
    with pytest.raises(ztrobot.LinkDownError) as error:
        hand.move(10, 10, 10, 10, 10, 10, 10)
    assert error.value.code == -7
    assert error.value.text == "TCP断开"
    assert error.value.operation == "hand.move"
    assert "hand.move failed: -7 (TCP断开)" in str(error.value)
    assert isinstance(error.value, ConnectionError)

    retry_until_link_is_back(robot, lambda: hand.move(20, 20, 20, 20, 20, 20, 20))
    assert hand.position[0] == pytest.approx(20)
    assert sim.wait_for_connections(2, int(EVENT_TIMEOUT * 1000))
    stats = robot.link_stats
    assert stats.connected and stats.link_losses == 1 and stats.reconnects >= 1
    assert stats.requests_link_lost >= 1 and stats.requests_completed > 0
    assert isinstance(stats, ztrobot.LinkStats)


def test_controller_codes_pass_through_without_a_library_text(robot, sim):
    sim.set_device_result(2, 8, ENABLE, 77)
    with pytest.raises(ztrobot.RobotError) as error:
        robot.hand("left").enable()
    assert type(error.value) is ztrobot.RobotError
    assert error.value.code == 77 and error.value.text == ""
    assert "controller's own result code" in str(error.value)
    robot.hand("right").enable()  # only the left hand refuses


def test_error_texts_of_the_library(robot):
    assert ztrobot.error_text(-7) == "TCP断开"
    assert ztrobot.error_text(-1000) == "应用超时"
    assert ztrobot.error_text(5).startswith("the controller's own code 5")
    assert ztrobot.error_text(-99) == "unknown code -99 (not one of the library's)"
    assert ztrobot.error_text(-1) == "未知错误"


def test_error_texts_before_any_connection_in_a_fresh_interpreter():
    code = "import ztrobot; print(ztrobot.error_text(-1)); print(ztrobot.error_text(-7))"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.stdout.split() == ["未知错误", "TCP断开"], done.stderr

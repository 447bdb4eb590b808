"""ztrobot.testing.Simulator: the simulator program as a user's own tests start it."""

import threading
import time

import pytest

import ztrobot
from conftest import EVENT_TIMEOUT, simulator_program
from ztrobot.testing import Simulator


def test_a_users_test_drives_the_hand_and_gets_reports():
    with Simulator(program=simulator_program(), reports_hz=50) as sim, sim.connect() as robot:
        assert sim.port > 0
        hand = robot.hand("right")
        hand.move(10, 20, 30, 40, 50, 60, 70)
        # The simulated hand moves at a finite speed, as a robot's does.
        end = time.monotonic() + EVENT_TIMEOUT
        while hand.position != pytest.approx((10, 20, 30, 40, 50, 60, 70)) and time.monotonic() < end:
            time.sleep(0.01)
        assert hand.position == pytest.approx((10, 20, 30, 40, 50, 60, 70))
        got = threading.Event()
        with robot.on_report(lambda report: got.set()):
            assert got.wait(EVENT_TIMEOUT)
    assert sim._process is None


def test_fault_options_reach_the_program():
    with Simulator(program=simulator_program(), delay_ms=300) as sim, sim.connect() as robot:
        started = time.monotonic()
        robot.hand("right").enable()
        assert time.monotonic() - started >= 0.25  # every answer comes 300 ms late


@pytest.mark.parametrize("options", [dict(delay_ms=-1), dict(reports_hz=True), dict(restart_ms="5")])
def test_bad_options_are_refused(options):
    with pytest.raises(ValueError):
        Simulator(program=simulator_program(), **options)


def test_a_missing_program_says_how_to_name_it(monkeypatch):
    monkeypatch.delenv("ZTROBOT_SIM_PROGRAM", raising=False)
    monkeypatch.setenv("PATH", "")
    with pytest.raises(FileNotFoundError, match="ZTROBOT_SIM_PROGRAM"):
        Simulator()

"""Joint reports as a callback and as an iterator, copied off the library's thread."""

import sys
import threading

import pytest

import ztrobot
from conftest import EVENT_TIMEOUT

# Record i of a report carries value 100 + i; arm1 reads records 0..6, arm2 7..13 at
# protocol level 2.
VALUES = [100 + i for i in range(42)]


def test_reports_arrive_through_the_callback(robot, sim):
    seen = []
    changed = set()
    arrived = threading.Event()

    def on_report(report):
        seen.append(report)
        if report.kind == "changes" and report.changes.get(0) in (100, 107):
            changed.add(report.limb)
        if {"arm1", "arm2"} <= changed:
            arrived.set()

    with robot.on_report(on_report) as subscription:
        sim.start_joint_state_reports(VALUES, 50)
        assert arrived.wait(EVENT_TIMEOUT)
        sim.stop_reports()
    assert not subscription.active
    changes = [r for r in seen if r.kind == "changes" and r.limb == "arm1" and r.changes.get(0) == 100]
    assert changes[0].changes == {i: 100 + i for i in range(7)}
    states = [r for r in seen if r.kind == "states" and r.limb == "arm1"]
    assert states and len(states[0].states) == 7
    assert states[0].states[3] == (3, 0)
    assert all(isinstance(r, ztrobot.Report) for r in seen)


def test_reports_as_an_iterator_that_ends_when_they_stop(robot, sim):
    with robot.reports(timeout=0.5) as reports:
        sim.send_joint_state_report(VALUES)
        sim.send_value_report(42)
        got = list(reports)
    values = [r.value for r in got if r.kind == "value"]
    assert values == [42] * 6  # every limb passes on the value report
    waist = [r for r in got if r.limb == "waist" and r.kind == "changes" and r.changes]
    assert waist[-1].changes == {0: 121, 1: 122, 2: 123}


def test_a_failing_callback_does_not_stop_delivery(robot, sim, monkeypatch):
    shown = []
    monkeypatch.setattr(sys, "unraisablehook", shown.append)
    calls = []
    enough = threading.Event()

    def failing(report):
        calls.append(report)
        if len(calls) >= 20:
            enough.set()
        raise RuntimeError("the callback's own fault")

    with robot.on_report(failing):
        sim.start_joint_state_reports(VALUES, 100)
        assert enough.wait(EVENT_TIMEOUT)
        sim.stop_reports()
    assert len(shown) >= 20
    assert str(shown[0].exc_value) == "the callback's own fault"


def test_callbacks_may_call_the_robot_and_close_stops_them(sim):
    robot = ztrobot.connect(20.0, server="127.0.0.1", port=sim.port)
    answered = threading.Event()

    def on_report(report):
        robot.hand("right").enable()  # a request from the callback's thread
        answered.set()

    subscription = robot.on_report(on_report)
    sim.start_joint_state_reports(VALUES, 200)
    assert answered.wait(EVENT_TIMEOUT)
    robot.close()  # waits for a running callback, then stops the library
    sim.stop_reports()
    assert not subscription.active


def test_a_subscription_dropped_inside_its_own_callback_ends_cleanly(robot, sim):
    holder = {}
    dropped = threading.Event()

    def on_report(report):
        holder.pop("subscription", None)  # the last reference goes on the callback's thread
        dropped.set()

    holder["subscription"] = robot.on_report(on_report)
    sim.send_value_report(1)
    assert dropped.wait(EVENT_TIMEOUT)
    robot.hand("right").enable()  # the robot is unaffected

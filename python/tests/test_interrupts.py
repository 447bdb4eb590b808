"""Ctrl+C ends every wait at once, raising KeyboardInterrupt, and leaves the robot usable;
connect(timeout=T) ends within T whatever the controller does."""

import contextlib
import os
import signal
import socket
import subprocess
import sys
import threading
import time

import pytest

import ztrobot
from conftest import CONNECT_TIMEOUT, LOOPBACK

FINGER_POSITION = 2002
UPDATE_BLOCK = 2
SIGNAL_AFTER = 0.5
# From the signal to KeyboardInterrupt: the promise is 100 ms; generous for a busy machine.
INTERRUPT_BOUND = 0.6


@contextlib.contextmanager
def sigint_after(seconds):
    """Sends this process SIGINT after seconds; yields a list that gets its time."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, send)
    timer.start()
    try:
        yield sent
    finally:
        timer.cancel()
        timer.join()
        signal.signal(signal.SIGINT, previous)


def interrupted_within_bound(call):
    with sigint_after(SIGNAL_AFTER) as sent:
        with pytest.raises(KeyboardInterrupt) as raised:
            call()
        ended = time.monotonic()
    assert sent, "the call ended before the signal"
    assert ended - sent[0] < INTERRUPT_BOUND, ended - sent[0]
    return raised.value


@pytest.fixture
def silent_controller():
    """A loopback port that accepts connections and never answers; closed at the end, which
    also cuts the connections it accepted."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((LOOPBACK, 0))
    listener.listen(8)
    accepted = []
    stop = threading.Event()

    def accept():
        listener.settimeout(0.05)
        while not stop.is_set():
            try:
                accepted.append(listener.accept()[0])
            except OSError:
                pass

    acceptor = threading.Thread(target=accept)
    acceptor.start()
    yield listener.getsockname()[1]
    stop.set()
    acceptor.join()
    for connection in accepted:
        connection.close()
    listener.close()


def test_ctrl_c_ends_a_request_on_a_silent_controller_and_the_robot_stays_usable(robot, sim):
    sim.set_never_answer(FINGER_POSITION, True)
    hand = robot.hand("right")
    interrupted_within_bound(lambda: hand.move(1, 2, 3, 4, 5, 6, 7))
    sim.set_never_answer(FINGER_POSITION, False)
    hand.move(10, 20, 30, 40, 50, 60, 70)
    assert hand.position[1] == pytest.approx(20)



def test_ctrl_c_ends_a_report_iterator_without_a_time_out(robot):
    with robot.reports(timeout=None) as reports:
        def drain():
            for _ in reports:
                pass
        interrupted_within_bound(drain)
    robot.hand("left").enable()


def test_ctrl_c_ends_connect_to_a_controller_that_never_answers(silent_controller):
    interrupted_within_bound(lambda: ztrobot.connect(60.0, server=LOOPBACK, port=silent_controller))


def test_connect_fails_within_its_time_out_whatever_the_controller_does(silent_controller):
    started = time.monotonic()
    with pytest.raises(ztrobot.TimeoutError):
        ztrobot.connect(1.0, server=LOOPBACK, port=silent_controller)
    assert time.monotonic() - started < 1.0 + INTERRUPT_BOUND


def test_the_next_connect_waits_for_a_failed_one_to_end(sim):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((LOOPBACK, 0))
    listener.listen(8)
    with pytest.raises(ztrobot.TimeoutError):
        ztrobot.connect(0.5, server=LOOPBACK, port=listener.getsockname()[1])
    listener.close()  # the library's waiting start fails at once now
    with ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port) as robot:
        robot.hand("right").enable()


# From the exception to the process's end, or to the next connect's own failure: the
# promise is 0.5 s; generous for a busy machine.
EXIT_BOUND = 2.5

EXIT_SCRIPT = """
import os, signal, sys, threading, time
import ztrobot
port, how = int(sys.argv[1]), sys.argv[2]
if how == "interrupt":
    threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
try:
    ztrobot.connect(60.0 if how == "interrupt" else 0.5, server="127.0.0.1", port=port)
except (KeyboardInterrupt, ztrobot.ControllerNotFound):
    raised = time.monotonic()
if how == "again":
    try:
        ztrobot.connect(0.5, server="127.0.0.1", port=port)
    except ztrobot.ControllerNotFound as error:
        print(f"again|{error.reason}|{time.monotonic() - raised}", flush=True)
        raised = time.monotonic()
print(f"raised at|{raised}", flush=True)
"""


@pytest.mark.parametrize("how", ["interrupt", "timeout", "again"])
def test_the_process_ends_promptly_after_a_failed_connect(silent_controller, how):
    # The library's start asks the silent controller with its 5 s reply time-out; neither
    # the interpreter's exit nor the next connect waits for that.
    done = subprocess.run([sys.executable, "-c", EXIT_SCRIPT, str(silent_controller), how], capture_output=True,
                          text=True, timeout=60, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    ended = time.monotonic()
    assert done.returncode == 0, done.stderr
    lines = {line.split("|")[0]: line.split("|")[1:] for line in done.stdout.splitlines()}
    assert ended - float(lines["raised at"][0]) < EXIT_BOUND
    if how == "again":
        reason, took = lines["again"]
        assert reason == "no answer"
        assert float(took) < 0.5 + EXIT_BOUND


@pytest.fixture
def firmware(tmp_path):
    path = tmp_path / "hand.bin"
    path.write_bytes(bytes(range(256)) * 8)
    return path


def test_ctrl_c_stops_a_firmware_update_before_its_next_block(robot, sim, firmware):
    sim.set_sub_cmd_delay(UPDATE_BLOCK, 100)
    error = interrupted_within_bound(lambda: robot.update_firmware(robot.hand("right"), firmware))
    assert "nothing was installed" in str(error)
    assert sim.updates_installed(1, 8) == 0
    blocks = len([r for r in sim.requests() if r[0] == 3 and r[1] == UPDATE_BLOCK])
    assert 0 < blocks < 2048 // 32
    sim.set_sub_cmd_delay(UPDATE_BLOCK, 0)
    robot.update_firmware(robot.hand("right"), firmware)  # nothing is stuck
    assert sim.updates_installed(1, 8) == 1

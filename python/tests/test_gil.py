"""Requests that wait on the controller release the GIL: other Python threads run."""

import threading
import time

import pytest

import ztrobot

FINGER_POSITION = 2002
STALL_MS = 1500


def count_while(call):
    """Runs call on this thread while another thread counts; returns the count."""
    stop = threading.Event()
    counted = [0]

    def count():
        while not stop.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        call()
    finally:
        stop.set()
        counter.join()
    return counted[0]


def test_other_threads_run_during_a_stalled_request(robot, sim):
    sim.set_sub_cmd_delay(FINGER_POSITION, STALL_MS)
    before = time.monotonic()
    during = count_while(lambda: robot.hand("right").move(1, 2, 3, 4, 5, 6, 7))
    assert time.monotonic() - before >= STALL_MS / 1000 * 0.9
    # Measured against the same counter with the GIL free for a short while.
    baseline = count_while(lambda: time.sleep(0.1))
    assert during > baseline, (during, baseline)


def test_request_never_answered_times_out_while_other_threads_run(robot, sim):
    sim.set_never_answer(FINGER_POSITION, True)
    errors = []

    def stalled():
        try:
            robot.hand("left").move(1, 1, 1, 1, 1, 1, 1)
        except ztrobot.RobotError as error:
            errors.append(error)

    worker = threading.Thread(target=stalled)
    worker.start()
    # This thread keeps making requests while the other waits for its reply.
    done = 0
    while worker.is_alive():
        robot.hand("right").enable()
        done += 1
    worker.join()
    assert done > 10
    (error,) = errors
    assert isinstance(error, ztrobot.TimeoutError)
    assert error.code == -6 and error.text == "接收协议超时"


def test_close_waits_for_a_running_request(sim):
    sim.set_sub_cmd_delay(FINGER_POSITION, STALL_MS)
    robot = ztrobot.connect(20.0, server="127.0.0.1", port=sim.port)
    sim.clear_requests()
    moved = []

    def move():
        try:
            robot.hand("right").move(1, 1, 1, 1, 1, 1, 1)
            moved.append(None)
        except ztrobot.RobotError as error:
            moved.append(error)

    move_started = time.monotonic()
    worker = threading.Thread(target=move)
    worker.start()
    # This thread runs Python while the other waits inside move(): it sees the request
    # reach the controller (which answers STALL_MS later) before move() has returned.
    deadline = time.monotonic() + 10
    while not any(request[1] == FINGER_POSITION for request in sim.requests()):
        assert time.monotonic() < deadline, "the request never reached the controller"
        time.sleep(0.005)
    assert not moved, "move() returned before the stalled answer could arrive"

    robot.close()
    close_ended = time.monotonic()
    worker.join()
    assert robot.closed
    # The running request was let finish, not cut off: its answer came, and close() ended
    # only after it had.
    assert moved == [None]
    assert close_ended - move_started >= STALL_MS / 1000 * 0.95


IDLE_SECONDS = 1.0
# A thread spinning through the idle second would use a good share of it even on a busy
# machine; the library's own threads use a few milliseconds.
IDLE_CPU_BOUND = 0.2


def test_an_idle_program_sleeps_after_calls(robot):
    hand = robot.hand("right")
    for angle in range(100):  # calls in quick succession: the hand-off spins between them
        hand.move(angle, 0, 0, 0, 0, 0, 0)
    started = time.process_time()  # every thread of the process
    time.sleep(IDLE_SECONDS)
    assert time.process_time() - started < IDLE_CPU_BOUND

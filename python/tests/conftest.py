"""Fixtures of the ztrobot suite: a simulated controller on a free loopback port and a
robot connected to it through a profile that names 127.0.0.1."""

import os
import socket

import pytest

import ztrobot
import ztrobot_testsim

LOOPBACK = "127.0.0.1"
# Generous: the suite shares two cores with other builds.
CONNECT_TIMEOUT = 20.0
EVENT_TIMEOUT = 20.0


@pytest.fixture
def sim():
    simulator = ztrobot_testsim.Simulator()
    simulator.set_restart_timing(20, 200)
    simulator.start(0)
    yield simulator
    simulator.stop()


@pytest.fixture
def robot(sim):
    with ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port) as connected:
        sim.clear_requests()
        yield connected


@pytest.fixture
def unused_port():
    """A loopback port nobody listens on (bound once by us, then let go)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


def simulator_program():
    program = os.environ.get("ZTROBOT_SIM_PROGRAM", "")
    if not program or not os.path.isfile(program):
        pytest.skip("ZTROBOT_SIM_PROGRAM does not name the simulator program")
    return program

"""connect(): profiles, readiness, the time-out, one robot at a time, close."""

import contextlib
import os
import pickle
import socket
import struct
import threading
import time

import pytest

import ztrobot
from conftest import CONNECT_TIMEOUT, LOOPBACK

# What connect may take past its time-out (its wait goes in slices), generous for a busy
# machine.
STOP_SLACK = 3.0


def test_connect_reads_the_controller_and_closes_everything(sim):
    with ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port) as robot:
        assert robot.link_up and not robot.closed
        assert robot.controller.version == "ZtRobotControllerSim 1.0"
        assert robot.controller.protocol_level == 2
        assert list(robot.limbs) == ["arm1", "arm2", "head", "waist", "leg5", "leg6"]
        hand = robot.hand("left")
    assert robot.closed
    with pytest.raises(ztrobot.RobotError, match="the robot is closed") as closed:
        hand.enable()
    assert closed.value.code == -4
    # The library can start again in the same process.
    with ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port) as again:
        again.hand("right").enable()
    assert sim.connections_accepted() == 2


def test_named_profile_file(sim, tmp_path):
    profile = ztrobot.write_profile(str(tmp_path / "robot.ini"), LOOPBACK, sim.port)
    with ztrobot.connect(CONNECT_TIMEOUT, profile=profile) as robot:
        assert robot.hand(1).enabled in (True, False)
    assert os.path.exists(profile), "a named profile is the caller's and stays"


def test_profile_in_the_current_folder(sim, tmp_path, monkeypatch):
    ztrobot.write_profile(str(tmp_path / "Profile.ini"), LOOPBACK, sim.port)
    monkeypatch.chdir(tmp_path)
    with ztrobot.connect(CONNECT_TIMEOUT) as robot:
        robot.hand("right").enable()


def test_profile_in_the_users_configuration_folder(sim, tmp_path, monkeypatch):
    # As the installed programs look: after the current folder, the user's configuration
    # folder, then /etc/ztrobot.
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    (tmp_path / "config" / "ZentorRobot").mkdir(parents=True)
    (tmp_path / "elsewhere").mkdir()
    monkeypatch.chdir(tmp_path / "elsewhere")
    user_profile = str(tmp_path / "config" / "ZentorRobot" / "Profile.ini")
    assert ztrobot.profile_search_paths() == [str(tmp_path / "elsewhere" / "Profile.ini"), user_profile,
                                              "/etc/ztrobot/Profile.ini"]
    ztrobot.write_profile(user_profile, LOOPBACK, sim.port)
    with ztrobot.connect(CONNECT_TIMEOUT) as robot:
        robot.hand("right").enable()


@pytest.mark.parametrize("server", ["0.0.0.0", "0.1.2.3", "224.0.0.1", "255.255.255.255", "240.1.1.1", 0])
def test_write_profile_refuses_what_the_library_would_refuse(tmp_path, server):
    with pytest.raises(ztrobot.BadArgumentError, match="write_profile failed"):
        ztrobot.write_profile(tmp_path / "Profile.ini", server)
    assert not (tmp_path / "Profile.ini").exists()


def test_timeout_when_no_controller_answers(unused_port):
    started = time.monotonic()
    with pytest.raises(ztrobot.ControllerNotFound) as error:
        ztrobot.connect(1.0, server=LOOPBACK, port=unused_port)
    elapsed = time.monotonic() - started
    assert 1.0 <= elapsed < 15.0
    assert error.value.reason == "refused"
    assert error.value.code == -5
    assert error.value.text == "网络链接失败"
    assert "nothing accepted a connection" in str(error.value)
    assert "check Server and Port" in str(error.value)
    assert isinstance(error.value, ztrobot.TimeoutError)
    assert isinstance(error.value, TimeoutError), "also the built-in TimeoutError"
    # Nothing is left started: the next connect is not refused as a second robot.
    with pytest.raises(ztrobot.TimeoutError):
        ztrobot.connect(0.2, server=LOOPBACK, port=unused_port)


@pytest.mark.parametrize("arguments, message", [
    (dict(server="192.168.1"), "dotted IPv4"),
    (dict(server="localhost"), "dotted IPv4"),
    (dict(server=LOOPBACK, port=0), "port must be 1 to 65535"),
    (dict(server=LOOPBACK, port=70000), "port must be 1 to 65535"),
    (dict(port=8088), "port= needs server="),
    (dict(server=LOOPBACK, profile="Profile.ini"), "not both"),
    (dict(profile="/nonexistent/Profile.ini"), "no profile at"),
    (dict(server=LOOPBACK, timeout=-1.0), "time-out"),
])
def test_bad_arguments_are_refused_before_anything_is_contacted(arguments, message):
    with pytest.raises(ztrobot.BadArgumentError, match=message) as error:
        ztrobot.connect(**arguments)
    assert isinstance(error.value, ValueError)


def test_a_robot_dropped_without_close_stops_the_library(sim):
    hand = ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port).hand("right")
    with pytest.raises(ztrobot.RobotError, match="the robot is closed"):
        hand.enable()
    with ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port) as robot:
        robot.hand("right").enable()


def test_one_robot_at_a_time(robot, sim):
    with pytest.raises(ztrobot.RobotError, match="connected already"):
        ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port)
    robot.hand("right").enable()  # the first one is untouched


def test_private_profile_is_removed_on_close(sim, monkeypatch, tmp_path):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    import tempfile
    monkeypatch.setattr(tempfile, "tempdir", None)
    with ztrobot.connect(CONNECT_TIMEOUT, server=LOOPBACK, port=sim.port):
        assert len(os.listdir(tmp_path)) == 1
    assert os.listdir(tmp_path) == []


def test_help_and_stubs_describe_every_public_name():
    for name in ztrobot.__all__:
        assert getattr(ztrobot, name).__doc__, name
    for cls in (ztrobot.Robot, ztrobot.Hand, ztrobot.Limb, ztrobot.Joint, ztrobot.Controller, ztrobot.Report):
        for member, value in vars(cls).items():
            if not member.startswith("_"):
                assert value.__doc__, f"{cls.__name__}.{member}"
    stub = os.path.join(os.path.dirname(ztrobot.__file__), "__init__.pyi")
    text = open(stub, encoding="utf-8").read()
    for name in ztrobot.__all__:
        assert name in text, name


@contextlib.contextmanager
def peer(behaviour):
    """A loopback server that is not a controller: each connection it accepts it closes,
    resets, answers as a web server would, or leaves silent."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((LOOPBACK, 0))
    listener.listen(8)
    listener.settimeout(0.05)
    stop = threading.Event()
    kept = []

    def serve():
        while not stop.is_set():
            try:
                connection = listener.accept()[0]
            except OSError:
                continue
            if behaviour == "close":
                connection.close()
            elif behaviour == "reset":
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                connection.close()
            elif behaviour == "http":
                connection.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
                kept.append(connection)
            else:
                kept.append(connection)

    server = threading.Thread(target=serve)
    server.start()
    try:
        yield listener.getsockname()[1]
    finally:
        stop.set()
        server.join()
        for connection in kept:
            connection.close()
        listener.close()


@pytest.mark.parametrize("behaviour, reason, code", [
    ("close", "closed", -7),
    ("reset", "closed", -7),
    ("http", "not our protocol", -8),
    ("silent", "no answer", -13),
])
def test_connect_returns_only_once_a_controller_answered(behaviour, reason, code):
    with peer(behaviour) as port:
        started = time.monotonic()
        with pytest.raises(ztrobot.ControllerNotFound) as error:
            ztrobot.connect(1.0, server=LOOPBACK, port=port)
        # Within the time-out (and a slice), not on the first accepted connection.
        assert 1.0 <= time.monotonic() - started < 1.0 + STOP_SLACK
    assert error.value.reason == reason
    assert error.value.code == code
    assert reason in str(error.value)
    # Errors keep their reason through pickling (multiprocessing sends them).
    assert pickle.loads(pickle.dumps(error.value)).reason == reason


def test_an_explicit_profile_the_library_refuses_raises_at_once(tmp_path):
    path = tmp_path / "Profile.ini"
    path.write_text("[NetWork]\nServer=127.0.0.1\nPort=70000\n")
    started = time.monotonic()
    with pytest.raises(ztrobot.ProfileRefused) as error:
        ztrobot.connect(CONNECT_TIMEOUT, profile=path)
    assert time.monotonic() - started < STOP_SLACK
    assert error.value.reason == "profile refused"
    assert str(path) in str(error.value) and "70000" in str(error.value)
    assert isinstance(error.value, ztrobot.ControllerNotFound)

"""The library's log lines in Python's logging (logger "ztrobot"), and its file log in the
user's state folder rather than beside the interpreter."""

import logging
import os
import subprocess
import sys
import textwrap
import time

import pytest

import ztrobot

from conftest import EVENT_TIMEOUT


def records_naming(caplog, text):
    return [record for record in caplog.records if record.name == "ztrobot" and text in record.getMessage()]


def wait_for_records(caplog, text):
    # Lines reach logging through the module's own thread, a moment after the call.
    deadline = time.monotonic() + EVENT_TIMEOUT
    while not records_naming(caplog, text) and time.monotonic() < deadline:
        time.sleep(0.02)
    return records_naming(caplog, text)


def refuse_pipe_as_firmware(sim, path):
    # A named pipe is no firmware file: the library refuses it before anything is sent and
    # logs why.
    os.mkfifo(path)
    with ztrobot.connect(20.0, server="127.0.0.1", port=sim.port) as robot:
        with pytest.raises(ztrobot.RobotError):
            robot.update_firmware(robot.hand("right"), path)


def test_library_lines_reach_logging_at_the_levels_it_keeps(sim, tmp_path, caplog):
    # The logger's level is read at connect(): a failure is not passed on while it keeps
    # only critical lines...
    caplog.set_level(logging.CRITICAL, logger="ztrobot")
    unwanted = tmp_path / "unwanted.bin"
    refuse_pipe_as_firmware(sim, unwanted)
    # ...and is, as an error, once it keeps more.
    caplog.set_level(logging.DEBUG, logger="ztrobot")
    wanted = tmp_path / "wanted.bin"
    refuse_pipe_as_firmware(sim, wanted)
    records = wait_for_records(caplog, str(wanted))
    assert records, "the library's refusal did not reach the ztrobot logger"
    assert [record.levelno for record in records] == [logging.ERROR]
    assert "is not a regular file" in records[0].getMessage()
    # Lines are passed on in order, so the first refusal would have come before this one.
    assert not records_naming(caplog, str(unwanted))


# Run by the system's interpreter as a user's script would be: a profile whose Server is
# refused makes the library log its start naming the profile's path, contact nothing, and
# connect raise at once with the refusal.
SCRIPT = textwrap.dedent("""
    import logging, sys
    import ztrobot
    logging.basicConfig(level=logging.INFO, format="%(name)s %(levelname)s %(message)s", stream=sys.stdout)
    try:
        ztrobot.connect(1.0, profile=sys.argv[1])
    except ztrobot.ProfileRefused as refused:
        print("refused as expected:", refused)
""")


def test_script_logs_to_user_state_folder_and_nothing_beside_interpreter(tmp_path):
    marker = f"profile-{os.getpid()}-{time.monotonic_ns()}"
    folder = tmp_path / marker
    folder.mkdir()
    profile = folder / "Profile.ini"
    profile.write_text("[NetWork]\nServer=not-an-address\nPort=8088\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n")
    interpreter_folder = os.path.dirname(os.path.realpath(sys.executable))
    beside_interpreter = os.path.join(interpreter_folder, "logs")
    existed_before = os.path.isdir(beside_interpreter)
    state = tmp_path / "state"
    environment = dict(os.environ, XDG_STATE_HOME=str(state), HOME=str(tmp_path / "home"))
    done = subprocess.run([sys.executable, "-c", SCRIPT, str(profile)], capture_output=True, text=True,
                          env=environment, timeout=60, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert f"refused as expected: connect failed" in done.stdout and "not-an-address" in done.stdout
    # The library's start line in Python's logging, from the ztrobot logger...
    assert f"ztrobot INFO Movement: " in done.stdout and f"profile {profile}" in done.stdout, done.stdout
    # ...and in the file log, in the user's state folder.
    log_file = state / "ZentorRobot" / "logs" / f"{os.path.basename(os.path.realpath(sys.executable))}.log"
    assert log_file.is_file(), sorted(str(p) for p in state.rglob("*"))
    assert str(profile) in log_file.read_text(errors="replace")
    # Nothing beside the interpreter: no logs folder made, no line of this run written there
    # (other programs may write there at the same time, so only this run's marker is looked for).
    assert os.path.isdir(beside_interpreter) == existed_before
    if existed_before:
        for name in os.listdir(beside_interpreter):
            with open(os.path.join(beside_interpreter, name), errors="replace") as written:
                assert marker not in written.read(), f"this run wrote to {beside_interpreter}/{name}"

"""Drive the robot's hands, limbs and controller from Python.

    import ztrobot
    with ztrobot.connect(server="127.0.0.1", port=8088) as robot:
        hand = robot.hand("right")
        hand.enable()
        hand.move(10, 20, 30, 40, 50, 60, 70, tolerance=1.0)   # returns once the hand is there
        print(hand.position)

connect() starts the movement library with a Profile.ini and waits until the controller has
answered. hand.stop() and robot.stop() end a replay or a wait for arrival from any thread. The library is process-wide: one Robot at a time. Every call that waits on the
controller releases the GIL, so other Python threads keep running.
"""

import atexit
import ipaddress
import logging
import os
import shutil
import tempfile
import weakref
from typing import List, Optional, Union

from . import _core, _recording
from ._errors import (
    BadArgumentError,
    ControllerNotFound,
    ErrorCode,
    LinkDownError,
    ProfileRefused,
    RobotError,
    Stopped,
    TimeoutError,
)
from ._types import Angles, JointInfo, LinkStats, Pose
from ._recording import Recorder, Recording, read_recording
from ._core import (
    HAND_JOINTS,
    LIBRARY_REPLY_TIMEOUT,
    LIMBS,
    MAX_ANGLE_DEGREES,
    Controller,
    Hand,
    Joint,
    Limb,
    Report,
    ReportStream,
    Robot,
    Subscription,
    error_text,
    library_version,
)

__all__ = [
    "__version__",
    "HAND_JOINTS", "LIBRARY_REPLY_TIMEOUT", "LIMBS", "MAX_ANGLE_DEGREES",
    "Angles", "BadArgumentError", "Controller", "ControllerNotFound", "ErrorCode", "ProfileRefused", "Stopped", "Hand", "Joint", "JointInfo", "Limb", "LinkDownError", "LinkStats",
    "Pose", "Report", "ReportStream", "Robot", "RobotError", "Subscription", "TimeoutError", "connect",
    "error_text", "library_version", "profile_search_paths", "write_profile", "Recorder", "Recording", "read_recording",
]

# Recording and replay, written in Python over the native sampler and replay.
Robot.record = _recording.record  # type: ignore[attr-defined]
Hand.replay = _recording.replay  # type: ignore[attr-defined]

# The library's log lines go to this logger (its failures as ERROR, warnings as WARNING, traces
# as INFO, debugging detail as DEBUG); like any library's, it prints nothing until the
# program configures logging. Its level is read at connect() and after each line.
logging.getLogger(__name__).addHandler(logging.NullHandler())

# The package's version is the movement library's.
__version__: str = library_version()

PROFILE_NAME = "Profile.ini"
DEFAULT_PORT = 8088
# How long the interpreter's exit waits for a failed connection's library to stop (it may
# still be asking a silent controller, a few of the library's 5 s attempts).
_EXIT_CLOSE_WAIT = 20.0
_open_robots: "weakref.WeakSet[Robot]" = weakref.WeakSet()

PathLike = Union[str, "os.PathLike[str]"]


# The folder of the user's own settings, as the installed programs name it.
USER_PROFILE_FOLDER = "ZentorRobot"
SYSTEM_PROFILE = "/etc/ztrobot/Profile.ini"


def profile_search_paths() -> List[str]:
    """Where connect() looks for a Profile.ini when given none, in order: the current folder
    (the interpreter's own folder is no program's), then where the installed programs look:
    the user's configuration folder, then /etc/ztrobot (not on Windows)."""
    paths = [os.path.join(os.getcwd(), PROFILE_NAME)]
    if os.name == "nt":
        # The settings belong to this machine's controller: they do not roam.
        user = os.environ.get("LOCALAPPDATA", "")
    else:
        user = os.environ.get("XDG_CONFIG_HOME", "") or os.path.join(os.path.expanduser("~"), ".config")
    if user and os.path.isabs(user):
        paths.append(os.path.join(user, USER_PROFILE_FOLDER, PROFILE_NAME))
    if os.name != "nt":
        paths.append(SYSTEM_PROFILE)
    return paths


def _host_address(server: str) -> "ipaddress.IPv4Address":
    """A dotted IPv4 address of one host, as the library takes it: not 0.0.0.0/8 (this
    network), multicast, reserved or the broadcast address."""
    try:
        address = ipaddress.IPv4Address(server)
    except (ValueError, TypeError):
        raise BadArgumentError(f"write_profile failed: server must be a dotted IPv4 address, got {server!r}",
                               -18, "", "write_profile") from None
    first = int(address) >> 24
    if first == 0 or first >= 224:
        raise BadArgumentError(f"write_profile failed: {address} is not the address of one host (0.x.x.x, "
                               "multicast, reserved and broadcast addresses are refused by the library)",
                               -18, "", "write_profile")
    return address


def write_profile(path: PathLike, server: str, port: int = DEFAULT_PORT) -> str:
    """Writes a Profile.ini naming one controller (a dotted IPv4 address of one host and a
    TCP port) and returns its path. Nothing else is written: the motor filter stays off.
    Refuses what the library would refuse to read."""
    if not isinstance(server, str):
        raise BadArgumentError(f"write_profile failed: server must be a dotted IPv4 address (str), got {server!r}",
                               -18, "", "write_profile")
    address = _host_address(server)
    if isinstance(port, bool) or not isinstance(port, int) or not 1 <= port <= 65535:
        raise BadArgumentError(f"write_profile failed: port must be 1 to 65535, got {port!r}",
                               -18, "", "write_profile")
    path = os.fspath(path)
    with open(path, "w", encoding="ascii") as out:
        out.write(f"[NetWork]\nServer={address}\nPort={port}\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n")
    return path


def connect(timeout: float = 10.0, *, profile: Optional[PathLike] = None, server: Optional[str] = None,
            port: Optional[int] = None) -> Robot:
    """Starts the library and returns a Robot once a controller has answered, or fails
    within timeout seconds (plus a slice) whatever the peer does; Ctrl+C ends the wait at
    once. A peer that accepts the connection and then closes it, stays silent or speaks
    another protocol is no controller: ControllerNotFound says which (its reason), and
    ProfileRefused (a ControllerNotFound) when the library refuses the profile.

    Which controller: server= (and port=, default 8088) writes a private profile for this
    connection; profile= names an existing Profile.ini; with neither, the first Profile.ini of
    profile_search_paths() is used (the current folder, the user's configuration folder,
    /etc/ztrobot). Raises ControllerNotFound (a ztrobot.TimeoutError) when no
    controller answered within timeout seconds, BadArgumentError for a missing profile or a
    bad address. The Robot is a
    context manager: leaving the with block releases every object and stops the library."""
    if server is not None and profile is not None:
        raise BadArgumentError("connect failed: give profile= or server=, not both", -10, "", "connect")
    if server is not None and not isinstance(server, str):
        raise TypeError(f"connect: server must be a dotted IPv4 address (str), not {type(server).__name__}")
    if server is None and port is not None:
        raise BadArgumentError("connect failed: port= needs server=", -10, "", "connect")
    cleanup = ""
    if server is not None:
        cleanup = tempfile.mkdtemp(prefix="ztrobot-")
        try:
            profile = write_profile(os.path.join(cleanup, PROFILE_NAME), server,
                                    DEFAULT_PORT if port is None else port)
        except BaseException:
            shutil.rmtree(cleanup, ignore_errors=True)
            raise
    else:
        if profile is None:
            searched = profile_search_paths()
            profile = next((path for path in searched if os.path.isfile(path)), None)
            if profile is None:
                raise BadArgumentError("connect failed: no Profile.ini in " + ", ".join(searched)
                                       + ": pass profile= or server=, or put one there", -11, "", "connect")
        if not isinstance(profile, (str, os.PathLike)):
            raise TypeError(f"connect: profile must be a path (str or os.PathLike), not {type(profile).__name__}")
        profile = os.fspath(profile)
        if not isinstance(profile, str):
            raise TypeError("connect: profile must be a text path")
        if not os.path.isfile(profile):
            raise BadArgumentError(
                f"connect failed: no profile at {profile}: pass profile= or server=/port=", -11, "", "connect")
        profile = os.path.abspath(profile)
    _core._relay_logs()
    try:
        robot = Robot(profile, timeout, cleanup)
    except BaseException:
        if cleanup:
            shutil.rmtree(cleanup, ignore_errors=True)
        raise
    _open_robots.add(robot)
    return robot


@atexit.register
def _close_open_robots() -> None:
    # The library's threads must stop before the interpreter goes away.
    for robot in list(_open_robots):
        robot.close()
    _core._wait_for_background_close(_EXIT_CLOSE_WAIT)
    _core._stop_log_relay()

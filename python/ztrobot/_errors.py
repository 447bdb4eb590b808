"""The exceptions of the ztrobot package and the library's result codes."""

import builtins
import enum
from typing import Any, Tuple

from ._core import ERROR_CODES

# The library's own result codes (negative); the controller's own codes are positive and
# pass through unchanged, so RobotError.code stays a plain int.
ErrorCode = enum.IntEnum("ErrorCode", ERROR_CODES)  # type: ignore[misc]
ErrorCode.__doc__ = "The movement library's result codes (0 and negative)."


class RobotError(Exception):
    """A call into the robot failed. code is the library's result code (negative, see
    ErrorCode) or the controller's own (positive); text is the library's message for it
    ("" for the controller's codes); operation names the call."""

    def __init__(self, message: str, code: int, text: str = "", operation: str = "") -> None:
        super().__init__(message)
        self.code = code
        self.text = text
        self.operation = operation
        self.reason = ""

    # Pickled and copied with every field (multiprocessing sends errors between processes).
    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (str(self), self.code, self.text, self.operation), self.__dict__)


class TimeoutError(RobotError, builtins.TimeoutError):
    """The controller did not answer in time, or the system did not become ready."""


class LinkDownError(RobotError, ConnectionError):
    """The link to the controller is down (the library reconnects by itself; wait for it
    with Robot.wait_for_link())."""


class BadArgumentError(RobotError, ValueError):
    """A value out of range, a missing file or a unit that cannot do what was asked."""


class Stopped(RobotError):
    """A replay or a wait for the hand's arrival was ended by stop() or close() (from any
    thread); the hand holds where it was."""


class ControllerNotFound(TimeoutError):
    """connect() found no controller within its time-out. reason says why: "refused" (nobody
    listens there), "closed" (the peer closed or reset the connection), "not our protocol"
    (the peer answered something else), "no answer" (the peer stayed silent), or "profile
    refused" (the library would not use the profile)."""


class ProfileRefused(ControllerNotFound, ValueError):
    """The library refused the profile connect() named (its reason names the file and why)."""

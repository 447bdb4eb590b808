"""The exceptions of the ztrobot package."""

import builtins


class RobotError(Exception):
    """A call into the robot failed. code is the library's result code (negative) or the
    controller's own (positive); text is the library's message for it ("" for the
    controller's codes); operation names the call."""

    def __init__(self, message: str, code: int, text: str = "", operation: str = "") -> None:
        super().__init__(message)
        self.code = code
        self.text = text
        self.operation = operation


class TimeoutError(RobotError, builtins.TimeoutError):
    """The controller did not answer in time, or the system did not become ready."""


class LinkDownError(RobotError, ConnectionError):
    """The link to the controller is down (the library reconnects by itself)."""


class BadArgumentError(RobotError, ValueError):
    """A value out of range, a missing file or a unit that cannot do what was asked."""

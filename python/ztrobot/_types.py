"""Plain records of the ztrobot package."""

from typing import NamedTuple, Optional, Tuple

# The seven joint angles of a hand in pose order, each in degrees: the native layer's
# table, the one its range checks and scaling use.
from ._core import HAND_JOINTS

_ANGLE_FIELDS = [(name, float) for name in HAND_JOINTS]

# Built from the table at run time; the package stub spells their fields out for type checkers.
Angles = NamedTuple("Angles", _ANGLE_FIELDS)  # type: ignore[misc]
Angles.__doc__ = "The seven joint angles of a hand, in degrees (0 to 180)."

Pose = NamedTuple("Pose", _ANGLE_FIELDS + [("delay_ms", int)])  # type: ignore[misc]
Pose.__new__.__defaults__ = (0,)
Pose.__doc__ = ("One pose of a hand's preset sequence: seven angles in degrees and how long the hand "
                "holds it, in milliseconds (0 to 65535).")


class JointInfo(NamedTuple):
    """What a joint knows about its motor: kind (1, or 2 for the waist's up-down joint; 0 for
    fingers), the two settable limits and the motor parameter."""

    kind: int
    limits: Tuple[float, float]
    motor_param: int


class LinkStats(NamedTuple):
    """Counters of the link to the controller since connect(), round-trip times in
    microseconds over the latest completed requests (0 when none), the controller's protocol
    level (None until its controller information has arrived: until then the records whose
    layout depends on it are refused and the library keeps asking), and how long the
    controller has sent nothing, in milliseconds (0 while the link is down; a link quiet for
    2 s is probed, one whose probe goes unanswered for 5 s is connected again)."""

    connected: bool
    requests_sent: int
    requests_completed: int
    requests_timed_out: int
    requests_link_lost: int
    link_losses: int
    reconnect_attempts: int
    reconnects: int
    bytes_in: int
    bytes_out: int
    frames_in: int
    frames_rejected: int
    resyncs: int
    stalled_frames: int
    rtt_samples: int
    rtt_median_us: int
    rtt_p99_us: int
    rtt_max_us: int
    protocol_level: Optional[int]
    quiet_ms: int

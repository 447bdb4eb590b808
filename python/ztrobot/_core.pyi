"""The native layer's module-level facts that the package's Python files read; its
classes are described in the package's own stub (ztrobot/__init__.pyi)."""

import os
from typing import Dict, Iterable, List, Sequence, Tuple, Union

HAND_JOINTS: Tuple[str, ...]
LIMBS: Tuple[str, ...]
MAX_ANGLE_DEGREES: float
ANGLE_SCALE: float
LIBRARY_REPLY_TIMEOUT: float
ERROR_CODES: Dict[str, int]

def _wait_for_background_close(seconds: float) -> None: ...
def _relay_logs() -> None: ...
def _stop_log_relay() -> None: ...

# The classes and functions the package re-exports, as its own stub describes them.
from . import (
    Controller as Controller,
    Hand as Hand,
    Joint as Joint,
    Limb as Limb,
    Report as Report,
    ReportStream as ReportStream,
    Robot as Robot,
    Subscription as Subscription,
    error_text as error_text,
    library_version as library_version,
)

def _write_recording(path: Union[str, "os.PathLike[str]"], hands: Sequence[int], rows: Iterable[Sequence[float]],
                     samples_missed: int, reports_dropped: int) -> None: ...
def _read_recording(path: Union[str, "os.PathLike[str]"]) -> Tuple[List[int], List[Tuple[float, ...]], int, int, bool]: ...
def _replay(hand: Hand, rows: Iterable[Sequence[float]], speed: float, soft_speed: float) -> Tuple[int, float]: ...

class _HandSampler:
    def __init__(self, hands: Sequence[Hand], rate: float) -> None: ...
    def start(self) -> None: ...
    def stop(self) -> None: ...
    def take(self) -> List[Tuple[float, ...]]: ...
    @property
    def samples(self) -> int: ...
    @property
    def missed(self) -> int: ...

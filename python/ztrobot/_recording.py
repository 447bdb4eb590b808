"""Recording the hands as they move and replaying a recorded motion.

    with robot.record(hands=["right"], rate=50) as rec:
        time.sleep(10)
    rec.save("run.csv")
    robot.hand("right").replay(rec.rows, speed=1.0)

The rows are named tuples whose fields are the file's columns: time_ms, then
<hand>_<joint>_deg for each recorded hand (right_thumb_bend_deg, ...). The file is the one
the command-line program writes and replays (ZtRobotMovementCli record / replay).
"""

import collections
import threading
from types import TracebackType
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Type, Union

from . import _core
from ._core import HAND_JOINTS

_HAND_IDS = {"right": 1, "left": 2}
_HAND_NAMES = {1: "right", 2: "left"}
_ROW_TYPES: Dict[Tuple[int, ...], Any] = {}


def columns(hand_ids: Sequence[int]) -> List[str]:
    """The file's columns for these hands, in order."""
    return ["time_ms"] + [f"{_HAND_NAMES[hand]}_{joint}_deg" for hand in hand_ids for joint in HAND_JOINTS]


def row_type(hand_ids: Sequence[int]) -> Any:
    """The named tuple of one row for these hands."""
    key = tuple(hand_ids)
    if key not in _ROW_TYPES:
        _ROW_TYPES[key] = collections.namedtuple("Row", columns(key))  # type: ignore[misc]
    return _ROW_TYPES[key]


def _hand_ids(hands: Iterable[Union[str, int]]) -> List[int]:
    ids: List[int] = []
    for hand in hands:
        hand_id = _HAND_IDS.get(hand) if isinstance(hand, str) else hand
        if hand_id not in _HAND_NAMES or isinstance(hand_id, bool):
            raise ValueError(f"record: a hand is \"right\" or \"left\", got {hand!r}")
        if hand_id not in ids:
            ids.append(hand_id)
    if not ids:
        raise ValueError("record: name at least one hand")
    return ids


class Recording:
    """Rows of the hands' finger positions over time, as a file holds them."""

    def __init__(self, hand_ids: Sequence[int], rows: Iterable[Sequence[float]], samples_missed: int = 0,
                 reports_dropped: int = 0, truncated: bool = False) -> None:
        self.hand_ids = list(hand_ids)
        make = row_type(self.hand_ids)
        self.rows = [make(*row) for row in rows]
        self.samples_missed = samples_missed
        self.reports_dropped = reports_dropped
        self.truncated = truncated

    @property
    def hands(self) -> List[str]:
        return [_HAND_NAMES[hand] for hand in self.hand_ids]

    def save(self, path: Any) -> None:
        """Writes the rows as CSV (a header naming each column with its unit, then a row per
        sample, then what was missed), each line whole as it is written."""
        _core._write_recording(path, self.hand_ids, self.rows, max(0, self.samples_missed),
                               max(0, self.reports_dropped))

    def __len__(self) -> int:
        return len(self.rows)

    def __repr__(self) -> str:
        return f"<ztrobot.Recording {'+'.join(self.hands)}: {len(self.rows)} rows>"


class Recorder(Recording):
    """Samples hands at a rate on a thread of its own while its with block runs; rows grow
    as it goes (read .rows) and are complete once it has stopped."""

    def __init__(self, robot: Any, hands: Iterable[Union[str, int]], rate: float) -> None:
        super().__init__(_hand_ids(hands), [])
        self._sampler = _core._HandSampler([robot.hand(hand) for hand in self.hand_ids], rate)
        self._lock = threading.Lock()
        self._started = False

    def start(self) -> "Recorder":
        if not self._started:
            self._started = True
            self._sampler.start()
        return self

    def stop(self) -> None:
        """Ends the sampling; the rows and the count of missed samples are then final."""
        self._sampler.stop()
        self._collect()

    def _collect(self) -> None:
        with self._lock:
            make = row_type(self.hand_ids)
            self._rows.extend(make(*row) for row in self._sampler.take())
            self.samples_missed = self._sampler.missed

    @property  # type: ignore[override]
    def rows(self) -> List[Any]:
        if getattr(self, "_sampler", None) is not None:
            self._collect()
        return self._rows

    @rows.setter
    def rows(self, rows: List[Any]) -> None:
        self._rows = rows

    def __enter__(self) -> "Recorder":
        return self.start()

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.stop()


def read_recording(path: Any) -> Recording:
    """Reads and checks a recording file; ValueError names the line at fault."""
    hand_ids, rows, missed, dropped, truncated = _core._read_recording(path)
    return Recording(hand_ids, rows, missed, dropped, truncated)


def _rows_for_hand(rows: Any, side: str) -> List[Tuple[float, ...]]:
    """(time_ms, seven angles) per row for one hand, from a Recording, named-tuple rows or
    plain rows of eight numbers."""
    if isinstance(rows, Recording):
        rows = rows.rows
    wanted = ["time_ms"] + [f"{side}_{joint}_deg" for joint in HAND_JOINTS]
    picked: List[Tuple[float, ...]] = []
    for row in rows:
        fields = getattr(row, "_fields", None)
        if fields is not None:
            missing = [name for name in wanted if name not in fields]
            if missing:
                raise ValueError(f"replay: the rows have no {missing[0]} column for the {side} hand")
            picked.append(tuple(getattr(row, name) for name in wanted))
        else:
            picked.append(tuple(row))
    return picked


def replay(self: Any, rows: Any, speed: float = 1.0, soft_speed: float = 60.0) -> int:
    """Sends recorded positions to the hand at their recorded times divided by speed (0.5 to
    2), after a soft start that brings the hand from where it is to the first row with no
    joint faster than soft_speed degrees per second (above 0, at most 1000: the hand's top
    speed). A row the hand refuses raises RobotError naming the row; Ctrl+C stops at once;
    stop() or close() from another thread stops it too and it raises Stopped. Returns the
    number of rows sent."""
    # Attached to Hand as its method replay: self is the hand.
    sent, _soft_ms = _core._replay(self, _rows_for_hand(rows, self.side), speed, soft_speed)
    return int(sent)


def record(self: Any, hands: Iterable[Union[str, int]] = ("right",), rate: float = 50.0) -> Recorder:
    """A Recorder of the hands' finger positions at rate samples a second (0.1 to 1000); it
    samples while its with block runs (or between start() and stop()). Attached to Robot as
    its method record: self is the robot."""
    return Recorder(self, hands, rate)

"""The native layer's module-level facts that the package's Python files read; its
classes are described in the package's own stub (ztrobot/__init__.pyi)."""

from typing import Dict, Tuple

HAND_JOINTS: Tuple[str, ...]
LIMBS: Tuple[str, ...]
MAX_ANGLE_DEGREES: float
ANGLE_SCALE: float
LIBRARY_REPLY_TIMEOUT: float
ERROR_CODES: Dict[str, int]

def _wait_for_background_close(seconds: float) -> None: ...
def _relay_logs() -> None: ...
def _stop_log_relay() -> None: ...

"""A simulated robot controller for the tests of programs that use ztrobot.

    from ztrobot.testing import Simulator

    def test_wave():
        with Simulator(reports_hz=50) as sim, sim.connect() as robot:
            robot.hand("right").move(10, 20, 30, 40, 50, 60, 70)

Simulator starts the simulator program ZtRobotControllerSim on 127.0.0.1 at a free port
and stops it on leaving the with block. The program is the one given, else the one named by
the environment variable ZTROBOT_SIM_PROGRAM, else the one the wheel ships inside the
package, else ZtRobotControllerSim on PATH (installed with the SDK). Its hands move toward a commanded position at a finite speed, as a robot's
do; instant=True makes a position read back at once as written. Fault options make it a
hostile or restarting controller.
"""

import os
import shutil
import signal
import subprocess
from types import TracebackType
from typing import IO, List, Optional, Type, cast

from . import Robot, connect

PROGRAM_NAME = "ZtRobotControllerSim"
LOOPBACK = "127.0.0.1"
# Generous: the program may start on a busy machine.
START_TIMEOUT = 30.0
STOP_TIMEOUT = 30.0


def find_program(program: Optional[str] = None) -> str:
    """The simulator program's path: program, else $ZTROBOT_SIM_PROGRAM, else the one the
    wheel ships inside the package, else PATH (installed with the SDK)."""
    shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), PROGRAM_NAME)
    candidate = (program or os.environ.get("ZTROBOT_SIM_PROGRAM")
                 or (shipped if os.path.isfile(shipped) else None) or shutil.which(PROGRAM_NAME))
    if not candidate or not os.path.isfile(candidate):
        raise FileNotFoundError(f"no {PROGRAM_NAME}: pass program=, set ZTROBOT_SIM_PROGRAM or put it on PATH "
                                "(the wheel ships it; a CMake install puts it in the SDK's bin folder)")
    return candidate


class Simulator:
    """The simulator program on 127.0.0.1 at a free port; a context manager."""

    def __init__(self, *, program: Optional[str] = None, protocol_level: Optional[int] = None,
                 reports_hz: int = 0, delay_ms: int = 0, stall_after: int = 0, restart_after: int = 0,
                 restart_ms: Optional[int] = None, garble_info: int = 0, instant: bool = False,
                 extra_args: Optional[List[str]] = None) -> None:
        self.program = find_program(program)
        arguments = ["--port", "0"]
        for option, value in (("--protocol-level", protocol_level), ("--reports", reports_hz or None),
                              ("--delay-ms", delay_ms or None), ("--stall-after", stall_after or None),
                              ("--restart-after", restart_after or None), ("--restart-ms", restart_ms),
                              ("--garble-info", garble_info or None)):
            if value is not None:
                if isinstance(value, bool) or not isinstance(value, int) or value < 0:
                    raise ValueError(f"{option} takes a whole number, 0 or more, got {value!r}")
                arguments += [option, str(value)]
        if instant:
            arguments.append("--instant")
        self.arguments = arguments + list(extra_args or [])
        self.port = 0
        self._process: Optional["subprocess.Popen[str]"] = None

    def start(self) -> int:
        """Starts the program; returns its port."""
        if self._process is not None:
            return self.port
        process = subprocess.Popen([self.program, *self.arguments], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True)
        self._process = process
        # The program prints its port as its first line once it listens.
        line = cast(IO[str], process.stdout).readline()
        if not line.strip().isdigit():
            self.stop()
            raise RuntimeError(f"{PROGRAM_NAME} did not start (it printed {line!r})")
        self.port = int(line)
        return self.port

    def stop(self) -> None:
        """Stops the program (SIGTERM, then by force)."""
        process, self._process = self._process, None
        if process is None:
            return
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if process.stdout is not None:
            process.stdout.close()

    def connect(self, timeout: float = START_TIMEOUT) -> Robot:
        """A Robot connected to this simulator."""
        return connect(timeout, server=LOOPBACK, port=self.port)

    def __enter__(self) -> "Simulator":
        self.start()
        return self

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.stop()

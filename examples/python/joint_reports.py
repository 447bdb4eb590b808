#!/usr/bin/env python3
"""Prints the latest joint values of every limb ten times a second, as the controller
reports them.

    ZtRobotControllerSim --port 0 --reports 50
    python3 examples/python/joint_reports.py --port 40123 --seconds 3
"""

import argparse
import time
from typing import Dict

import ztrobot

PRINT_INTERVAL = 0.1  # 10 Hz


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", default="127.0.0.1", help="controller address (default 127.0.0.1)")
    parser.add_argument("--port", type=int, required=True, help="controller port")
    parser.add_argument("--seconds", type=float, default=3.0, help="how long to print (default 3)")
    args = parser.parse_args()

    with ztrobot.connect(timeout=10.0, server=args.server, port=args.port) as robot:
        latest: Dict[str, Dict[int, int]] = {name: {} for name in robot.limbs}
        received = 0
        end = time.monotonic() + args.seconds
        next_print = time.monotonic()
        with robot.reports(timeout=PRINT_INTERVAL) as reports:
            while time.monotonic() < end:
                for report in reports:  # ends when none came for PRINT_INTERVAL
                    received += 1
                    if report.changes is not None:
                        latest[report.limb].update(report.changes)
                    if time.monotonic() >= next_print:
                        break
                if time.monotonic() >= next_print:
                    next_print += PRINT_INTERVAL
                    line = "  ".join(
                        f"{name} " + ",".join(str(values[j]) for j in sorted(values))
                        for name, values in latest.items())
                    print(f"{time.monotonic() - end + args.seconds:5.1f}s  {line}", flush=True)
        print(f"{received} reports")


if __name__ == "__main__":
    main()

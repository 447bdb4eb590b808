#!/usr/bin/env python3
"""Loads a firmware file into one unit of the robot with a progress bar; Ctrl+C stops the
transfer before its next block (the unit keeps its old firmware).

    ZtRobotControllerSim --port 0
    python3 examples/python/firmware_update.py --port 40123 --unit right firmware.bin
"""

import argparse
import sys
from typing import Union

import ztrobot

BAR_WIDTH = 40


def progress_bar(fraction: float, text: str) -> None:
    if text:
        print(f"\n{text.strip()}", file=sys.stderr)
        return
    filled = int(fraction * BAR_WIDTH)
    sys.stderr.write(f"\r[{'#' * filled}{' ' * (BAR_WIDTH - filled)}] {fraction * 100:5.1f}%")
    sys.stderr.flush()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", default="127.0.0.1", help="controller address (default 127.0.0.1)")
    parser.add_argument("--port", type=int, required=True, help="controller port")
    parser.add_argument("--unit", default="right", choices=["right", "left", "controller"])
    parser.add_argument("--mode", type=int, default=1, help="2 goes through the boot loader (default 1)")
    parser.add_argument("file", help="the firmware file")
    args = parser.parse_args()

    with ztrobot.connect(timeout=10.0, server=args.server, port=args.port) as robot:
        unit: Union[ztrobot.Controller, ztrobot.Hand] = (
            robot.controller if args.unit == "controller" else robot.hand(args.unit))
        try:
            robot.update_firmware(unit, args.file, mode=args.mode, progress=progress_bar)
        except KeyboardInterrupt:
            print("\nupdate stopped; the unit keeps its old firmware", file=sys.stderr)
            return 130
        except ztrobot.RobotError as error:
            print(f"\nupdate failed: {error}", file=sys.stderr)
            return 1
        print(f"{args.unit} updated, version {unit.version!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Connects to the robot, stores a waving preset in the right hand, reads it back, plays
the poses once from Python and clears the preset again.

    ZtRobotControllerSim --port 0          # prints the port, e.g. 40123
    python3 examples/python/wave_preset.py --port 40123
"""

import argparse
import time

import ztrobot

OPEN = ztrobot.Pose(0, 0, 0, 0, 0, 0, 0, delay_ms=400)
HALF = ztrobot.Pose(45, 60, 60, 60, 60, 20, 30, delay_ms=400)
FIST = ztrobot.Pose(90, 170, 170, 170, 170, 40, 60, delay_ms=600)
WAVE = [OPEN, HALF, FIST, HALF, OPEN]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", default="127.0.0.1", help="controller address (default 127.0.0.1)")
    parser.add_argument("--port", type=int, required=True, help="controller port")
    parser.add_argument("--hand", default="right", choices=["right", "left"])
    args = parser.parse_args()

    with ztrobot.connect(timeout=10.0, server=args.server, port=args.port) as robot:
        print(f"controller {robot.controller.version!r}, protocol level {robot.controller.protocol_level}")
        hand = robot.hand(args.hand)
        hand.enable()
        hand.preset = WAVE
        print(f"the {args.hand} hand stores {len(hand.preset)} poses:")
        for number, pose in enumerate(hand.get_preset(), 1):
            print(f"  {number}: {tuple(pose[:7])} for {pose.delay_ms} ms")
        for pose in WAVE:
            hand.move(*pose[:7])
            print("  at", tuple(hand.position))
            time.sleep(pose.delay_ms / 1000)
        hand.clear_preset()
        print("preset cleared")


if __name__ == "__main__":
    main()

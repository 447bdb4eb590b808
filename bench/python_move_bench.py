#!/usr/bin/env python3
"""hand.move round trips against the in-process simulator: from Python through ztrobot and
the same waiting request from C++ through the same library, in one run, rounds interleaved.
Prints both per-call times and Python's overhead next to its limit.

Run: cmake --build <build> --target python_move_bench
"""

import statistics
import sys
import time

import ztrobot
import ztrobot_testsim

CALLS_PER_ROUND = 2000
ROUNDS = 7
WARM_UP_CALLS = 200
OVERHEAD_LIMIT_US = 10.0
POSE = (10, 20, 30, 40, 50, 60, 70)  # the C++ loop sends the same angles


def python_round(hand, calls):
    move = hand.move
    started = time.perf_counter()
    for _ in range(calls):
        move(*POSE)
    return time.perf_counter() - started


def main() -> int:
    sim = ztrobot_testsim.Simulator()
    sim.set_frame_log_limit(0)
    port = sim.start(0)
    try:
        with ztrobot.connect(20.0, server="127.0.0.1", port=port) as robot:
            hand = robot.hand("right")
            python_round(hand, WARM_UP_CALLS)
            ztrobot_testsim.cpp_move_round_trips(1, WARM_UP_CALLS)
            python_us, cpp_us = [], []
            for _ in range(ROUNDS):
                cpp_us.append(ztrobot_testsim.cpp_move_round_trips(1, CALLS_PER_ROUND) / CALLS_PER_ROUND * 1e6)
                python_us.append(python_round(hand, CALLS_PER_ROUND) / CALLS_PER_ROUND * 1e6)
    finally:
        sim.stop()
    python_median = statistics.median(python_us)
    cpp_median = statistics.median(cpp_us)
    overhead = python_median - cpp_median
    print(f"hand.move round trip, {ROUNDS} rounds of {CALLS_PER_ROUND} calls against the simulator (medians)")
    print(f"  C++:    {cpp_median:8.1f} us per call")
    print(f"  Python: {python_median:8.1f} us per call")
    print(f"  Python overhead {overhead:.1f} us per call (limit {OVERHEAD_LIMIT_US:.0f} us): "
          f"{'within' if overhead <= OVERHEAD_LIMIT_US else 'OVER'} the limit")
    return 0 if overhead <= OVERHEAD_LIMIT_US else 1


if __name__ == "__main__":
    sys.exit(main())

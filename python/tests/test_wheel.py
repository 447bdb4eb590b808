"""The package installs like other Python packages: pip builds a wheel from the checkout
offline (the project's own build backend driving CMake), for the interpreter of the
virtual environment it runs in; installed into that fresh environment, an example runs
against the simulator program.

Run by the test python_wheel, which names the build folder the wheel's build keeps between
runs (ZTROBOT_WHEEL_BUILD_DIR): the first run builds the libraries and the module once."""

import os
import re
import signal
import subprocess
import sys

import pytest

from conftest import simulator_program

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ.get("ZTROBOT_WHEEL_BUILD_DIR", "")
# Building the libraries on a busy two-core machine takes minutes; later runs are incremental.
BUILD_TIMEOUT = 1800
RUN_TIMEOUT = 120

pytestmark = pytest.mark.skipif(not BUILD_DIR, reason="run by the test python_wheel (ZTROBOT_WHEEL_BUILD_DIR)")


def run(command, timeout=RUN_TIMEOUT, **options):
    # The environment of a user's shell: nothing of the suite's (its PYTHONPATH names the
    # build tree, a sanitizer's runtime may be preloaded).
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True, timeout=timeout,
                          env=environment, **options)
    assert done.returncode == 0, f"{command}\n{done.stdout[-4000:]}\n{done.stderr[-4000:]}"
    return done.stdout


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as listing:
        return re.search(r"project\(\s*ZtRobot\s+VERSION\s+([0-9.]+)", listing.read()).group(1)


def test_wheel_installs_into_fresh_virtual_environment_and_drives_the_simulator(tmp_path):
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", venv])
    python = venv / "bin" / "python"
    dist = tmp_path / "dist"
    jobs = os.environ.get("ZTROBOT_JOBS", "2")
    run([python, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index", "--no-cache-dir",
         "--config-settings", f"build-dir={BUILD_DIR}", "--config-settings", f"jobs={jobs}", "-w", dist, ROOT],
        timeout=BUILD_TIMEOUT)
    wheels = sorted(dist.glob("ztrobot-*.whl"))
    tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    assert [wheel.name for wheel in wheels] == [f"ztrobot-{project_version()}-{tag}-{tag}-linux_x86_64.whl"]

    # Built for the interpreter pip ran, the environment's, not a fixed one.
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as cache:
        chosen = re.findall(r"^Python3_EXECUTABLE:\w+=(.*)$", cache.read(), re.MULTILINE)
    assert chosen == [str(python)]

    run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", wheels[0]])
    # Imported from the environment (not the checkout or the build tree), at the library's version.
    shown = run([python, "-c", "import importlib.metadata, ztrobot; "
                               "print(ztrobot.__version__, importlib.metadata.version('ztrobot'), ztrobot.__file__)"],
                cwd=tmp_path).split()
    assert shown[:2] == [project_version(), project_version()]
    assert shown[2].startswith(str(venv) + os.sep)

    sim = subprocess.Popen([simulator_program(), "--port", "0"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(sim.stdout.readline())
        shown = run([python, os.path.join(ROOT, "examples", "python", "wave_preset.py"), "--port", port],
                    cwd=tmp_path)
    finally:
        sim.send_signal(signal.SIGTERM)
        sim.wait(RUN_TIMEOUT)
    assert "the right hand stores 5 poses:" in shown
    assert "preset cleared" in shown

    # Alone: ztrobot.testing finds the simulator program the wheel ships, with no
    # ZTROBOT_SIM_PROGRAM and none on PATH; a NumPy-free move waits for the hand's arrival.
    alone = ("from ztrobot.testing import Simulator\n"
             "with Simulator() as sim, sim.connect() as robot:\n"
             "    hand = robot.hand('right')\n"
             "    hand.enable()\n"
             "    hand.move(10, 20, 30, 40, 50, 60, 70, tolerance=0.5)\n"
             "    print(tuple(hand.position))\n")
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PYTHONPATH", "LD_PRELOAD", "ZTROBOT_SIM_PROGRAM")}
    environment["PATH"] = str(venv / "bin") + os.pathsep + "/usr/bin:/bin"
    done = subprocess.run([str(python), "-c", alone], capture_output=True, text=True, timeout=RUN_TIMEOUT,
                          env=environment, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    arrived = [float(angle) for angle in done.stdout.strip().strip("()").split(",")]
    assert arrived == pytest.approx([10, 20, 30, 40, 50, 60, 70], abs=0.5)  # within the tolerance

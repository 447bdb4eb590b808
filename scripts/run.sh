#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job: the controller simulator on
# 127.0.0.1 (a free port) and the operator's program connected to it.
# Without a display the program runs on Qt's offscreen platform, renders its window to
# build/window.png once it is connected, and stops (ZTROBOT_KEEP_RUNNING=1 keeps it going).
# Ends with the next steps: the command-line program, Python, the examples, the tests.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ZTROBOT_ROOT"

"$ZTROBOT_ROOT/scripts/setup.sh"

dir=$ZTROBOT_BUILD_ROOT/release
ztrobot_step "build"
ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZTROBOT_BUILD_TESTS=OFF -DZTROBOT_BUILD_BENCH=OFF
ztrobot_build "$dir"
bin=$dir/bin

sim_log=$ZTROBOT_BUILD_ROOT/simulator.log
ztrobot_step "controller simulator"
"$bin/ZtRobotControllerSim" --port 0 >"$sim_log" 2>&1 &
sim_pid=$!
gui_pid=
cleanup() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null || true
  kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  # The build's own loopback profile again (127.0.0.1:8088), where ZtRobotControllerSim
  # started with no arguments listens, so the next steps below work as printed.
  cp "$ZTROBOT_ROOT/cmake/Profile.ini" "$bin/Profile.ini" 2>/dev/null || true
}

next_steps() {
  cat <<STEPS

Next steps:
  The SDK from the command line, against a simulated controller on 127.0.0.1:8088:
    $bin/ZtRobotControllerSim &
    $bin/ZtRobotMovementCli status
    ($bin/ZtRobotMovementCli --help lists its commands)
  The SDK from Python (docs/python.md), against the same simulator:
    PYTHONPATH=$dir/python python3 examples/python/wave_preset.py --port 8088
  Small programs on the SDK in C++, C and Python: examples/
  Every test: scripts/test.sh (about 30 minutes the first time)
README.md has a short path for each reader: operator, C++ user, Python user, Windows user, contributor.
STEPS
}
trap cleanup EXIT INT TERM

port=
for _ in $(seq 1 100); do
  port=$(grep -o -E '127\.0\.0\.1:[0-9]+' "$sim_log" 2>/dev/null | head -n 1 | cut -d: -f2 || true)
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_log"; echo "the simulator did not start"; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { cat "$sim_log"; echo "the simulator did not report its port"; exit 1; }
echo "simulator listening on 127.0.0.1:$port (log: $sim_log)"

# The operator's program reads the controller's address from Profile.ini beside it.
cat >"$bin/Profile.ini" <<INI
; Written by scripts/run.sh: the local controller simulator.
[NetWork]
Server=127.0.0.1
Port=$port

[Global]
EnableMotorInfo=0
MotorCount=0
INI

gui=$bin/ZtRobotHandControl
if [ ! -x "$gui" ]; then
  echo "the operator's program was not built (Qt 5 missing?); the simulator runs alone. Ctrl-C stops it."
  next_steps
  wait "$sim_pid"
  exit 0
fi

ztrobot_step "operator's program"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  snapshot=$ZTROBOT_BUILD_ROOT/window.png
  rm -f "$snapshot"
  echo "no display: running on the offscreen platform"
  QT_QPA_PLATFORM=offscreen ZTROBOT_HANDCONTROL_SNAPSHOT="$snapshot" "$gui" &
  gui_pid=$!
  for _ in $(seq 1 300); do
    [ -s "$snapshot" ] && break
    kill -0 "$gui_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$snapshot" ]; then
    echo "The connected window was rendered to $snapshot (open it in any image viewer)."
    echo "To operate the window, run this command on a desktop, or under a virtual display:"
    echo "  xvfb-run -s '-screen 0 1600x1000x24' scripts/run.sh"
    echo "A screenshot of that virtual display works only from inside it, by a command run under the same"
    echo "xvfb-run (import -window root shot.png there); outside it there is no display to read."
  else
    echo "the window was not rendered; see the output above"
  fi
  if [ "${ZTROBOT_KEEP_RUNNING:-0}" = "1" ]; then
    echo "ZTROBOT_KEEP_RUNNING=1: the program and the simulator keep running; Ctrl-C stops both."
    wait "$gui_pid" || true
  fi
else
  "$gui" &
  gui_pid=$!
  echo "the window is open; closing it stops the simulator too"
  wait "$gui_pid" || true
fi
next_steps

#!/usr/bin/env bash
# Runs a program against the controller simulator program: starts the simulator on an
# ephemeral loopback port, writes a Profile.ini pointing at it into the given folder (the
# program's own), runs the program in that folder and stops the simulator. For programs that cannot start
# the simulator in-process (C hosts of the SDK, programs built by another compiler).
#   with_simulator.sh <profile folder> <simulator command...> -- <program command...>
# The simulator command may be "wine ZtRobotControllerSim.exe --reports 200".
set -euo pipefail
folder=${1:?usage: with_simulator.sh <profile folder> <simulator command...> -- <program command...>}
shift
simulator=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  simulator+=("$1")
  shift
done
[ $# -gt 1 ] || { echo "with_simulator.sh: no program after --" >&2; exit 2; }
shift
wait_seconds=60

output=$(mktemp)
"${simulator[@]}" --port 0 >"$output" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$output"' EXIT
port=""
for _ in $(seq 1 $((wait_seconds * 10))); do
  port=$(head -n 1 "$output" | tr -dc '0-9')
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "the simulator (${simulator[*]}) printed no port" >&2; exit 1; }
printf '[NetWork]\nServer=127.0.0.1\nPort=%s\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n' "$port" \
  >"$folder/Profile.ini"
cd "$folder"
"$@"

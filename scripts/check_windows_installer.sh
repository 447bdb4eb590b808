#!/usr/bin/env bash
# Builds the NSIS installer of a Windows build, installs it silently under Wine, runs the
# installed command-line program's "status" against the installed simulator on 127.0.0.1,
# and uninstalls it silently again. Needs the Wine prefix of the windows test stage
# (WINEPREFIX set, helper processes started).
#   check_windows_installer.sh <windows build folder>
set -euo pipefail
build=${1:?usage: check_windows_installer.sh <windows build folder>}
: "${WINEPREFIX:?the Wine prefix of the windows stage}"
target_windows='C:\ZtRobot'
target=$WINEPREFIX/drive_c/ZtRobot
wait_seconds=60

(cd "$build" && cpack -G NSIS -C Release >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
installer=$(ls "$build"/ZtRobot-*-win64.exe)
echo "installer: $(basename "$installer") ($(( $(stat -c %s "$installer") / 1024 )) KiB)"

rm -rf "$target"
timeout 300 wine "$installer" /S "/D=$target_windows"
for file in bin/ZtRobotKernel.dll bin/ZtRobotMovement.dll bin/ZtRobotLog.dll bin/ZtRobotMovementCli.exe \
  bin/ZtRobotControllerSim.exe bin/Profile.ini include/ZtRobotMovement/ZtRobotMovement.h \
  lib/libZtRobotMovement.dll.a lib/cmake/ZtRobotMovement/ZtRobotMovementConfig.cmake; do
  [ -f "$target/$file" ] || { echo "installer did not install $file" >&2; exit 1; }
done
grep -q '^Server=127.0.0.1' "$target/bin/Profile.ini" || { echo "installed Profile.ini is not loopback" >&2; exit 1; }
echo "installed silently into $target_windows"

# The installed simulator on an ephemeral loopback port; the installed program's profile
# points at it for this check.
output=$(mktemp)
timeout 600 wine "$target/bin/ZtRobotControllerSim.exe" --port 0 >"$output" 2>/dev/null &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; rm -f "$output"' EXIT
port=""
for _ in $(seq 1 $((wait_seconds * 10))); do
  port=$(head -n 1 "$output" | tr -dc '0-9')
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the installed simulator printed no port" >&2; exit 1; }
sed -i "s/^Port=.*/Port=$port/" "$target/bin/Profile.ini"
status_output=$(cd "$target/bin" && timeout 120 wine ZtRobotMovementCli.exe status 2>&1) ||
  { echo "$status_output"; echo "installed ZtRobotMovementCli status failed" >&2; exit 1; }
echo "$status_output"
grep -q "protocol level" <<<"$status_output" || { echo "status printed no controller information" >&2; exit 1; }
kill "$simulator" 2>/dev/null || true
wait "$simulator" 2>/dev/null || true

# The logs the programs wrote during this check are the user's, not the installer's.
rm -rf "$target/bin/logs"
# _?= runs the uninstaller in place, so it has finished when wine returns.
timeout 300 wine "$target/Uninstall.exe" /S "_?=$target_windows"
if [ -e "$target/bin" ] || [ -e "$target/include" ]; then
  echo "uninstaller left files behind:" >&2
  find "$target" >&2
  exit 1
fi
echo "uninstalled silently"

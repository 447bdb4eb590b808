#!/usr/bin/env bash
# Renders the Windows build of the operator's window, run under Wine, to a PNG once it is
# connected to the (Linux) controller simulator on 127.0.0.1, on Qt's offscreen platform, with
# a few datasets in a throw-away Wine prefix (the user's own data and prefix are never touched).
# Usage: scripts/render_window_wine.sh [output.png]   (default: build/window-wine.png)
# Needs the Windows build of the test command's windows stage with the window in it
# (ZTROBOT_RENDER_WINDOWS_DIR picks another one); builds the simulator in the release folder
# that scripts/run.sh uses.
set -euo pipefail
source "$(dirname "$0")/common.sh"

out=$(realpath -m "${1:-$ZTROBOT_BUILD_ROOT/window-wine.png}")
windows=${ZTROBOT_RENDER_WINDOWS_DIR:-$ZTROBOT_BUILD_ROOT/test-windows}
[ -f "$windows/bin/ZtRobotHandControl.exe" ] ||
  { echo "no $windows/bin/ZtRobotHandControl.exe: run the windows stage with Qt for Windows built" >&2; exit 1; }
dir=$ZTROBOT_BUILD_ROOT/release
if [ ! -f "$dir/CMakeCache.txt" ]; then
  ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZTROBOT_BUILD_TESTS=OFF -DZTROBOT_BUILD_BENCH=OFF >/dev/null
fi
ztrobot_build "$dir" ZtRobotControllerSim >/dev/null

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$dir/bin/ZtRobotControllerSim" --port 0 >"$work/simulator.log" 2>&1 &
sim_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(grep -o -E '127\.0\.0\.1:[0-9]+' "$work/simulator.log" 2>/dev/null | head -n 1 | cut -d: -f2 || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/simulator.log"; echo "the simulator did not report its port" >&2; exit 1; }

# The program as installed: its folder without the test programs, its profile beside it.
mkdir -p "$work/program"
(cd "$windows/bin" && cp -r --parents ZtRobotHandControl.exe ./*.dll platforms styles imageformats "$work/program/")
printf '[NetWork]\r\nServer=127.0.0.1\r\nPort=%s\r\n' "$port" >"$work/program/Profile.ini"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
timeout 300 wineboot -i >/dev/null 2>&1
data=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")/ZentorRobot/razizazi
mkdir -p "$data"
cat >"$data/finger_config.json" <<'JSON'
{
    "version": "1.0",
    "dataSets": [
        {"name": "抓取动作", "dataSequence": [
            {"thumbBend": 0, "indexBend": 0, "middleBend": 0, "ringBend": 0, "pinkyBend": 0, "thumbSide": 0, "thumbOpen": 0, "delayMs": 500},
            {"thumbBend": 45, "indexBend": 60, "middleBend": 60, "ringBend": 60, "pinkyBend": 60, "thumbSide": 30, "thumbOpen": 20, "delayMs": 800},
            {"thumbBend": 90, "indexBend": 120, "middleBend": 120, "ringBend": 120, "pinkyBend": 120, "thumbSide": 60, "thumbOpen": 45, "delayMs": 1000}
        ]},
        {"name": "张开", "dataSequence": []}
    ]
}
JSON

# Qt's offscreen platform on Windows reads its fonts from one folder: this machine's.
mkdir -p "$work/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf /usr/share/fonts/truetype/wqy/*.ttc "$work/fonts/"

rm -f "$out"
# The program stays open after its picture; it is stopped once the picture is there.
(cd "$work/program" && QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR="$(winepath -w "$work/fonts")" \
  ZTROBOT_HANDCONTROL_SNAPSHOT="$(winepath -w "$out")" \
  ZTROBOT_WINE_SECONDS=300 exec "$ZTROBOT_ROOT/scripts/wine_exec.sh" ZtRobotHandControl.exe >"$work/output.txt" 2>&1) &
window=$!
ztrobot_stop_after_picture "$work/output.txt" "$window"
if [ -s "$out" ]; then
  echo "Window (Windows build under Wine, connected to the simulator on 127.0.0.1:$port) rendered to $out"
else
  cat "$work/output.txt"
  echo "the window was not rendered" >&2
  exit 1
fi

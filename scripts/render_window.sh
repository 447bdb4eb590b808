#!/usr/bin/env bash
# Renders the operator's window to a PNG on Qt's offscreen platform, with a few datasets
# and poses loaded from a throw-away data folder (the user's own data is never touched).
# Usage: scripts/render_window.sh [output.png] [screen]   (default: build/window-datasets.png)
#   screen: WIDTHxHEIGHT, such as 1366x768: the window as it opens on that screen (above a
#   40 px taskbar), the hand's actions in reach without scrolling. The pictures of a frozen
#   controller and of a read-only second copy come from the window tests (docs/window-states.md).
# Builds the program in the release folder that scripts/run.sh uses (ZTROBOT_RENDER_BUILD_DIR
# picks another build folder).
set -euo pipefail
source "$(dirname "$0")/common.sh"

out=${1:-$ZTROBOT_BUILD_ROOT/window-datasets.png}
out=$(realpath -m "$out")
screen=${2:-}
if [ -n "$screen" ] && ! [[ "$screen" =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "screen must be WIDTHxHEIGHT, such as 1366x768, not '$screen'" >&2
  exit 2
fi
dir=${ZTROBOT_RENDER_BUILD_DIR:-$ZTROBOT_BUILD_ROOT/release}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZTROBOT_BUILD_TESTS=OFF -DZTROBOT_BUILD_BENCH=OFF >/dev/null
fi
ztrobot_build "$dir" ZtRobotHandControl >/dev/null

data=$(mktemp -d)
gui_pid=
cleanup() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT INT TERM

mkdir -p "$data/ZentorRobot/razizazi"
cat >"$data/ZentorRobot/razizazi/finger_config.json" <<'JSON'
{
    "version": "1.0",
    "description": "手指数据配置文件",
    "dataSets": [
        {"name": "抓取动作", "dataSequence": [
            {"thumbBend": 0, "indexBend": 0, "middleBend": 0, "ringBend": 0, "pinkyBend": 0, "thumbSide": 0, "thumbOpen": 0, "delayMs": 500},
            {"thumbBend": 45, "indexBend": 60, "middleBend": 60, "ringBend": 60, "pinkyBend": 60, "thumbSide": 30, "thumbOpen": 20, "delayMs": 800},
            {"thumbBend": 90, "indexBend": 120, "middleBend": 120, "ringBend": 120, "pinkyBend": 120, "thumbSide": 60, "thumbOpen": 45, "delayMs": 1000},
            {"thumbBend": 135, "indexBend": 180, "middleBend": 180, "ringBend": 180, "pinkyBend": 180, "thumbSide": 90, "thumbOpen": 90, "delayMs": 1500}
        ]},
        {"name": "数数 1-5", "dataSequence": [
            {"thumbBend": 180, "indexBend": 0, "middleBend": 180, "ringBend": 180, "pinkyBend": 180, "thumbSide": 0, "thumbOpen": 0, "delayMs": 600},
            {"thumbBend": 180, "indexBend": 0, "middleBend": 0, "ringBend": 180, "pinkyBend": 180, "thumbSide": 0, "thumbOpen": 0, "delayMs": 600}
        ]},
        {"name": "张开", "dataSequence": []}
    ]
}
JSON

# The program finds its data folder through XDG_DATA_HOME on this platform.
XDG_DATA_HOME=$data QT_QPA_PLATFORM=offscreen ZTROBOT_HANDCONTROL_SNAPSHOT="$out" \
  ZTROBOT_HANDCONTROL_SNAPSHOT_SCREEN="$screen" \
  "$dir/bin/ZtRobotHandControl" >"$data/output.txt" 2>/dev/null &
gui_pid=$!
for _ in $(seq 1 200); do
  grep -q "^Window rendered to" "$data/output.txt" 2>/dev/null && break
  kill -0 "$gui_pid" 2>/dev/null || break
  sleep 0.05
done
if grep -q "^Window rendered to" "$data/output.txt"; then
  echo "Window rendered to $out"
else
  cat "$data/output.txt"
  echo "the window was not rendered" >&2
  exit 1
fi

# Shared by the scripts: repository root, build folders, one configure+build step.
ZTROBOT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZTROBOT_BUILD_ROOT=${ZTROBOT_BUILD_ROOT:-$ZTROBOT_ROOT/build}
ZTROBOT_JOBS=${ZTROBOT_JOBS:-$(nproc)}

ztrobot_generator_args() {
  if command -v ninja >/dev/null 2>&1; then
    echo "-G Ninja"
  fi
}

# ztrobot_configure <build-dir> [cmake args...]
ztrobot_configure() {
  local dir=$1; shift
  # shellcheck disable=SC2046
  cmake -S "$ZTROBOT_ROOT" -B "$dir" $( [ -f "$dir/CMakeCache.txt" ] || ztrobot_generator_args ) "$@"
}

# ztrobot_build <build-dir> [targets...]
ztrobot_build() {
  local dir=$1; shift
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$ZTROBOT_JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$ZTROBOT_JOBS"
  fi
}

ztrobot_step() {
  printf '\n==== %s ====\n' "$*"
}

# ztrobot_stop_after_picture <output file> <pid> [tenths of a second]
# The window's snapshot mode stays open after its picture: waits until the program has
# printed "Window rendered to" (or ended, or the time is up), then stops it.
ztrobot_stop_after_picture() {
  local output=$1 pid=$2 tenths=${3:-1800}
  for _ in $(seq 1 "$tenths"); do
    grep -q "^Window rendered to" "$output" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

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

#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes of it (.clang-format).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ZTROBOT_ROOT"

mapfile -t sources < <(git ls-files '*.cpp' '*.c' '*.h' '*.hpp' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if clang-format --dry-run --Werror "${sources[@]}"; then
  echo "format: ${#sources[@]} files match .clang-format"
else
  echo "format: the files above differ from .clang-format; run: clang-format -i <file>" >&2
  exit 1
fi

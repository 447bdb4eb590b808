#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds a small host project against the
# installed CMake packages and pkg-config files, then runs it.
set -euo pipefail
build=${1:?usage: check_install.sh <build folder>}
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
consumer=$(mktemp -d)
trap 'rm -rf "$prefix" "$consumer"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$root/cmake/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$consumer" >/dev/null
"$consumer/kernel_consumer"
if [ -x "$consumer/movement_consumer" ]; then
  (cd "$consumer" && cp "$root/cmake/Profile.ini" . && ./movement_consumer)
fi
PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig" pkg-config --cflags --libs ZtRobotKernel >/dev/null
echo "installed package: headers, libraries, CMake package and pkg-config files usable"

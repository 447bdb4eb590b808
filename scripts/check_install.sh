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
"$consumer/movement_c_consumer"
(cd "$consumer" && cp "$root/cmake/Profile.ini" . && ./movement_consumer)
PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig" pkg-config --cflags --libs ZtRobotKernel >/dev/null
# The Python package, where the build made it: importable from the prefix with its help.
python_dir=$(sed -n 's/^ZTROBOT_PYTHON_INSTALL_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
python=$(sed -n 's/^_*Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt" | head -n 1)
if [ -n "$python_dir" ] && [ -f "$build/python/ztrobot/__init__.py" ]; then
  (cd "$consumer" && PYTHONPATH="$prefix/$python_dir" "$python" -c \
    "import ztrobot, pydoc; assert ztrobot.__file__.startswith('$prefix'); pydoc.render_doc(ztrobot); print('installed ztrobot', ztrobot.library_version())")
fi
echo "installed package: headers, libraries, CMake package and pkg-config files usable"

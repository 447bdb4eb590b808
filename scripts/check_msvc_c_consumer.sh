#!/usr/bin/env bash
# The SDK's C interface from Microsoft's compiler: installs a Windows build into a temporary
# prefix, builds cmake/msvc_c_consumer against its C package with clang-cl and lld-link
# (Debian's; cmake/toolchains/clang-cl-x86_64.cmake) through the import library
# ZtRobotMovement.lib, and runs the program under Wine against the Windows simulator on
# 127.0.0.1: it moves a hand, sends a preset and reads it back, listens to a limb's reports,
# updates a hand's firmware and checks the refusals. Also checks that the C++ package refuses Microsoft's compiler with
# a message that points to the C interface. Needs the Wine prefix of the windows test stage.
#   check_msvc_c_consumer.sh <windows build folder>
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=${1:?usage: check_msvc_c_consumer.sh <windows build folder>}
: "${WINEPREFIX:?the Wine prefix of the windows stage}"
prefix=$(mktemp -d)
consumer=$(mktemp -d)
refused=$(mktemp -d)
trap 'rm -rf "$prefix" "$consumer" "$refused"' EXIT
toolchain=$ZTROBOT_ROOT/cmake/toolchains/clang-cl-x86_64.cmake

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in lib/ZtRobotMovement.lib include/ZtRobotMovement/ZtRobotMovementC.h \
  lib/cmake/ZtRobotMovementC/ZtRobotMovementCConfig.cmake; do
  [ -f "$prefix/$file" ] || { echo "the installed SDK has no $file" >&2; exit 1; }
done
echo "import library: $(llvm-nm "$prefix/lib/ZtRobotMovement.lib" 2>/dev/null | grep -c ' T ZtRobotC') C functions"

# shellcheck disable=SC2046
cmake -S "$ZTROBOT_ROOT/cmake/msvc_c_consumer" -B "$consumer" $(ztrobot_generator_args) \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DZTROBOT_WITHOUT_MSVC_RUNTIME=ON >"$consumer/configure.log" 2>&1 || { cat "$consumer/configure.log"; exit 1; }
cmake --build "$consumer" -v >"$consumer/build.log" 2>&1 || { cat "$consumer/build.log"; exit 1; }
if ! grep -q 'clang-cl.*movement_c_api_test\.c' "$consumer/build.log" ||
  ! grep -q 'lld-link.*ZtRobotMovement\.lib' "$consumer/build.log"; then
  echo "the consumer was not compiled by clang-cl and linked by lld-link against ZtRobotMovement.lib" >&2
  exit 1
fi
echo "the SDK's C test program compiled by clang-cl, linked by lld-link against ZtRobotMovement.lib"

# As a Windows host ships it: the SDK's DLLs beside the program, its Profile.ini too. The
# simulator's hand takes positions at once: the program reads them back straight away.
cp "$prefix"/bin/*.dll "$consumer/"
"$ZTROBOT_ROOT/scripts/with_simulator.sh" "$consumer" \
  "$ZTROBOT_ROOT/scripts/wine_exec.sh" "$prefix/bin/ZtRobotControllerSim.exe" --reports 1000 --instant -- \
  "$ZTROBOT_ROOT/scripts/wine_exec.sh" "$consumer/movement_c_consumer.exe" | tr -d '\r'

# The C++ package refuses Microsoft's compiler and names the C interface.
# shellcheck disable=SC2046
if cmake -S "$ZTROBOT_ROOT/cmake/msvc_c_consumer" -B "$refused" $(ztrobot_generator_args) \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" -DZTROBOT_TRY_CXX_PACKAGE=ON \
  >"$refused/configure.log" 2>&1; then
  echo "the C++ package accepted Microsoft's compiler" >&2
  exit 1
fi
grep -q 'find_package(ZtRobotMovementC)' "$refused/configure.log" ||
  { cat "$refused/configure.log"; echo "the C++ package's refusal does not name the C interface" >&2; exit 1; }
echo "the C++ package refuses Microsoft's compiler and points to the C interface"

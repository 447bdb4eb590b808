#!/usr/bin/env bash
# Builds the shipped DLLs and programs for Windows with debug information Windows' debuggers
# read (cmake/toolchains/clang-mingw-w64-x86_64.cmake: Clang's CodeView, a PDB beside each
# file from LLVM's linker), checks that each PDB holds the functions of the file's own
# sources, and runs the simulator so built under Wine. Not part of the test command (a
# second Windows build); for whoever debugs a Windows build.
#   check_windows_pdb.sh [build folder]   (default: $ZTROBOT_BUILD_ROOT/windows-pdb)
# Needs scripts/windows_deps.sh's prefix ($ZTROBOT_BUILD_ROOT/windows-deps), Clang and lld.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=${1:-$ZTROBOT_BUILD_ROOT/windows-pdb}
deps=$ZTROBOT_BUILD_ROOT/windows-deps
pdbutil=$(command -v llvm-pdbutil || ls /usr/bin/llvm-pdbutil-* 2>/dev/null | sort -V | tail -n 1)
[ -n "$pdbutil" ] || { echo "llvm-pdbutil not found (apt install llvm)" >&2; exit 1; }
"$ZTROBOT_ROOT/scripts/windows_deps.sh" "$deps" >/dev/null

ztrobot_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$ZTROBOT_ROOT/cmake/toolchains/clang-mingw-w64-x86_64.cmake" \
  -DCMAKE_FIND_ROOT_PATH="$deps" -DZTROBOT_BUILD_GUI=OFF -DZTROBOT_BUILD_BENCH=OFF -DZTROBOT_BUILD_TESTS=OFF >/dev/null
ztrobot_build "$build" ZtRobotKernel ZtRobotLog ZtRobotMovement ZtRobotControllerSim ZtRobotMovementCli >/dev/null

# Each file, and a function of its own sources its PDB must name.
for entry in ZtRobotKernel.dll:ZtPlatform::UseUtf8Console ZtRobotLog.dll:ZtCreateRobotLogger \
  ZtRobotMovement.dll:ZtRobotMovementProfile::FindProfile ZtRobotControllerSim.exe:main ZtRobotMovementCli.exe:main; do
  file=$build/bin/${entry%%:*}
  pdb=${file%.*}.pdb
  [ -f "$pdb" ] || { echo "no PDB beside ${entry%%:*}" >&2; exit 1; }
  "$pdbutil" dump -summary "$pdb" | grep -q "Has Debug Info: true" || { echo "$pdb holds no debug information" >&2; exit 1; }
  procedures=$("$pdbutil" dump -symbols "$pdb" | grep -E "S_[GL]PROC32" || true)
  grep -qF "\`${entry#*:}" <<<"$procedures" || { echo "$pdb does not name ${entry#*:}" >&2; exit 1; }
  echo "${entry%%:*}: $(basename "$pdb") ($(( $(stat -c %s "$pdb") / 1024 )) KiB, $(wc -l <<<"$procedures") functions)"
done
version=$(cd "$build/bin" && timeout 120 wine ./ZtRobotControllerSim.exe --version 2>/dev/null | tr -d '\r')
[ -n "$version" ] || { echo "the simulator built with debug information did not run" >&2; exit 1; }
echo "runs under Wine: $version"

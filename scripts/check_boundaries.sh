#!/usr/bin/env bash
# Fails when a folder reaches past the layer it may use.
# - The simulator, the fuzz targets and the benchmarks may include the public headers, the
#   protocol's include root (movement/src/protocol/include: <ZtRobotProtocol/...>) and, for
#   fuzz/ and bench/ only, the link's (movement/src/link: client/, transfer/, executor/,
#   profile/); nothing else of movement/src, and their build lists may not link the
#   library's objects.
# - Inside movement/src the layers run protocol -> link -> devices (with update/ and
#   errors/) -> app/ (and capi/, the C interface over the exports): a file includes its own
#   layer and the ones below, never one above.
# - The window (gui/), the Python module (python/), the pose library (posedata/), the
#   recording libraries (recording/) and the command-line program (tools/) use the libraries' public headers only: nothing of
#   movement/src or kernel/src (the platform seam included), and their programs and
#   libraries link the public targets only (test programs may use the test support).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ZTROBOT_ROOT"

protocol_root=movement/src/protocol/include
link_root=movement/src/link
failed=0

fail()
{
  echo "boundaries: $1" >&2
  failed=1
}

while IFS= read -r file; do
  folder=${file%%/*}
  dir=$(dirname "$file")
  while IFS= read -r line; do
    number=${line%%:*}
    name=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
    where="$file:$number includes $name"
    if [[ "$name" == *movement/src* || "$name" == ../* ]]; then
      fail "$where (reaches into another folder by path)"
    elif [ -f "$dir/$name" ] || [ -f "$protocol_root/$name" ]; then
      continue
    elif [ -f "$link_root/$name" ]; then
      [ "$folder" = simulator ] && fail "$where (the simulator sees the protocol only, not the link)"
    elif [ -f "movement/src/$name" ]; then
      fail "$where (an inner part of the movement library)"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(git ls-files 'simulator/*.cpp' 'simulator/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')

while IFS= read -r list; do
  if grep -n -E 'ZtRobotMovementObjects|movement/src' "$list"; then
    fail "$list links or includes the movement library's inner parts (link ZtRobotProtocol or ZtRobotLink)"
  fi
  if [[ "$list" == simulator/* ]] && grep -n -E '\bZtRobotLink\b' "$list"; then
    fail "$list links the controller link; the simulator uses the protocol only"
  fi
done < <(git ls-files 'simulator/*CMakeLists.txt' 'simulator/*.cmake' 'fuzz/*CMakeLists.txt' 'fuzz/*.cmake' \
  'bench/*CMakeLists.txt' 'bench/*.cmake')

# The layer of a folder of movement/src; empty for one outside the layering.
layer_of()
{
  case "$1" in
    protocol) echo 0 ;;
    link) echo 1 ;;
    devices | update | errors) echo 2 ;;
    app | capi) echo 3 ;;
  esac
}

while IFS= read -r file; do
  area=${file#movement/src/}
  area=${area%%/*}
  own=$(layer_of "$area")
  [ -n "$own" ] || { fail "$file lies in movement/src/$area, which has no layer (add it to layer_of)"; continue; }
  dir=$(dirname "$file")
  while IFS= read -r line; do
    number=${line%%:*}
    name=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    if [ -f "$dir/$name" ]; then
      continue
    elif [ -f "$link_root/$name" ]; then
      target=link
    elif [ -f "movement/src/$name" ]; then
      target=${name%%/*}
    else
      continue # the platform seam, or a header of another library
    fi
    theirs=$(layer_of "$target")
    if [ -n "$theirs" ] && [ "$theirs" -gt "$own" ]; then
      fail "$file:$number includes $name (the $area layer may not use $target above it)"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files 'movement/src/*.cpp' 'movement/src/*.h')

public_only=(gui python posedata recording tools)
while IFS= read -r file; do
  dir=$(dirname "$file")
  while IFS= read -r line; do
    number=${line%%:*}
    name=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
    where="$file:$number includes $name"
    if [[ "$name" == ZtRobotProtocol/* || "$name" == *movement/src* || "$name" == *kernel/src* ]]; then
      fail "$where (an inner part of a library; use its public headers)"
    elif [ -f "$dir/$name" ]; then
      continue
    elif [ -f "movement/src/$name" ] || [ -f "$link_root/$name" ] || [ -f "kernel/src/$name" ] ||
      [ -f "kernel/src/platform/$name" ]; then
      fail "$where (an inner part of a library; use its public headers)"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(git ls-files "${public_only[@]/%//*.cpp}" "${public_only[@]/%//*.h}" | grep -v '/tests/')

while IFS= read -r list; do
  if grep -n -E '\b(ZtRobotMovementObjects|ZtRobotKernelObjects|ZtRobotLink|ZtRobotProtocol|ZtRobotPlatform)\b' \
    "$list" | grep -v 'zt_add_gtest'; then
    fail "$list links an inner part of a library (link the public targets)"
  fi
done < <(git ls-files "${public_only[@]/%//*CMakeLists.txt}" "${public_only[@]/%//*.cmake}")

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "boundaries: simulator/, fuzz/ and bench/ use the protocol (and fuzz/, bench/ the link) only;" \
  "movement/src keeps its layers; gui/, python/, posedata/, recording/ and tools/ use public headers only"

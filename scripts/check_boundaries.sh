#!/usr/bin/env bash
# Fails when the simulator, the fuzz targets or the benchmarks reach into the movement
# library's inner parts. They may include the public headers, the protocol's include root
# (movement/src/protocol/include: <ZtRobotProtocol/...>) and, for fuzz/ and bench/ only, the
# link's (movement/src/link: client/, transfer/, executor/, profile/); nothing else of
# movement/src, and their build lists may not link the library's objects.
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

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "boundaries: simulator/, fuzz/ and bench/ use the protocol (and fuzz/, bench/ the link) only"

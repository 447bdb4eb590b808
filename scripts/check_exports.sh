#!/usr/bin/env bash
# Checks that each library exports what a host program needs (scripts/exports/<lib>.txt,
# one demangled name per line) and, for the movement library, nothing else of its inner parts.
set -euo pipefail
bin=${1:?usage: check_exports.sh <folder with the built libraries>}
here=$(cd "$(dirname "$0")" && pwd)
failed=0

for list in "$here"/exports/*.txt; do
  lib=$(basename "$list" .txt)
  file="$bin/lib$lib.so"
  if [ ! -f "$file" ]; then
    echo "missing library $file"
    failed=1
    continue
  fi
  exported=$(nm -D --defined-only -C "$file" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }')
  while IFS= read -r name; do
    [ -z "$name" ] || [[ "$name" == \#* ]] && continue
    if ! grep -q -E "(^|[ :])${name}(\[abi:cxx11\])?(\(|$)" <<<"$exported"; then
      echo "lib$lib.so does not export $name"
      failed=1
    fi
  done <"$list"
  echo "lib$lib.so: $(grep -c -v -E '^(#|$)' "$list") expected names checked"
done

# The SDK shows a host its entry points and the interfaces' type information only.
movement="$bin/libZtRobotMovement.so"
if [ -f "$movement" ]; then
  extra=$(nm -D --defined-only -C "$movement" | awk '$2 ~ /^[TW]$/ { $1=""; $2=""; sub(/^  /, ""); print }' \
    | grep -v -E '^(ZtRobotMovementInit|ZtRobotMovementInitWithProfile|ZtRobotMovementUninit|ZtCreateRobotRegisterSysCB|ZtCreateRobotMovementFactory|VaRARavovMovementGetErrorCode|ZtRobotMovementEnableDebugMode|ZtRobotMovementGetVersion|ZtRobotMovementGetLinkStats)\b' \
    | grep -v -E '^(_init|_fini)$|^(std|__gnu_cxx)::|^void std::|^(typeinfo|vtable|VTT) ' || true)
  if [ -n "$extra" ]; then
    echo "libZtRobotMovement.so exports functions a host does not need:"
    echo "$extra" | head -n 20
    failed=1
  fi
fi

exit $failed

#!/usr/bin/env bash
# Checks that each library exports what a host program needs (scripts/exports/<lib>.txt,
# one demangled name per line) and, for the movement library, nothing else of its inner parts.
# Works on a Linux build (lib<name>.so) and on a Windows build (<name>.dll, read with objdump).
set -euo pipefail
bin=${1:?usage: check_exports.sh <folder with the built libraries>}
here=$(cd "$(dirname "$0")" && pwd)
failed=0

# The library file of a base name in this build, shared object or DLL.
library_file() {
  if [ -f "$bin/$1.dll" ]; then echo "$bin/$1.dll"; else echo "$bin/lib$1.so"; fi
}

# Demangled exported names, one a line; with function_only, functions only (a DLL's
# export table does not say, so there every name counts).
exported_names() {
  local file=$1 function_only=${2:-}
  if [[ "$file" == *.dll ]]; then
    objdump -p "$file" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
      | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] \(.*\)$/\1/p' | c++filt
  elif [ -n "$function_only" ]; then
    nm -D --defined-only -C "$file" | awk '$2 ~ /^[TW]$/ { $1=""; $2=""; sub(/^  /, ""); print }'
  else
    nm -D --defined-only -C "$file" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }'
  fi
}

for list in "$here"/exports/*.txt; do
  lib=$(basename "$list" .txt)
  file=$(library_file "$lib")
  if [ ! -f "$file" ]; then
    echo "missing library $file"
    failed=1
    continue
  fi
  exported=$(exported_names "$file")
  while IFS= read -r name; do
    [ -z "$name" ] || [[ "$name" == \#* ]] && continue
    if ! grep -q -E "(^|[ :])${name}(\[abi:cxx11\])?(\(|$)" <<<"$exported"; then
      echo "$(basename "$file") does not export $name"
      failed=1
    fi
  done <"$list"
  echo "$(basename "$file"): $(grep -c -v -E '^(#|$)' "$list") expected names checked"
done

# The SDK shows a host its entry points and the interfaces' type information only.
movement=$(library_file ZtRobotMovement)
if [ -f "$movement" ]; then
  extra=$(exported_names "$movement" function_only \
    | grep -v -E '^(ZtRobotMovementInit|ZtRobotMovementInitWithProfile|ZtRobotMovementGetProfilePath|ZtRobotMovementUninit|ZtCreateRobotRegisterSysCB|ZtCreateRobotMovementFactory|VaRARavovMovementGetErrorCode|ZtRobotMovementEnableDebugMode|ZtRobotMovementGetVersion|ZtRobotMovementGetLinkStats|ZtRobotMovementGetStartError|ZtRobotMovementAddLateAnswerCB|ZtRobotMovementRemoveLateAnswerCB|ZtRobotC[A-Z][A-Za-z]*)\b' \
    | grep -v -E '^(_init|_fini)$|^(std|__gnu_cxx)::|^void std::|^(typeinfo|vtable|VTT) ' || true)
  if [ -n "$extra" ]; then
    echo "$(basename "$movement") exports functions a host does not need:"
    echo "$extra" | head -n 20
    failed=1
  fi
fi

# The outside logger shows the kernel its entry points (the second one takes the log folder)
# and nothing else.
logger=$(library_file ZtRobotLog)
if [ -f "$logger" ]; then
  extra=$(exported_names "$logger" function_only | grep -v -E '^ZtCreateRobotLogger(In|At)?$' \
    | grep -v -E '^(_init|_fini)$|^(std|__gnu_cxx)::|^void std::|^(typeinfo|vtable|VTT) ' || true)
  if [ -n "$extra" ]; then
    echo "$(basename "$logger") exports more than its entry points:"
    echo "$extra" | head -n 20
    failed=1
  fi
fi

exit $failed

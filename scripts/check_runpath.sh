#!/usr/bin/env bash
# Reads the dynamic section of every program and library a build made and fails on a run
# path that would have them load libraries that are not theirs: an empty entry (the current
# folder, wherever the program was started from) or a relative one. Entries must be absolute
# or start with $ORIGIN.
#   check_runpath.sh <build folder>
set -euo pipefail
build=$(realpath -m "${1:?usage: check_runpath.sh <build folder>}")
checked=0
failed=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  checked=$((checked + 1))
  runpath=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
  [ -n "$runpath" ] || continue
  rest=$runpath
  while :; do
    entry=${rest%%:*}
    if [ -z "$entry" ]; then
      echo "${file#"$build"/}: run path [$runpath] has an empty entry (the current folder)" >&2
      failed=1
      break
    elif [[ "$entry" != /* && "$entry" != '$ORIGIN'* ]]; then
      echo "${file#"$build"/}: run path [$runpath] has the relative entry \"$entry\"" >&2
      failed=1
      break
    fi
    [[ "$rest" == *:* ]] || break
    rest=${rest#*:}
  done
done < <(find "$build" -path "$build/packages" -prune -o -path "$build/_CPack_Packages" -prune -o \
  -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
[ "$checked" -gt 0 ] || { echo "no programs or libraries in $build" >&2; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "run paths: $checked programs and libraries read, none with an empty or relative entry"

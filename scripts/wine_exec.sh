#!/usr/bin/env bash
# Runs one Windows program under Wine with a time limit (a program Wine cannot start can
# otherwise hang until the test's own limit). The test command's windows stage makes this
# the cross build's emulator, so every test program starts through it.
#   ZTROBOT_WINE_SECONDS   limit per program (default 600)
set -euo pipefail
# Wine does not pass variables named QT_* on to Windows programs (they belong to Unix ones,
# as PATH does); it passes WINEQT_* under the name QT_*. So Qt's settings for a test (the
# offscreen platform, its font folder) are handed over that way.
while IFS= read -r name; do
  export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_' || true)
exec timeout -k 15 "${ZTROBOT_WINE_SECONDS:-600}" wine "$@"

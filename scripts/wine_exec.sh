#!/usr/bin/env bash
# Runs one Windows program under Wine with a time limit (a program Wine cannot start can
# otherwise hang until the test's own limit). The test command's windows stage makes this
# the cross build's emulator, so every test program starts through it.
#   ZTROBOT_WINE_SECONDS   limit per program (default 600)
set -euo pipefail
exec timeout -k 15 "${ZTROBOT_WINE_SECONDS:-600}" wine "$@"

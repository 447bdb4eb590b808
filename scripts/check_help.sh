#!/usr/bin/env bash
# The first things a newcomer types: the programs' help exits 0 with the usage (every
# spelling, every command of the command-line program), and the manual pages the build made
# from it read with man.
#   check_help.sh <build folder>
set -euo pipefail
build=$(realpath -m "${1:?usage: check_help.sh <build folder>}")
bin=$build/bin
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# expect_help <what it must print> <program> <arguments...>
expect_help() {
  local expected=$1
  shift
  local status=0
  "$@" >"$out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$out"; echo "$(basename "$1") ${*:2}: exit $status (0 expected)" >&2; exit 1; }
  grep -q -- "$expected" "$out" || { cat "$out"; echo "$(basename "$1") ${*:2}: no \"$expected\"" >&2; exit 1; }
}

for spelling in --help -h help; do
  expect_help "^Usage: ZtRobotMovementCli" "$bin/ZtRobotMovementCli" "$spelling"
  expect_help "^Usage: ZtRobotControllerSim" "$bin/ZtRobotControllerSim" "$spelling"
done
commands=$("$bin/ZtRobotMovementCli" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z]\+\).*/\1/p' | sort -u)
[ -n "$commands" ] || { echo "ZtRobotMovementCli --help lists no commands" >&2; exit 1; }
for command in $commands; do
  expect_help "^usage: ZtRobotMovementCli .*$command" "$bin/ZtRobotMovementCli" "$command" --help
done
echo "help: exit 0 for --help, -h and help of both programs and for --help of $(wc -w <<<"$commands") commands"

for page in ZtRobotMovementCli ZtRobotControllerSim; do
  [ -s "$build/man/$page.1" ] || { echo "no manual page $build/man/$page.1 (is help2man installed?)" >&2; exit 1; }
  MANWIDTH=80 man -l "$build/man/$page.1" 2>&1 >"$out" | { ! grep .; } \
    || { echo "man reports problems in $page.1" >&2; exit 1; }
  grep -q "^SYNOPSIS" "$out" && grep -q "^EXAMPLES" "$out" || { cat "$out"; echo "$page.1 is incomplete" >&2; exit 1; }
done
echo "manual pages: ZtRobotMovementCli.1 and ZtRobotControllerSim.1 made from the programs' help, read by man"

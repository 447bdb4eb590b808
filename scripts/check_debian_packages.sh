#!/usr/bin/env bash
# Builds the Debian packages from a build configured for the system's folders (prefix /usr,
# Debian's Python folder; the build is configured so when it is not), checks them with lintian (no error allowed), unpacks them
# with dpkg -x into a temporary root and uses what came out: a small host project built
# against the unpacked development files, the unpacked Python module imported, the unpacked
# simulator and command-line program run with the unpacked libraries (the simulator on
# 127.0.0.1, a Profile.ini beside the program pointing at it), their manual pages read, and
# the two meeting with no argument, the simulator on its default port and the program with
# the installed profile. Prints each package's size and contents.
#   check_debian_packages.sh <build folder>
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(realpath -m "${1:?usage: check_debian_packages.sh <build folder>}")
work=$(mktemp -d)
simulator_pid=
cleanup() {
  [ -z "$simulator_pid" ] || kill "$simulator_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Packaging needs only what goes into the packages built, not the whole build.
ztrobot_configure "$build" -DCMAKE_INSTALL_PREFIX=/usr -DZTROBOT_PYTHON_INSTALL_DIR=lib/python3/dist-packages \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
targets=(ZtRobotKernel ZtRobotLog ZtRobotMovement ZtRobotMovementCli ZtRobotControllerSim api_reference
  ZtRobotMovementCli_man ZtRobotControllerSim_man)
grep -q '^ZTROBOT_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" && targets+=(ZtRobotHandControl ZtRobotHandControl_man)
grep -q '^ZTROBOT_PYTHON_INSTALL_DIR:' "$build/CMakeCache.txt" && targets+=(ztrobot_python)
ztrobot_build "$build" "${targets[@]}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/packages" >/dev/null)
mapfile -t debs < <(ls "$build"/packages/*.deb)
[ ${#debs[@]} -ge 3 ] || { echo "packages: expected at least three, made ${#debs[@]}" >&2; exit 1; }

echo "packages (version $version):"
for deb in "${debs[@]}"; do
  printf '  %-48s %6s KiB, installs %s\n' "$(basename "$deb")" "$(( $(stat -c %s "$deb") / 1024 ))" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' \
      | sed -E 's|/usr/include/([^/]*)/.*|/usr/include/\1/|; s|/usr/share/doc/[^/]*/html/.*|API reference (HTML)|' \
      | grep -v '^/usr/share/doc/' | sort -u | paste -sd ' ')"
  printf '  %-48s depends: %s\n' "" "$(dpkg-deb -f "$deb" Depends)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "$deb: not version $version" >&2; exit 1; }
done

# Dependencies on the system's libraries come from dpkg-shlibdeps.
for deb in "${debs[@]}"; do
  case $(dpkg-deb -f "$deb" Package) in
    libztrobot*[0-9]|ztrobot-tools|python3-ztrobot)
      dpkg-deb -f "$deb" Depends | grep -q 'libc6' || { echo "$deb: no computed dependencies" >&2; exit 1; } ;;
    ztrobot-handcontrol)
      dpkg-deb -f "$deb" Depends | grep -q 'libqt5widgets5' || { echo "$deb: Qt not computed" >&2; exit 1; } ;;
  esac
done

# The API reference comes with the development files: the overview and the SDK's pages.
dev=$(ls "$build"/packages/libztrobot-dev_*.deb)
listing=$(dpkg-deb -c "$dev")
for page in index.html classIZtRobotMovementHandDevice.html ZtRobotMovement_8h.html classIZtUnknown.html; do
  grep -q "/usr/share/doc/libztrobot-dev/html/$page\$" <<<"$listing" \
    || { echo "$dev: no API reference page $page" >&2; exit 1; }
done
echo "API reference in $(basename "$dev"): $(grep -c '/html/.*\.html$' <<<"$listing") pages"

ztrobot_step "lintian"
lintian_report=$(lintian --fail-on error "${debs[@]}" 2>&1) || {
  echo "$lintian_report"
  echo "lintian reports errors in the packages" >&2
  exit 1
}
echo "$lintian_report"
# Every program has its manual page, every package a copyright file Debian accepts.
if grep -E "no-manual-page|copyright" <<<"$lintian_report"; then
  echo "lintian: a program without a manual page, or a copyright file it does not accept" >&2
  exit 1
fi

ztrobot_step "the packages unpacked into a temporary root"
root=$work/root
for deb in "${debs[@]}"; do
  dpkg -x "$deb" "$root"
done
libdir=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
export LD_LIBRARY_PATH=$libdir

# A host project against the unpacked CMake packages and pkg-config files.
cmake -S "$ZTROBOT_ROOT/cmake/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/consumer" >/dev/null
grep -q "$root/usr/include" "$work/consumer/CMakeFiles/movement_consumer.dir/flags.make" \
  || { echo "consumer: not built against the unpacked headers" >&2; exit 1; }
"$work/consumer/kernel_consumer"
"$work/consumer/movement_c_consumer"
cp "$ZTROBOT_ROOT/cmake/Profile.ini" "$work/consumer/"
(cd "$work/consumer" && ./movement_consumer)
cflags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs ZtRobotMovement)
include=$(sed -n 's/^-I\([^ ]*\) .*/\1/p' <<<"$cflags")
[ -n "$include" ] && [ "$(realpath "$include")" = "$root/usr/include" ] \
  || { echo "pkg-config: $cflags does not name the unpacked headers" >&2; exit 1; }
printf '#include <ZtRobotMovement/ZtRobotMovement.h>\n#include <cstdio>\nint main() { std::puts(ZtRobotMovementGetVersion()); }\n' \
  >"$work/pc_consumer.cpp"
# shellcheck disable=SC2086
c++ -std=c++17 "$work/pc_consumer.cpp" -o "$work/pc_consumer" $cflags
[ "$("$work/pc_consumer")" = "$version" ] || { echo "pkg-config consumer: wrong version" >&2; exit 1; }
echo "consumer projects (CMake and pkg-config) built against the unpacked development files"

# The Python module for Debian's Python.
if [ -d "$root/usr/lib/python3/dist-packages/ztrobot" ]; then
  (cd "$work" && PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c "
import ztrobot
assert ztrobot.__file__.startswith('$root'), ztrobot.__file__
assert ztrobot.library_version() == '$version', ztrobot.library_version()
print('unpacked python module', ztrobot.__file__, 'library', ztrobot.library_version())")
fi

# The simulator and the command-line program, as installed.
for program in ZtRobotControllerSim ZtRobotMovementCli; do
  out=$("$root/usr/bin/$program" --version)
  [[ "$out" == "$program $version"* ]] || { echo "$program --version: $out" >&2; exit 1; }
done
"$root/usr/bin/ZtRobotControllerSim" --port 0 >"$work/simulator.out" 2>&1 &
simulator_pid=$!
for _ in $(seq 100); do
  grep -q 'listening on' "$work/simulator.out" && break
  sleep 0.1
done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/simulator.out")
[ -n "$port" ] || { cat "$work/simulator.out"; echo "the unpacked simulator did not start" >&2; exit 1; }
printf '[NetWork]\nServer=127.0.0.1\nPort=%s\n' "$port" >"$root/usr/bin/Profile.ini"
"$root/usr/bin/ZtRobotMovementCli" --ready-ms 10000 status >"$work/status.out" 2>&1 \
  || { cat "$work/status.out"; echo "the unpacked command-line program failed" >&2; exit 1; }
grep -q "^profile: $root/usr/bin/Profile.ini$" "$work/status.out" \
  || { cat "$work/status.out"; echo "status did not name the profile it read" >&2; exit 1; }
grep -q "protocol level 2" "$work/status.out" \
  || { cat "$work/status.out"; echo "status did not reach the simulator" >&2; exit 1; }
# The log goes where --log-dir says; its first line names program, version, profile, controller.
"$root/usr/bin/ZtRobotMovementCli" --ready-ms 10000 --log-dir "$work/logs" status >/dev/null 2>&1
first=$(head -n 1 "$work/logs/ZtRobotMovementCli.log")
for part in "$root/usr/bin/ZtRobotMovementCli" "ZtRobotMovement $version" "profile $root/usr/bin/Profile.ini" \
  "controller 127.0.0.1:$port"; do
  [[ "$first" == *"$part"* ]] || { echo "log's first line lacks '$part': $first" >&2; exit 1; }
done
kill "$simulator_pid"
wait "$simulator_pid" 2>/dev/null || true
simulator_pid=
echo "unpacked simulator and command-line program ran with the unpacked libraries"

# The installed pieces meet with no argument changed: the simulator listens where the
# installed profile points (the profile goes beside the unpacked program, which reads it
# first). In a private network namespace, where the port is free and nothing else is reached.
for program in ZtRobotControllerSim ZtRobotMovementCli; do
  [ -s "$root/usr/share/man/man1/$program.1.gz" ] || { echo "no manual page for $program" >&2; exit 1; }
  MANWIDTH=80 man -l "$root/usr/share/man/man1/$program.1.gz" 2>/dev/null | grep -q "^SYNOPSIS" \
    || { echo "the manual page of $program does not read" >&2; exit 1; }
done
if unshare -n true 2>/dev/null; then
  cp "$root/etc/ztrobot/Profile.ini" "$root/usr/bin/Profile.ini"
  unshare -n bash -c '
    ip link set lo up
    "$1/usr/bin/ZtRobotControllerSim" >"$2/default-simulator.out" 2>&1 &
    simulator=$!
    trap "kill $simulator 2>/dev/null; wait $simulator 2>/dev/null" EXIT
    "$1/usr/bin/ZtRobotMovementCli" --ready-ms 10000 status' _ "$root" "$work" >"$work/default-status.out" 2>&1 \
    || { cat "$work/default-simulator.out" "$work/default-status.out"; echo "the installed simulator and command-line program did not meet with their defaults" >&2; exit 1; }
  grep -q "protocol level 2" "$work/default-status.out" \
    || { cat "$work/default-status.out"; echo "status with the installed profile did not reach the simulator" >&2; exit 1; }
  echo "installed defaults meet: ZtRobotControllerSim with no argument, ZtRobotMovementCli status with the installed profile"
else
  echo "not checked that the installed defaults meet: no private network namespace (needs root)"
fi
echo "Debian packages: built, lintian-clean, usable from a temporary root"

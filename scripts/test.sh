#!/usr/bin/env bash
# Sets everything up and runs every test: the formatting check, a normal build (the API
# reference and the manual pages included: any Doxygen warning fails it) with its run paths,
# help, installed-package and Debian-package checks, the Python suite, an AddressSanitizer+UBSan
# build (the Python suite included), a ThreadSanitizer build of the threaded tests, a
# bounded run of every fuzz target, and the Windows cross build with its tests and
# installer under Wine.
# Any failing test or sanitizer report fails the run. Every stage's tests run inside a private
# network namespace with only loopback (scripts/in_private_netns.sh --required): the stage
# stops when one cannot be made or is not loopback only, and fails when anything in it
# tried to reach another address. Each stage prints how long it took.
#   ZTROBOT_FUZZ_SECONDS   seconds per fuzz target (default 30; 0 skips the fuzz runs)
#   ZTROBOT_TEST_STAGES    stages to run (default "format release python asan tsan fuzz windows")
#   ZTROBOT_WINDOWS_QT=0   leaves the operator's window out of the windows stage (it is in
#                          whenever scripts/setup.sh --windows-qt has built Qt for Windows)
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/wine_prefix.sh"
cd "$ZTROBOT_ROOT"

"$ZTROBOT_ROOT/scripts/setup.sh"

stages=${ZTROBOT_TEST_STAGES:-format release python asan tsan fuzz windows}
fuzz_seconds=${ZTROBOT_FUZZ_SECONDS:-30}
started=$(date +%s)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$ZTROBOT_ROOT/cmake/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ZTROBOT_ROOT/cmake/tsan.supp"
ctest_args=(--output-on-failure -j "$ZTROBOT_JOBS" --timeout 600)
# The tests and every program a stage starts against the simulator run through this.
guarded=("$ZTROBOT_ROOT/scripts/in_private_netns.sh" --required)
stage_times=()

for stage in $stages; do
  stage_started=$(date +%s)
  case "$stage" in
    format)
      ztrobot_step "source formatting"
      "$ZTROBOT_ROOT/scripts/check_format.sh"
      ;;
    release)
      dir=$ZTROBOT_BUILD_ROOT/test-release
      ztrobot_step "module boundaries"
      "$ZTROBOT_ROOT/scripts/check_boundaries.sh"
      ztrobot_step "normal build"
      # Configured for the system's folders, as the Debian packages made from it install.
      ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZTROBOT_BUILD_BENCH=ON \
        -DCMAKE_INSTALL_PREFIX=/usr -DZTROBOT_PYTHON_INSTALL_DIR=lib/python3/dist-packages
      ztrobot_build "$dir"
      ztrobot_step "tests (normal build)"
      (cd "$dir" && "${guarded[@]}" ctest "${ctest_args[@]}" -LE python)
      ztrobot_step "exported symbols"
      "$ZTROBOT_ROOT/scripts/check_exports.sh" "$dir/bin"
      ztrobot_step "run paths of every program and library; help and manual pages"
      "$ZTROBOT_ROOT/scripts/check_runpath.sh" "$dir"
      "$ZTROBOT_ROOT/scripts/check_help.sh" "$dir"
      ztrobot_step "installed package used by a consumer project"
      "${guarded[@]}" "$ZTROBOT_ROOT/scripts/check_install.sh" "$dir"
      ztrobot_step "Debian packages: built, lintian, unpacked and used"
      "${guarded[@]}" "$ZTROBOT_ROOT/scripts/check_debian_packages.sh" "$dir"
      ;;
    python)
      dir=$ZTROBOT_BUILD_ROOT/test-release
      ztrobot_step "Python bindings (normal build)"
      ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZTROBOT_BUILD_BENCH=ON
      ztrobot_build "$dir" ztrobot_python_tests
      ztrobot_step "tests (Python, pytest)"
      (cd "$dir" && "${guarded[@]}" ctest "${ctest_args[@]}" -V -L python)
      ;;
    asan)
      dir=$ZTROBOT_BUILD_ROOT/test-asan
      ztrobot_step "AddressSanitizer + UBSan build"
      ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DZTROBOT_SANITIZE=address,undefined \
        -DZTROBOT_BUILD_BENCH=OFF
      ztrobot_build "$dir"
      ztrobot_step "tests (ASan + UBSan, the Python suite with the runtime preloaded)"
      (cd "$dir" && "${guarded[@]}" ctest "${ctest_args[@]}")
      ;;
    tsan)
      dir=$ZTROBOT_BUILD_ROOT/test-tsan
      ztrobot_step "ThreadSanitizer build of the threaded tests"
      ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZTROBOT_SANITIZE=thread \
        -DZTROBOT_BUILD_GUI=OFF -DZTROBOT_BUILD_BENCH=OFF
      mapfile -t threaded < <(cd "$dir" && ctest -N -L threaded | sed -n 's/^ *Test *#[0-9]*: *//p')
      if [ ${#threaded[@]} -gt 0 ]; then
        ztrobot_build "$dir" "${threaded[@]}" ZtRobotLog
        ztrobot_step "tests (TSan)"
        (cd "$dir" && "${guarded[@]}" ctest "${ctest_args[@]}" -L threaded)
      else
        echo "no threaded tests"
      fi
      ;;
    fuzz)
      [ "$fuzz_seconds" -gt 0 ] || { echo "fuzz runs skipped"; continue; }
      dir=$ZTROBOT_BUILD_ROOT/test-fuzz
      ztrobot_step "libFuzzer build (clang, ASan + UBSan)"
      CC=clang CXX=clang++ ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZTROBOT_BUILD_FUZZ=ON -DZTROBOT_SANITIZE=address,undefined \
        -DZTROBOT_BUILD_GUI=OFF -DZTROBOT_BUILD_TESTS=OFF -DZTROBOT_BUILD_BENCH=OFF
      mapfile -t fuzzers < "$dir/fuzz_targets.txt"
      if [ ${#fuzzers[@]} -eq 0 ]; then
        echo "no fuzz targets"
        continue
      fi
      ztrobot_build "$dir" "${fuzzers[@]}"
      for fuzzer in "${fuzzers[@]}"; do
        ztrobot_step "fuzzing $fuzzer for ${fuzz_seconds}s"
        work=$(mktemp -d)
        if [ -d "$ZTROBOT_ROOT/fuzz/corpus/$fuzzer" ]; then
          cp -r "$ZTROBOT_ROOT/fuzz/corpus/$fuzzer/." "$work/"
        fi
        log=$(mktemp)
        status=0
        mkdir -p "$dir/artifacts"
        (cd "$work" && "${guarded[@]}" "$dir/bin/$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 \
          -artifact_prefix="$dir/artifacts/$fuzzer-" \
          -rss_limit_mb=2048 -print_final_stats=1 "$work" >"$log" 2>&1) || status=$?
        tail -n 25 "$log"
        rm -rf "$work" "$log"
        [ "$status" -eq 0 ] || { echo "fuzz target $fuzzer found a fault (exit $status)"; exit 1; }
      done
      ;;
    windows)
      dir=$ZTROBOT_BUILD_ROOT/test-windows
      deps=$ZTROBOT_BUILD_ROOT/windows-deps
      ztrobot_step "Windows dependencies (GoogleTest, libjpeg-turbo, spdlog/fmt headers)"
      "$ZTROBOT_ROOT/scripts/windows_deps.sh" "$deps"
      # The operator's window (and pose files in the command-line program) need Qt for Windows,
      # built once per machine by scripts/setup.sh --windows-qt (scripts/windows_qt.sh): the
      # first build is too long for the test command (see the README). Without it the rest is
      # built and tested, and the stage says the window was left out.
      windows_find_root=$deps
      windows_gui=OFF
      windows_programs=()
      if [ "${ZTROBOT_WINDOWS_QT:-1}" != 0 ] && qt_prefix=$("$ZTROBOT_ROOT/scripts/windows_qt.sh" --cached 2>/dev/null); then
        windows_find_root="$deps;$qt_prefix"
        windows_gui=ON
        windows_programs=(ZtRobotHandControl)
        echo "Qt for Windows: $qt_prefix"
      else
        echo "the operator's window is left out of the Windows build (scripts/setup.sh --windows-qt builds Qt for Windows once per machine)"
      fi
      ztrobot_step "Windows cross build (mingw-w64)"
      ztrobot_configure "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ZTROBOT_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DCMAKE_FIND_ROOT_PATH="$windows_find_root" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$ZTROBOT_ROOT/scripts/wine_exec.sh" \
        -DZTROBOT_BUILD_GUI="$windows_gui" -DZTROBOT_BUILD_BENCH=OFF
      # Test programs by the program each test runs (after the emulator), so tests that run
      # one program twice and a fuzz target's corpus replay name their target.
      mapfile -t windows_tests < <(cd "$dir" && ctest --show-only=json-v1 | python3 -c '
import json, os, sys
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command", [])
    if len(command) > 1:
        print(os.path.splitext(os.path.basename(command[1]))[0])' | sort -u)
      ztrobot_build "$dir" ZtRobotKernel ZtRobotLog ZtRobotMovement ZtRobotControllerSim ZtRobotMovementCli \
        "${windows_programs[@]}" "${windows_tests[@]}"
      ztrobot_step "tests under Wine"
      ztrobot_wine_prefix "$dir/wine-prefix"
      # Cases that cannot apply on Windows say so as skipped tests with their reason. Under
      # Wine a window test's output goes to Windows' debug channel, not to the test's log:
      # Qt Test writes it to a file of its own as well, printed here for each test that failed.
      rm -rf "$dir/Testing/qtest" && mkdir -p "$dir/Testing/qtest"
      if ! (cd "$dir" && ZTROBOT_WINE_SECONDS=600 "${guarded[@]}" ctest "${ctest_args[@]}"); then
        sed -n 's/^[0-9]*://p' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | while read -r failed; do
          if [ -f "$dir/Testing/qtest/$failed.txt" ]; then
            ztrobot_step "Qt Test output of $failed"
            cat "$dir/Testing/qtest/$failed.txt"
          fi
        done
        exit 1
      fi
      ztrobot_step "skipped on Windows, and why"
      awk '/^"[^"]*" start time:/ { program = $1 }
           /: Skipped$/ { getline reason; print program ": " reason }' \
        "$dir/Testing/Temporary/LastTest.log" | grep -v "run by it$" | sort -u || true
      ztrobot_step "exported symbols (Windows DLLs)"
      "$ZTROBOT_ROOT/scripts/check_exports.sh" "$dir/bin"
      ztrobot_step "C interface from Microsoft's compiler: clang-cl, lld-link, ZtRobotMovement.lib, under Wine"
      "${guarded[@]}" "$ZTROBOT_ROOT/scripts/check_msvc_c_consumer.sh" "$dir"
      ztrobot_step "NSIS installer: silent install, status against the simulator, silent uninstall"
      "${guarded[@]}" "$ZTROBOT_ROOT/scripts/check_windows_installer.sh" "$dir"
      wineserver -k || true
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
  stage_times+=("$stage $(( $(date +%s) - stage_started ))s")
  echo "$stage stage: $(( $(date +%s) - stage_started ))s"
done

ztrobot_step "all tests passed in $(( $(date +%s) - started ))s (${stage_times[*]})"

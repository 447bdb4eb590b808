#!/usr/bin/env bash
# Builds Qt 5.15 for the Windows cross build from Debian's own source packages (Debian has no
# mingw build of Qt): qtbase's Core, Gui, Widgets, Network (Gui needs it), Test, the windows
# and offscreen platform plugins, the styles and image-format plugins, and the host tools
# (qmake, moc, rcc, uic). Shared DLLs, as a Windows program ships Qt:
# the installer puts them, the plugins and the compiler's C++ runtime DLLs they link (copied
# into Qt's bin folder here) beside the window. A static Qt would need every plugin and its
# support libraries linked into each program by hand, and one long link per test program.
# The result is kept outside the clone by Debian's version and a second run costs nothing:
#   ${ZTROBOT_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/ztrobot-windows-deps}/qt-<version>
# Prints that folder on its last line. The first build takes a long time (see the README);
# it resumes where it stopped when run again. Logs are kept in <cache>/builds/qt-<version>.
#   windows_qt.sh --cached       builds nothing: prints the folder if it is complete, else fails
set -euo pipefail
# The whole script is read before it runs, so editing it during the long build is safe.
{
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/debian_sources.sh"

cache_root=${ZTROBOT_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ztrobot-windows-deps}
mkdir -p "$cache_root/builds"

# The version comes from Debian's sources; a cache already built for some version is used
# without asking apt (no network) when only one is there.
prefix=
if [ -z "${ZTROBOT_QT_VERSION:-}" ]; then
  built=$(find "$cache_root" -mindepth 2 -maxdepth 2 -name .qtbase-complete 2>/dev/null | sort -V | tail -n 1)
  [ -n "$built" ] && prefix=$(dirname "$built")
fi
if [ "${1:-}" = "--cached" ]; then
  if [ -z "$prefix" ]; then
    echo "no complete Qt for Windows in $cache_root (scripts/windows_qt.sh builds it)" >&2
    exit 1
  fi
  echo "$prefix"
  exit 0
fi
if [ -z "$prefix" ]; then
  debian_sources "$cache_root/builds/apt"
  version=${ZTROBOT_QT_VERSION:-$(debian_source_version qtbase-opensource-src)}
  [ -n "$version" ] || { echo "no qtbase-opensource-src source package in Debian's sources" >&2; exit 1; }
  prefix=$cache_root/qt-$version
fi
version=${prefix##*/qt-}
work=$cache_root/builds/qt-$version
mkdir -p "$work"
jobs=${ZTROBOT_QT_JOBS:-2}

# make's output goes to a log; the folders it enters are the progress lines.
logged_make() {
  local log=$1; shift
  # A build stopped while the compiler wrote leaves an empty object that make takes as up
  # to date (and the link then misses its symbols): such objects are made again.
  find "$work" -name '*.o' -size 0 -delete
  if ! nice -n 10 make "$@" 2>&1 | tee -a "$log" | awk -v work="$work/" '
      /Entering directory/ { dir = $NF; gsub("[\047`]", "", dir)
                             if (index(dir, work) == 1) dir = substr(dir, length(work) + 1)
                             if (dir != last) { print "qt: building " dir; fflush(); last = dir } }'; then
    tail -n 40 "$log" >&2
    echo "qt: the build failed; the whole log is $log" >&2
    return 1
  fi
}

timed() {
  local name=$1 start=$SECONDS; shift
  local before after
  before=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  "$@"
  after=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  printf '%s: %d s wall, %d s CPU on %s (load %s)\n' "$name" $((SECONDS - start)) \
    $(((after - before) / $(getconf CLK_TCK))) "$(nproc) cores" "$(cut -d' ' -f1-3 /proc/loadavg)" |
    tee -a "$work/times.txt"
}

build_qtbase() {
  debian_sources "$cache_root/builds/apt"
  local source runtime
  if [ -f "$work/qtbase-source.path" ] && [ -d "$(cat "$work/qtbase-source.path")" ]; then
    source=$(cat "$work/qtbase-source.path")
  else
    echo "qt: fetching qtbase-opensource-src $version from Debian"
    source=$(debian_source_fetch qtbase-opensource-src "$version" "$work/qtbase-source")
    echo "$source" >"$work/qtbase-source.path"
  fi
  # Debian's source leaves out the Wintab headers (their licence allows no changes), which
  # the windows platform plugin includes for drawing tablets. The plugin is built without
  # that support (pens through Windows Ink still work); Gui keeps its tablet events.
  local plugin=$source/src/plugins/platforms/windows
  if grep -q 'QT_CONFIG(tabletevent)' "$plugin/qwindowscontext.cpp"; then
    sed -i 's|QT_CONFIG(tabletevent)|0 /* no Wintab headers in the source */|' "$plugin/qwindowscontext.cpp"
    sed -i '/^qtConfig(tabletevent) {$/,/^}$/d' "$plugin/windows.pri"
    # The plugin's Makefile named the left-out files: qmake makes it again.
    rm -f "$work/qtbase-build/src/plugins/platforms/windows/Makefile"*
  fi
  # The win32-g++ specification names the compilers by a prefix; the POSIX-threads ones
  # (std::thread, std::mutex), as the project's toolchain file uses, get that prefix here.
  local tools=$work/mingw-tools tool
  mkdir -p "$tools"
  ln -sf "$(command -v x86_64-w64-mingw32-gcc-posix)" "$tools/x86_64-w64-mingw32-gcc"
  ln -sf "$(command -v x86_64-w64-mingw32-g++-posix)" "$tools/x86_64-w64-mingw32-g++"
  for tool in ar ranlib windres strip objcopy nm ld; do
    ln -sf "$(command -v "x86_64-w64-mingw32-$tool")" "$tools/x86_64-w64-mingw32-$tool"
  done
  mkdir -p "$work/qtbase-build"
  if [ ! -f "$work/qtbase-build/Makefile" ]; then
    echo "qt: configuring qtbase (log: $work/qtbase-configure.log)"
    # OpenGL off: the window paints with the raster engine and the windows plugin draws
    # without it. SQL, XML, D-Bus, printing, Concurrent are not used by the window.
    (cd "$work/qtbase-build" && "$source/configure" -opensource -confirm-license -release -shared \
      -platform linux-g++ -xplatform win32-g++ \
      -device-option CROSS_COMPILE="$tools/x86_64-w64-mingw32-" -prefix "$prefix" \
      -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -qt-libjpeg \
      -qt-pcre -qt-freetype -qt-harfbuzz -no-feature-sql -no-feature-xml -no-feature-concurrent \
      -no-feature-printer -no-feature-bearermanagement -no-feature-direct2d -no-feature-vulkan -no-openssl) >"$work/qtbase-configure.log" 2>&1 ||
      { tail -n 40 "$work/qtbase-configure.log" >&2; rm -f "$work/qtbase-build/Makefile"; return 1; }
  fi
  echo "qt: building qtbase with $jobs jobs (log: $work/qtbase-build.log)"
  # What the window and its tests need first (a stopped build is usable for them sooner),
  # then the rest. Network comes first too: qmake stops on the plugins that link it when
  # it is not there yet.
  logged_make "$work/qtbase-build.log" -C "$work/qtbase-build/src" -j "$jobs" \
    sub-testlib sub-widgets sub-platformsupport sub-winmain sub-network
  logged_make "$work/qtbase-build.log" -C "$work/qtbase-build/src" sub-plugins-qmake_all
  logged_make "$work/qtbase-build.log" -C "$work/qtbase-build/src/plugins" -j "$jobs" \
    sub-platforms sub-styles sub-imageformats
  logged_make "$work/qtbase-build.log" -C "$work/qtbase-build" -j "$jobs"
  logged_make "$work/qtbase-build.log" -C "$work/qtbase-build" install
  # The compiler's runtime DLLs Qt's DLLs link (the project's own programs link it statically).
  for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")")" "$prefix/bin/"
  done
  touch "$prefix/.qtbase-complete"
}

if [ ! -f "$prefix/.qtbase-complete" ]; then
  timed "qtbase $version" build_qtbase
fi
[ -f "$work/times.txt" ] && cp "$work/times.txt" "$prefix/build-times.txt"
echo "$prefix"
exit 0
}

#!/usr/bin/env bash
# Builds the libraries the Windows cross build needs and Debian has no mingw build of:
# GoogleTest from Debian's /usr/src/googletest, libjpeg-turbo and SQLite from Debian's own
# source packages (fetched through a private apt configuration; the system's sources stay as
# they are). All are installed as static libraries into one prefix. SQLite's single-file
# source, which takes a while to generate, is kept outside the clone by its Debian version.
#   windows_deps.sh <prefix>     (default: $ZTROBOT_BUILD_ROOT/windows-deps)
#   ZTROBOT_DEPS_CACHE           where generated sources are kept (default
#                                ${XDG_CACHE_HOME:-~/.cache}/ztrobot-windows-deps)
# The compiler, Wine and NSIS themselves come from scripts/setup.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"

prefix=${1:-$ZTROBOT_BUILD_ROOT/windows-deps}
# Absolute: the steps below work in other folders.
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
toolchain=$ZTROBOT_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake
work=$prefix/work
mkdir -p "$prefix" "$work"

cross_configure() {
  local source=$1 build=$2; shift 2
  cmake -S "$source" -B "$build" $(ztrobot_generator_args) -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; return 1; }
}

if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "windows deps: GoogleTest from /usr/src/googletest"
  mkdir -p "$work/googletest"
  cross_configure /usr/src/googletest "$work/googletest" -DBUILD_SHARED_LIBS=OFF -DINSTALL_GTEST=ON \
    -DBUILD_GMOCK=ON
  cmake --build "$work/googletest" -j "$ZTROBOT_JOBS" --target install >/dev/null
fi

source "$(dirname "$0")/debian_sources.sh"

if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  echo "windows deps: libjpeg-turbo from Debian's source package"
  debian_sources "$prefix/apt"
  rm -rf "$work/jpeg-source"
  mkdir -p "$work/jpeg-source"
  (cd "$work/jpeg-source" && apt-get "${apt_options[@]}" -q source libjpeg-turbo >../jpeg-source.log 2>&1) ||
    { cat "$work/jpeg-source.log"; exit 1; }
  jpeg_source=$(find "$work/jpeg-source" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
  [ -n "$jpeg_source" ] || { echo "libjpeg-turbo source not unpacked" >&2; exit 1; }
  mkdir -p "$work/jpeg"
  # SIMD needs nasm for Windows objects; the portable C code is enough for the tests.
  cross_configure "$jpeg_source" "$work/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  cmake --build "$work/jpeg" -j "$ZTROBOT_JOBS" --target install >/dev/null
fi
if [ ! -f "$prefix/lib/cmake/spdlog/spdlogConfig.cmake" ]; then
  echo "windows deps: spdlog and fmt headers (header-only use)"
  mkdir -p "$prefix/include" "$prefix/lib/cmake/spdlog" "$prefix/lib/cmake/fmt"
  rm -rf "$prefix/include/spdlog" "$prefix/include/fmt"
  cp -r /usr/include/spdlog /usr/include/fmt "$prefix/include/"
  # The package names and targets the project asks for, both header-only here.
  cat >"$prefix/lib/cmake/fmt/fmtConfig.cmake" <<'CONFIG'
if(NOT TARGET fmt::fmt-header-only)
  add_library(fmt::fmt-header-only INTERFACE IMPORTED)
  set_target_properties(fmt::fmt-header-only PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY=1"
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
CONFIG
  cat >"$prefix/lib/cmake/spdlog/spdlogConfig.cmake" <<'CONFIG'
include(CMakeFindDependencyMacro)
find_dependency(fmt)
if(NOT TARGET spdlog::spdlog_header_only)
  add_library(spdlog::spdlog_header_only INTERFACE IMPORTED)
  set_target_properties(spdlog::spdlog_header_only PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS "SPDLOG_FMT_EXTERNAL"
    INTERFACE_LINK_LIBRARIES "fmt::fmt-header-only")
endif()
CONFIG
fi
if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
  echo "windows deps: SQLite from Debian's source package"
  debian_sources "$prefix/apt"
  sqlite_version=$(debian_source_version sqlite3)
  [ -n "$sqlite_version" ] || { echo "no sqlite3 source package in Debian's sources" >&2; exit 1; }
  cache=${ZTROBOT_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ztrobot-windows-deps}/sqlite3-$sqlite_version
  if [ ! -f "$cache/sqlite3.c" ] || [ ! -f "$cache/sqlite3.h" ]; then
    rm -rf "$work/sqlite-source"
    mkdir -p "$work/sqlite-source"
    (cd "$work/sqlite-source" && apt-get "${apt_options[@]}" -q source "sqlite3=$sqlite_version" >../sqlite-source.log 2>&1) ||
      { cat "$work/sqlite-source.log"; exit 1; }
    sqlite_source=$(find "$work/sqlite-source" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
    [ -n "$sqlite_source" ] || { echo "SQLite source not unpacked" >&2; exit 1; }
    # The single-file source is the same for every system: generated with the build
    # machine's own compiler and Tcl, then compiled for Windows below.
    mkdir -p "$work/sqlite-amalgamation"
    (cd "$work/sqlite-amalgamation" && "$sqlite_source/configure" >../sqlite-configure.log 2>&1 &&
      make -j "$ZTROBOT_JOBS" sqlite3.c >../sqlite-make.log 2>&1) ||
      { tail -n 30 "$work"/sqlite-*.log; exit 1; }
    mkdir -p "$cache"
    cp "$work/sqlite-amalgamation/sqlite3.c" "$work/sqlite-amalgamation/sqlite3.h" "$cache/"
    rm -rf "$work/sqlite-source" "$work/sqlite-amalgamation"
  fi
  mkdir -p "$work/sqlite" "$prefix/lib" "$prefix/include"
  x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$cache/sqlite3.c" \
    -o "$work/sqlite/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite/sqlite3.o"
  cp "$cache/sqlite3.h" "$prefix/include/"
fi
echo "windows deps: ready in $prefix"

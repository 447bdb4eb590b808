#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
#   setup.sh --windows-qt   then also builds Qt for Windows once for this machine
#                           (scripts/windows_qt.sh: hours the first time, kept outside the
#                           clone), so the test command's windows stage builds and tests the
#                           operator's window; the test command itself never starts that build.
set -euo pipefail

windows_qt() {
  if [ "${1:-}" = "--windows-qt" ]; then
    "$(dirname "$0")/windows_qt.sh"
  fi
}

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qtbase5-dev qtbase5-dev-tools libqt5svg5
  # Qt's own dialogs and buttons in Chinese.
  qttranslations5-l10n
  libspdlog-dev libfmt-dev
  libjpeg62-turbo-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  python3-dev pybind11-dev python3-pybind11 python3-pytest python3-mypy
  # The Python module's optional NumPy support, tested when present.
  python3-numpy
  # pip install of the package into a fresh virtual environment (its test).
  python3-venv python3-pip
  fonts-wqy-microhei
  imagemagick
  # The documentation's pictures of the window under a virtual display (xvfb-run).
  xvfb xauth
  libsqlite3-dev
  # Network faults in the link tests: packets dropped in a private network namespace.
  nftables iproute2
  # The Windows cross build and its tests: the compiler, Wine, the installer builder, and
  # dpkg-source for the libjpeg-turbo source package (scripts/windows_deps.sh).
  g++-mingw-w64-x86-64-posix wine wine64 nsis dpkg-dev
  # The C interface for Microsoft's compiler: its import library (llvm-dlltool) and the
  # check that builds a host with clang-cl and lld-link.
  llvm lld clang-tools-14
  # The Debian packages and their check (dpkg-shlibdeps is in dpkg-dev), the API reference,
  # the manual pages made from the programs' own help (and man to read them).
  lintian fakeroot doxygen help2man man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  windows_qt "$@"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
windows_qt "$@"

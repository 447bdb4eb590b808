#!/usr/bin/env bash
# Builds the NSIS installer of a Windows build and checks what it was made from (the
# project's licence on its licence page, the uninstaller's message naming the folders it
# leaves, in English and Chinese), installs it silently under Wine, runs the
# installed command-line program's "status" against the installed simulator on 127.0.0.1
# with the user's profile the installer made, installs again over it (an edited profile is
# kept), checks the Start-menu entries (an unversioned folder; the window, the command-line
# program in a console, the simulator, the documentation) and the uninstall entry's icon, has
# a program make the profile of a user who has none from the installed template, runs the
# program from folders named in Chinese and Greek and deeper than 260
# characters with a UTF-16 profile, and uninstalls it silently again (the user's profile
# stays). With the operator's window in the build, the installed window connects to the
# simulator and sends a dataset. Needs the Wine prefix of the windows test stage
# (WINEPREFIX set, helper processes started).
#   check_windows_installer.sh <windows build folder>
#   ZTROBOT_WINDOW_PICTURE=FILE   keeps the installed window's picture there
set -euo pipefail
source "$(dirname "$0")/common.sh"
scripts=$ZTROBOT_ROOT/scripts
build=${1:?usage: check_windows_installer.sh <windows build folder>}
: "${WINEPREFIX:?the Wine prefix of the windows stage}"
target_windows='C:\ZtRobot'
target=$WINEPREFIX/drive_c/ZtRobot
wait_seconds=60

(cd "$build" && cpack -G NSIS -C Release >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
installer=$(ls "$build"/ZtRobot-*-win64.exe)
echo "installer: $(basename "$installer") ($(( $(stat -c %s "$installer") / 1024 )) KiB)"

# What the installer was made from (the script makensis compiled, and what it includes).
script=$build/_CPack_Packages/win64/NSIS/project.nsi
[ -f "$script" ] || { echo "no NSIS script at $script" >&2; exit 1; }
texts=$(sed -n 's/^!include "\(.*ZtRobotInstallerTexts.nsh\)"$/\1/p' "$script")
[ -f "$texts" ] || { echo "the installer does not include its texts (ZtRobotInstallerTexts.nsh)" >&2; exit 1; }
# The licence page shows the project's licence (the Debian packages' text), not CPack's
# placeholder.
license=$(sed -n 's/^ *!insertmacro MUI_PAGE_LICENSE "\(.*\)"$/\1/p' "$script")
[ -f "$license" ] || { echo "the installer has no licence page" >&2; exit 1; }
licence_line=$(sed -n '/^License:/{n;s/^ //p;q}' "$ZTROBOT_ROOT/packaging/debian/copyright")
grep -qF "$licence_line" "$license" && ! grep -q "No license provided" "$license" ||
  { cat "$license"; echo "the licence page does not show the project's licence" >&2; exit 1; }
echo "licence page: $(head -n 1 "$license"), \"$(cut -c 1-60 <<<"$licence_line")...\""
# The uninstaller names the folders it leaves, where they are, in both languages; no text
# names a folder the programs do not use.
for language in EN ZH; do
  grep -q "^!define ZTROBOT_UNINSTALL_KEPT_$language .*ZentorRobot\\\\Profile.ini.*ZentorRobot\\\\logs" "$texts" ||
    { echo "the uninstaller's message ($language) does not name the settings and ZentorRobot\\logs" >&2; exit 1; }
done
grep -q 'MessageBox MB_OK|MB_ICONINFORMATION $1' "$script" || { echo "the uninstaller shows no message" >&2; exit 1; }
! grep -q 'ZtRobot\\logs' "$script" "$texts" || { echo "an installer text names ZtRobot\\logs, which no program uses" >&2; exit 1; }
echo "uninstaller's message: $(sed -n 's/^!define ZTROBOT_UNINSTALL_KEPT_EN "\(.*\)"$/\1/p' "$texts" | cut -c 1-100)..."

rm -rf "$target"
timeout 300 wine "$installer" /S "/D=$target_windows"
for file in bin/ZtRobotKernel.dll bin/ZtRobotMovement.dll bin/ZtRobotLog.dll bin/ZtRobotMovementCli.exe \
  bin/ZtRobotControllerSim.exe share/ZtRobot/Profile.ini include/ZtRobotMovement/ZtRobotMovement.h \
  lib/libZtRobotMovement.dll.a lib/cmake/ZtRobotMovement/ZtRobotMovementConfig.cmake; do
  [ -f "$target/$file" ] || { echo "installer did not install $file" >&2; exit 1; }
done
# The C interface for Microsoft's compiler: its header, import library and CMake package.
for file in include/ZtRobotMovement/ZtRobotMovementC.h lib/ZtRobotMovement.lib \
  lib/cmake/ZtRobotMovementC/ZtRobotMovementCConfig.cmake; do
  [ -f "$target/$file" ] || { echo "installer did not install $file" >&2; exit 1; }
done
[ ! -e "$target/bin/Profile.ini" ] || { echo "installer put a Profile.ini beside the programs" >&2; exit 1; }
# The user's profile, which the installed programs read (none is beside them). It must be
# there and loopback before any of them runs.
local_app_data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')")
user_profile=$local_app_data/ZentorRobot/Profile.ini
[ -f "$user_profile" ] || { echo "installer made no $user_profile" >&2; exit 1; }
grep -q '^Server=127.0.0.1' "$user_profile" || { echo "the user's Profile.ini is not loopback" >&2; exit 1; }
echo "installed silently into $target_windows; the user's profile is %LOCALAPPDATA%\\ZentorRobot\\Profile.ini"

# The user's edit; a reinstall over the installation (which removes the old one first) keeps it.
sed -i "s/^Port=.*/Port=18088/" "$user_profile"
timeout 300 wine "$installer" /S "/D=$target_windows"
tr -d '\r' <"$user_profile" | grep -qx "Port=18088" || { echo "a reinstall replaced the user's edited Profile.ini" >&2; exit 1; }
echo "reinstalled: the user's edited profile is kept"

# Start-menu entries in a folder named without the version (an upgrade replaces it), each
# leading to its program or document.
menu=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/ZtRobot' -type d | head -n 1)
[ -n "$menu" ] || { echo "installer made no Start-menu folder \"ZtRobot\"" >&2; exit 1; }
for entry in "ZtRobot Command Line:ZtRobotMovementCli.exe" "ZtRobot Controller Simulator:ZtRobotControllerSim.exe" \
  "ZtRobot Documentation:README.txt" "Uninstall:Uninstall.exe"; do
  link="$menu/${entry%%:*}.lnk"
  [ -f "$link" ] || { echo "installer made no Start-menu entry \"${entry%%:*}\"" >&2; exit 1; }
  link_text=$(strings -a "$link"; strings -a -el "$link")
  grep -qF "${entry#*:}" <<<"$link_text" ||
    { echo "the Start-menu entry \"${entry%%:*}\" does not lead to ${entry#*:}" >&2; exit 1; }
done
echo "Start menu: ${menu#"$WINEPREFIX/drive_c/"}: $(cd "$menu" && ls | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
[ -f "$target/share/doc/ZtRobot/README.txt" ] || { echo "installer did not install the documentation" >&2; exit 1; }
# The installed program's entry in the system's list shows the program's icon: the file it
# names holds the icon's image.
icon=
for root in HKLM HKCU; do
  icon=$(wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZtRobot" /v DisplayIcon 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *DisplayIcon *REG_SZ *//p')
  [ -n "$icon" ] && break
done
[ -n "$icon" ] || { echo "the uninstall entry \"ZtRobot\" has no DisplayIcon" >&2; exit 1; }
python3 - "$(winepath -u "$icon")" "$ZTROBOT_ROOT/gui/windows/ZtRobotHandControl.ico" <<'PY' ||
import struct, sys
program, icon = (open(path, "rb").read() for path in sys.argv[1:3])
count = struct.unpack_from("<H", icon, 4)[0]
images = [struct.unpack_from("<II", icon, 6 + 16 * i + 8) for i in range(count)]
sys.exit(0 if images and all(icon[offset:offset + size] in program for size, offset in images) else 1)
PY
  { echo "the uninstall entry's icon $icon does not hold the program's icon" >&2; exit 1; }
echo "uninstall entry: icon $icon"

# A user with no profile (the installer ran as another account) gets one made from the
# installation's template when a program first starts.
mv "$user_profile" "$user_profile.edited"
first_output=$(cd "$target/bin" && timeout 120 wine ZtRobotMovementCli.exe status 2>&1 | tr -d '\r') || true
[ -f "$user_profile" ] && cmp -s <(tr -d '\r' <"$user_profile") <(tr -d '\r' <"$target/share/ZtRobot/Profile.ini") ||
  { echo "$first_output"; echo "the first start made no profile from the template" >&2; exit 1; }
mv "$user_profile.edited" "$user_profile"
echo "first start without a profile: the user's made from the template ($(head -n 1 "$target/share/ZtRobot/Profile.ini" | cut -c 1-60)...)"

# The installed simulator on an ephemeral loopback port; the installed program's profile
# points at it for this check.
output=$(mktemp)
timeout 600 wine "$target/bin/ZtRobotControllerSim.exe" --port 0 >"$output" 2>/dev/null &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; rm -f "$output"' EXIT
port=""
for _ in $(seq 1 $((wait_seconds * 10))); do
  port=$(head -n 1 "$output" | tr -dc '0-9')
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the installed simulator printed no port" >&2; exit 1; }
sed -i "s/^Port=.*/Port=$port/" "$user_profile"
status_output=$(cd "$target/bin" && timeout 120 wine ZtRobotMovementCli.exe status 2>&1) ||
  { echo "$status_output"; echo "installed ZtRobotMovementCli status failed" >&2; exit 1; }
echo "$status_output"
grep -q "protocol level" <<<"$status_output" || { echo "status printed no controller information" >&2; exit 1; }
grep -q "profile: .*ZentorRobot.Profile.ini" <<<"$status_output" ||
  { echo "the installed program did not read the user's profile" >&2; exit 1; }
# Arguments in any script reach the program as written, whatever the system's ANSI code page
# (its manifest makes that code page UTF-8): the file it is given is named back.
argument_output=$(cd "$target/bin" && LC_ALL=C.UTF-8 timeout 120 wine ZtRobotMovementCli.exe preset send right \
  '抓取-不存在.json' '抓取' 2>&1 | tr -d '\r') || true
grep -qF '抓取-不存在.json' <<<"$argument_output" ||
  { echo "$argument_output"; echo "a file name in Chinese did not reach the program as written" >&2; exit 1; }
echo "a Chinese argument arrives as written: $(head -n 1 <<<"$argument_output")"

# The operator's window, when the build has it (Qt for Windows built): installed with Qt's
# DLLs and plugins and a Start-menu entry. Started as installed, on the offscreen platform in
# its snapshot mode with a dataset to send, it reads the user's profile, reaches the
# simulator, connects the right hand and sends the dataset through its own buttons and
# boxes, and renders itself with the send's result; the installed command-line program then
# reads the preset back from the simulator.
window_installed=
# (Asked of the build's configuration: a build folder that once had the window keeps its file.)
if grep -q '^ZTROBOT_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" && [ -f "$build/bin/ZtRobotHandControl.exe" ]; then
  for file in bin/ZtRobotHandControl.exe bin/Qt5Core.dll bin/Qt5Gui.dll bin/Qt5Widgets.dll bin/libstdc++-6.dll \
    bin/platforms/qwindows.dll bin/platforms/qoffscreen.dll bin/styles/qwindowsvistastyle.dll; do
    [ -f "$target/$file" ] || { echo "installer did not install $file" >&2; exit 1; }
  done
  shortcut=$(find "$WINEPREFIX/drive_c" -name 'ZtRobot Hand Control.lnk' | head -n 1)
  [ -n "$shortcut" ] || { echo "installer made no Start-menu entry for the window" >&2; exit 1; }
  echo "Start-menu entry: ${shortcut#"$WINEPREFIX/drive_c/"}"
  window_work=$(mktemp -d)
  window_picture=$window_work/window.png
  # The window's data folder in this test prefix, with one dataset of two poses.
  window_data=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")/ZentorRobot/razizazi
  mkdir -p "$window_data"
  cat >"$window_data/finger_config.json" <<'JSON'
{"version": "1.0", "dataSets": [{"name": "抓取", "dataSequence": [
  {"thumbBend": 10, "indexBend": 20, "middleBend": 30, "ringBend": 40, "pinkyBend": 50, "thumbSide": 60, "thumbOpen": 70, "delayMs": 300},
  {"thumbBend": 90, "indexBend": 120, "middleBend": 120, "ringBend": 120, "pinkyBend": 120, "thumbSide": 60, "thumbOpen": 45, "delayMs": 1000}]}]}
JSON
  # Qt's offscreen platform on Windows reads its fonts from one folder: this machine's.
  mkdir -p "$window_work/fonts"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/wqy/*.ttc "$window_work/fonts/" 2>/dev/null ||
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$window_work/fonts/"
  (cd "$target/bin" && QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 \
    QT_QPA_FONTDIR="$(winepath -w "$window_work/fonts")" QT_LOGGING_RULES=default.debug=true \
    ZTROBOT_HANDCONTROL_SNAPSHOT="$(winepath -w "$window_picture")" ZTROBOT_HANDCONTROL_SNAPSHOT_SEND="抓取" \
    ZTROBOT_WINE_SECONDS=300 exec "$scripts/wine_exec.sh" ZtRobotHandControl.exe >"$window_work/output.txt" 2>&1) &
  window=$!
  ztrobot_stop_after_picture "$window_work/output.txt" "$window"
  window_output=$(tr -d '\r' <"$window_work/output.txt")
  [ -s "$window_picture" ] || { echo "$window_output"; echo "the installed window rendered nothing" >&2; exit 1; }
  grep -q "ZtRobotHardwareInterface" <<<"$window_output" || { echo "$window_output"; echo "the window did not start the library" >&2; exit 1; }
  grep -q "^demo: sent$" <<<"$window_output" || { echo "$window_output"; echo "the installed window did not send the dataset" >&2; exit 1; }
  grep "^demo: " <<<"$window_output" | sed 's/^/  /'
  preset_output=$(cd "$target/bin" && timeout 120 wine ZtRobotMovementCli.exe preset get right 2>&1 | tr -d '\r') ||
    { echo "$preset_output"; echo "installed ZtRobotMovementCli preset get failed" >&2; exit 1; }
  grep -q "^1: 10.0 20.0 30.0 40.0 50.0 60.0 70.0 delay 300 ms$" <<<"$preset_output" &&
    grep -q "holds 2 poses" <<<"$preset_output" ||
    { echo "$preset_output"; echo "the simulator does not hold the preset the window sent" >&2; exit 1; }
  echo "installed window: connected and sent 2 poses (read back by the command-line program), picture $(identify -format '%wx%h' "$window_picture")"
  [ -z "${ZTROBOT_WINDOW_PICTURE:-}" ] || cp "$window_picture" "$ZTROBOT_WINDOW_PICTURE"
  rm -rf "$window_work" "$(dirname "$window_data")"
  window_installed=1
fi

# The programs in folders named in other scripts and deeper than 260 characters, each with a
# UTF-16 Profile.ini (as Notepad's "Unicode" saves it) for the simulator. Started from a shell
# in that folder: Wine's own process start takes no program that deep (Windows' does).
places=$(mktemp -d "$WINEPREFIX/drive_c/zt-places.XXXXXX")
deep=$places
while [ ${#deep} -lt $(( ${#WINEPREFIX} + 300 )) ]; do deep=$deep/$(printf 'd%.0s' $(seq 1 40)); done
for place in "$places/dir-测试-ε" "$deep/ε"; do
  mkdir -p "$place"
  cp "$target"/bin/*.dll "$target/bin/ZtRobotMovementCli.exe" "$place/"
  printf '[NetWork]\r\nServer=127.0.0.1\r\nPort=%s\r\n' "$port" | iconv -f UTF-8 -t UTF-16 >"$place/Profile.ini"
  place_output=$(cd "$place" && LC_ALL=C.UTF-8 timeout 120 wine ./ZtRobotMovementCli.exe status 2>&1) ||
    { echo "$place_output"; echo "ZtRobotMovementCli status failed in $place" >&2; exit 1; }
  grep -q "protocol level" <<<"$place_output" || { echo "$place_output"; echo "no controller from $place" >&2; exit 1; }
  echo "from ${place#"$WINEPREFIX/"} (${#place} characters): $(grep '^profile:' <<<"$place_output" | tr -d '\r' | tail -c 60)"
done
rm -rf "$places"
kill "$simulator" 2>/dev/null || true
wait "$simulator" 2>/dev/null || true

# The logs the programs wrote during this check are the user's, not the installer's.
rm -rf "$target/bin/logs"
# _?= runs the uninstaller in place, so it has finished when wine returns.
timeout 300 wine "$target/Uninstall.exe" /S "_?=$target_windows"
if [ -e "$target/bin" ] || [ -e "$target/include" ] || [ -e "$target/share" ]; then
  echo "uninstaller left files behind:" >&2
  find "$target" >&2
  exit 1
fi
if [ -n "$window_installed" ] && find "$WINEPREFIX/drive_c" -name 'ZtRobot Hand Control.lnk' | grep -q .; then
  echo "uninstaller left the window's Start-menu entry" >&2
  exit 1
fi
[ ! -e "$menu" ] || { echo "uninstaller left the Start-menu folder:" >&2; ls "$menu" >&2; exit 1; }
[ -f "$user_profile" ] || { echo "the uninstaller removed the user's Profile.ini" >&2; exit 1; }
echo "uninstalled silently; the user's profile stays"
rm -rf "$local_app_data/ZentorRobot"

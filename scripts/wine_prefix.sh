# Sourced: a fresh Wine prefix in the given folder with its helper processes started, so
# the first test does not pay for (or time out on) Wine's set-up.
#   ztrobot_wine_prefix <folder>
ztrobot_wine_prefix() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  # No Mono or Gecko installers: nothing here needs .NET or a browser engine.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  # A server left running by an earlier run of this prefix goes first.
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # Started before anything else uses the prefix (one that is already running refuses -p), and
  # kept running between programs (it ends by itself a while after the last one).
  wineserver -p 60
  timeout 300 wineboot -i >/dev/null 2>&1
}

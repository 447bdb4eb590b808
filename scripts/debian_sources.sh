# Shared by the scripts that build from Debian's own source packages (sourced, not run).
# debian_sources <dir>: a private apt configuration whose only entries are the deb-src twins
# of the system's Debian entries; its lists and cache live under <dir>, the system's sources
# stay as they are. Sets apt_options for apt-get and apt-cache.
apt_options=()
debian_sources() {
  [ ${#apt_options[@]} -eq 0 ] || return 0
  local apt_dir source
  apt_dir=$(realpath -m "$1")
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  for source in /etc/apt/sources.list.d/*.sources; do
    [ -f "$source" ] && sed 's/^Types: *deb *$/Types: deb-src/' "$source" >"$apt_dir/sources.list.d/$(basename "$source")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
  fi
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  apt-get "${apt_options[@]}" -q update >"$apt_dir/update.log" 2>&1 || { cat "$apt_dir/update.log"; return 1; }
}

# debian_source_version <package>: the newest version of a source package in those sources.
debian_source_version() {
  apt-cache "${apt_options[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# debian_source_fetch <package> <version> <dir>: downloads and unpacks the source package
# (Debian's patches applied) into <dir>; prints the unpacked folder.
debian_source_fetch() {
  local package=$1 version=$2 dir=$3 unpacked
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && apt-get "${apt_options[@]}" -q source "$package=$version" >"$dir.log" 2>&1) ||
    { cat "$dir.log" >&2; return 1; }
  unpacked=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$unpacked" ] || { echo "$package source not unpacked in $dir" >&2; return 1; }
  echo "$unpacked"
}

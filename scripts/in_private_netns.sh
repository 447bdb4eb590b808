#!/bin/sh
# Runs a command in a private network namespace of its own: its own loopback (up) and
# nothing else, so it can reach no address but 127.0.0.1 and may drop packets with nftables
# without touching the machine's network.
#   in_private_netns.sh <command...>
#       Without the right to make a namespace (not root), the command runs as it is and
#       skips the cases that need one, saying why (a developer's single test).
#   in_private_netns.sh --required <command...>
#       The test command's guard around a whole stage's tests. A namespace that cannot be
#       made stops it: it never runs unguarded. Before the command, the namespace is read
#       back from the system (nothing is sent): an interface other than loopback, or a route
#       through one, stops it. Every address but loopback's is then made to lead into
#       loopback, where nftables drops whatever is sent to it and notes the address, so
#       an attempt to reach another address (the library's built-in controller address
#       among them) fails the command after it ran, naming the address.
set -eu

guard_table=ztrobot_guard

# The only interface is loopback and every route (any table, IPv4 and IPv6) goes through it.
check_loopback_only() {
  others=$(ip -o link show | awk -F': ' '$2 != "lo" { print $2 }')
  offroutes=$( (ip -4 route show table all; ip -6 route show table all) 2>/dev/null |
    grep -v ' dev lo\( \|$\)' || true)
  if [ -n "$others" ] || [ -n "$offroutes" ]; then
    echo "in_private_netns.sh: the private network namespace is not loopback only; nothing is run" >&2
    [ -z "$others" ] || echo "  interfaces besides lo: $others" >&2
    [ -z "$offroutes" ] || printf '  routes not through lo:\n%s\n' "$offroutes" >&2
    exit 1
  fi
}

# Every other address leads into loopback (never off the machine), where the packets are
# dropped and their destinations kept in two sets.
set_trap() {
  ip -4 route add local 0.0.0.0/0 dev lo
  # (A kernel without IPv6 has no IPv6 address to reach.)
  if [ -e /proc/net/if_inet6 ]; then
    ip -6 route add local ::/0 dev lo
  fi
  nft -f - <<EOF
table inet $guard_table {
  set tried4 { type ipv4_addr; flags dynamic; size 4096; }
  set tried6 { type ipv6_addr; flags dynamic; size 4096; }
  chain out {
    type filter hook output priority 0; policy accept;
    ip daddr != 127.0.0.0/8 add @tried4 { ip daddr } drop
    ip6 daddr != ::1 add @tried6 { ip6 daddr } drop
  }
}
EOF
}

# The addresses something tried to reach, one a line.
tried_addresses() {
  for set in tried4 tried6; do
    nft list set inet "$guard_table" "$set" 2>/dev/null |
      sed -n 's/.*elements = { \(.*\) }.*/\1/p' | tr ',' '\n' | tr -d ' '
  done
}

case "${1:-}" in
  --inside)
    shift
    ip link set lo up
    check_loopback_only
    exec env ZTROBOT_PRIVATE_NETNS=1 "$@"
    ;;
  --inside-guarded)
    shift
    ip link set lo up
    command -v nft >/dev/null || { echo "in_private_netns.sh: nft (nftables) is needed to guard the tests" >&2; exit 1; }
    set_trap
    check_loopback_only
    echo "private network namespace: loopback only; every other address leads into it and is noted"
    status=0
    env ZTROBOT_PRIVATE_NETNS=1 "$@" || status=$?
    tried=$(tried_addresses)
    if [ -n "$tried" ]; then
      echo "in_private_netns.sh: something tried to reach an address other than loopback:" >&2
      echo "$tried" | sed 's/^/  /' >&2
      exit 1
    fi
    exit "$status"
    ;;
  --required)
    shift
    if unshare -n true 2>/dev/null; then
      exec unshare -n "$0" --inside-guarded "$@"
    fi
    echo "in_private_netns.sh: cannot make a private network namespace (unshare -n needs root);" \
      "the tests are not run without one" >&2
    exit 1
    ;;
esac
if unshare -n true 2>/dev/null; then
  exec unshare -n "$0" --inside "$@"
fi
exec "$@"

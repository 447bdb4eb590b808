#!/bin/sh
# Runs a test program in a private network namespace of its own (nothing but its own
# loopback), where it may drop packets with nftables without touching the machine's
# network. Without the right to make one (not root), the program runs as it is and skips
# the cases that need it, saying why.
if unshare -n true 2>/dev/null; then
  exec unshare -n env ZTROBOT_PRIVATE_NETNS=1 "$@"
fi
exec "$@"

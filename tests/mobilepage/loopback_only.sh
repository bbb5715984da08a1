#!/bin/sh
# Runs a command with only loopback for a network: in network and mount namespaces of its own
# (a user namespace, so no root is needed), with loopback up, every other address routed into
# loopback, where nothing answers and an attempt to reach it stays visible in /proc/net, and a
# resolv.conf that names 127.0.0.1, where the command can listen for lookups itself.
# Exits 77 (skip) where such namespaces cannot be made.
set -eu
if [ "${WENDLARK_LOOPBACK_ONLY:-}" != "1" ]; then
  if ! unshare --user --map-root-user --net --mount true 2>/dev/null; then
    echo "SKIP: no user, network and mount namespaces can be made here"
    exit 77
  fi
  export WENDLARK_LOOPBACK_ONLY=1
  exec unshare --user --map-root-user --net --mount "$0" "$@"
fi
ip link set lo up
ip route add default dev lo
ip -6 route add default dev lo 2>/dev/null || true
resolv="$(mktemp)"
echo "nameserver 127.0.0.1" > "$resolv"
mount --bind "$resolv" /etc/resolv.conf
exec "$@"

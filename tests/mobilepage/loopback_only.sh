#!/bin/sh
# Runs a command with only loopback for a network: in network and mount namespaces of its own
# (a user namespace, so no root is needed), with loopback up, every other address routed into
# loopback, where nothing answers and an attempt to reach it stays visible in /proc/net, the
# public resolvers' addresses on loopback, and a resolv.conf that names 127.0.0.1, where the
# command can listen for lookups itself.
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
# Chromium at times connects a datagram socket to a public resolver only to learn its route,
# sending nothing. Here those addresses are local, so anything actually sent to them reaches the
# command's own resolver stand-in and is recorded there.
ip addr add 8.8.8.8/32 dev lo
ip -6 addr add 2001:4860:4860::8888/128 dev lo 2>/dev/null || true
resolv="$(mktemp)"
echo "nameserver 127.0.0.1" > "$resolv"
mount --bind "$resolv" /etc/resolv.conf
exec "$@"

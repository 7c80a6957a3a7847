#!/bin/sh
# Runs a command in its own mount, network and IPC namespaces: loopback up with a
# second address 127.0.0.2 and a private tmpfs over /var/spool/tarvex, so servers
# keep their fixed ports and folders and tests still run side by side.
exec unshare -m -n -i --propagation private sh -c '
  ip link set lo up &&
  ip addr add 127.0.0.2/8 dev lo &&
  mkdir -p /var/spool/tarvex &&
  mount -t tmpfs -o mode=0755 tmpfs /var/spool/tarvex &&
  exec "$@"' isolated "$@"

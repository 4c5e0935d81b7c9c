#!/usr/bin/env bash
# Makes the private network namespace of the end-to-end tests look connected to the browsers, so
# that pages do not take themselves for offline: WebKit wants a default route, Chromium a link
# besides loopback that is up and has an address. The link is one end of a veth pair whose other
# end is in the same namespace, with IPv6 link-local addresses only: nothing can leave the
# namespace through it.
ip link add wisplet0 type veth peer name wisplet1 2>/dev/null || exit 0
ip link set wisplet0 up
ip link set wisplet1 up
ip route add default dev wisplet0 2>/dev/null
# The link-local addresses count once their duplicate-address check is over (about a second).
for _ in $(seq 1 50); do
  if ip -6 addr show dev wisplet0 scope link | grep -q inet6 \
     && [ -z "$(ip -6 addr show tentative)" ]; then
    break
  fi
  sleep 0.1
done
exit 0

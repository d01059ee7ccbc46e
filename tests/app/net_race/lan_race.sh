#!/bin/sh
# lan_race.sh <app_tests> <scratch folder>
# A LAN of two network namespaces of this test's own, joined by a veth pair
# (10.196.0.1 the host's, 10.196.0.2 the remote machine's; nothing else is
# routed): the host's game server bound to every interface, the remote
# machine dialling the host's veth address, each steering its own car
# (TwoDriversOnALan.OneMachine). The namespaces go with their
# processes. Ends with 0 when both machines passed, 77 (skipped) where the
# machine allows no network namespaces.
tests=$1
scratch=$2
if [ "$3" != inside ]; then
  if ! unshare --user --map-root-user --net true 2>/dev/null; then
    echo "lan_race.sh: this machine allows no network namespaces: skipped"
    exit 77
  fi
  rm -rf "$scratch"
  mkdir -p "$scratch/host" "$scratch/remote"
  exec unshare --user --map-root-user --net sh "$0" "$tests" "$scratch" inside
fi

# The host's namespace: the veth pair is made here, its far end moved into
# the remote machine's namespace once that exists.
ip link set lo up || exit 1
ip link add lan0 type veth peer name lan1 || exit 1
export TAVIK_LAN_PORT_FILE="$scratch/port"
filter=--gtest_filter=TwoDriversOnALan.OneMachine
# The remote machine waits until its end of the pair has arrived.
HOME="$scratch/remote" XDG_DATA_HOME="$scratch/remote/xdg" TAVIK_LAN_ROLE=remote TAVIK_LAN_SERVER=10.196.0.1 \
  unshare --net sh -c '
  ip link set lo up
  for i in $(seq 100); do ip link show lan1 >/dev/null 2>&1 && break; sleep 0.1; done
  ip addr add 10.196.0.2/24 dev lan1 && ip link set lan1 up || exit 1
  exec "$0" "$1"' "$tests" $filter >"$scratch/remote/out.txt" 2>&1 &
remote=$!
# Moved only once the remote machine has its own namespace: before, the
# move would leave the end here.
here=$(readlink /proc/$$/ns/net)
for i in $(seq 100); do
  there=$(readlink /proc/$remote/ns/net 2>/dev/null)
  [ -n "$there" ] && [ "$there" != "$here" ] && ip link set lan1 netns $remote && break
  sleep 0.1
done
ip addr add 10.196.0.1/24 dev lan0 && ip link set lan0 up || { kill $remote; exit 1; }
HOME="$scratch/host" XDG_DATA_HOME="$scratch/host/xdg" TAVIK_LAN_ROLE=host "$tests" $filter \
  >"$scratch/host/out.txt" 2>&1
host_status=$?
wait $remote
remote_status=$?
for role in host remote; do
  echo "--- $role"
  cat "$scratch/$role/out.txt"
done
if [ $host_status -ne 0 ] || [ $remote_status -ne 0 ]; then
  echo "lan_race.sh: the host ended with $host_status, the remote machine with $remote_status" >&2
  exit 1
fi
grep -q "^\[  SKIPPED \]" "$scratch/host/out.txt" "$scratch/remote/out.txt" && {
  echo "lan_race.sh: a machine skipped its test" >&2
  exit 1
}
exit 0

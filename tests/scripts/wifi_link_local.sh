#!/usr/bin/env bash
# glint send --wifi / receive --wifi over an IPv6 link-local address with its
# interface ("fe80::10%v0"), inside a network namespace of its own with one
# veth pair, so nothing reaches the machine's real interfaces; and the plain
# refusals of a link-local address without an interface.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
glint=$build/glint-cli/glint
need_programs "$glint"
need_tools unshare ip

if [ -z "${GLINT_LINK_LOCAL_NAMESPACE:-}" ]; then
    unshare -rn true 2> /dev/null || skip "cannot make a network namespace"
    exec unshare -rn env GLINT_LINK_LOCAL_NAMESPACE=1 bash "$0" "$@"
fi

ip link set lo up
ip link add v0 type veth peer name v1
ip link set v0 up
ip link set v1 up
# nodad: usable at once, without waiting for duplicate address detection.
ip -6 addr add fe80::10/64 dev v0 nodad
ip -6 addr add fe80::11/64 dev v1 nodad

make_work
export GLINTPOST_CONFIG_DIR=$work/config
write_settings "$GLINTPOST_CONFIG_DIR" 'Link Desk'
{ printf GPPK; head -c 300000 /dev/urandom; } > "$work/blob"

"$glint" send --wifi --as-is "$work/blob" --listen 'fe80::10%v0' --no-nearby > "$work/send.out" 2> "$work/send.err" &
sender=$!
pids+=("$sender")
wait_for "$work/send.out" '^ticket: ' 300 || { cat "$work/send.err"; exit 1; }
port=$(sed -n 's/^port: //p' "$work/send.out")
pin=$(sed -n 's/^pin: //p' "$work/send.out")
# From the other end of the pair, through its own interface.
"$glint" receive --wifi --peer "[fe80::10%v1]:$port" --pin "$pin" --as-is -o "$work/blob.got" > /dev/null
wait "$sender"
cmp "$work/blob" "$work/blob.got"

expect_failure() {
    local expected=$1; shift
    if "$@" > /dev/null 2> "$work/err"; then echo "succeeded: $*"; exit 1; fi
    grep -qxF "glint: $expected" "$work/err" || { echo "got: $(cat "$work/err")"; exit 1; }
}
expect_failure "send: 'fe80::10' is a link-local address, which is reachable only through one network interface: add its name after '%', as in fe80::10%eth0" \
    "$glint" send --wifi --as-is "$work/blob" --listen fe80::10 --no-nearby
expect_failure "receive: '[fe80::10]:$port' is a link-local address, which is reachable only through one network interface: add its name after '%', as in [fe80::10%eth0]:$port" \
    "$glint" receive --wifi --peer "[fe80::10]:$port" --pin 1234
expect_failure "send: 'fe80::10%nosuch0' names no network interface of this computer after '%' ('ip address' lists them)" \
    "$glint" send --wifi --as-is "$work/blob" --listen 'fe80::10%nosuch0' --no-nearby
echo ok

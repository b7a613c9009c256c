#!/usr/bin/env bash
# A 2 GiB folder over loopback with each side held to 512 MB of address space
# (prlimit; this machine has no systemd to make a cgroup scope), and each
# side's peak resident memory below 300 MB: packs stream through files.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$(cd "$1" && pwd)
glint=$build/glint-cli/glint
need_programs "$glint" /usr/bin/time
need_tools prlimit
base=${TMPDIR:-/tmp}
# Source, the sender's spooled pack, the receiver's spool and the files: 8 GiB.
free_kib=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -gt $((10 * 1024 * 1024)) ] || skip "under 10 GiB free in $base"
make_work "$base"
sender=
# The sender runs under prlimit and time: the program itself is time's child.
at_exit '[ -z "$sender" ] || pkill -P "$sender" 2>/dev/null'
export GLINTPOST_CONFIG_DIR=$work/config TMPDIR=$work
mkdir -p "$GLINTPOST_CONFIG_DIR" "$work/Big" "$work/in"
head -c $((2 * 1024 * 1024 * 1024)) /dev/urandom > "$work/Big/video.bin"
printf 'small\n' > "$work/Big/notes.txt"
limit=$((512 * 1024 * 1024))

prlimit --as=$limit /usr/bin/time -f '%M' -o "$work/send.rss" \
    "$glint" send --wifi "$work/Big" --listen 127.0.0.1 > "$work/send.out" 2> "$work/send.err" &
sender=$!
pids+=("$sender")
wait_for "$work/send.out" '^ticket: ' 600 || true
ticket=$(sed -n 's/^ticket: //p' "$work/send.out")
[ -n "$ticket" ] || { cat "$work/send.err"; exit 1; }
(cd "$work/in" && prlimit --as=$limit /usr/bin/time -f '%M' -o "$work/receive.rss" \
    "$glint" receive --wifi --ticket "$ticket" > "$work/receive.out" 2> "$work/receive.err") \
    || { cat "$work/receive.err"; exit 1; }
wait "$sender"
sender=
cmp "$work/Big/video.bin" "$work/in/Big/video.bin"
cmp "$work/Big/notes.txt" "$work/in/Big/notes.txt"
# Nothing but the received folder in the receiver's folder: no spool, no hidden folder.
[ "$(ls -A "$work/in")" = "Big" ]
send_kib=$(tail -1 "$work/send.rss")
receive_kib=$(tail -1 "$work/receive.rss")
echo "peak resident memory: send ${send_kib} KiB, receive ${receive_kib} KiB"
[ "$send_kib" -lt $((300 * 1024)) ]
[ "$receive_kib" -lt $((300 * 1024)) ]

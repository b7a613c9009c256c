#!/usr/bin/env bash
# glint send --wifi / receive --wifi over 127.0.0.1: a folder by ticket, raw
# bytes by address and PIN, a text, a wrong PIN, and refusals.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
glint=$build/glint-cli/glint
need_programs "$glint"
make_work
export GLINTPOST_CONFIG_DIR=$work/config
mkdir -p "$work/Docs/sub"
write_settings "$GLINTPOST_CONFIG_DIR" 'Test Desk'
printf 'alpha\n' > "$work/Docs/a.txt"
head -c 2500000 /dev/urandom > "$work/Docs/sub/b.bin"

# Starts a send in the background and waits for its ticket line.
start_send() {
    "$glint" send --wifi "$@" --listen 127.0.0.1 --no-nearby > "$work/send.out" 2> "$work/send.err" &
    sender=$!
    pids+=("$sender")
    wait_for "$work/send.out" '^ticket: ' 300 || true
    ticket=$(sed -n 's/^ticket: //p' "$work/send.out")
    port=$(sed -n 's/^port: //p' "$work/send.out")
    pin=$(sed -n 's/^pin: //p' "$work/send.out")
    [ -n "$ticket" ]
}

wait_send() {  # the send must end well; if not, what it said
  wait "$sender" && return 0
  echo "the send ended with status $?:"; cat "$work/send.err"; exit 1
}

# A folder, found by its ticket.
start_send "$work/Docs"
grep -qx 'name: Test Desk' "$work/send.out"
[[ "$ticket" =~ ^GPTK1\|Test\ Desk\|127\.0\.0\.1\|[0-9]+\|[0-9]{4}$ ]]
"$glint" receive --wifi --ticket "$ticket" -o "$work/got" > "$work/receive.out"
wait_send
diff -r "$work/Docs" "$work/got"
grep -q '^sent: ' "$work/send.out"

# Raw bytes by address and PIN; a wrong PIN first does not end the send.
{ printf GPPK; head -c 2999996 /dev/urandom; } > "$work/blob"
start_send --as-is "$work/blob"
wrong=$(printf '%04d' $(( (10#$pin + 1) % 10000 )))
if "$glint" receive --wifi --peer "127.0.0.1:$port" --pin "$wrong" --as-is -o "$work/nothing" 2> "$work/wrong.err"; then
    echo "a wrong PIN was accepted"; exit 1
fi
grep -qx 'glint: wrong PIN' "$work/wrong.err"
[ ! -e "$work/nothing" ]
"$glint" receive --wifi --peer "127.0.0.1:$port" --pin "$pin" --as-is -o "$work/blob.got" > /dev/null
wait_send
cmp "$work/blob" "$work/blob.got"

# A text pack is printed. A saved name the window refuses (a bar would break
# the ticket) gives way to a default name; the settings file is left alone.
write_settings "$GLINTPOST_CONFIG_DIR" 'Desk|9'
cp "$GLINTPOST_CONFIG_DIR/settings.json" "$work/settings.before"
printf 'hello over the air\n' | "$glint" pack --text -o "$work/note.gppk" > /dev/null
start_send --as-is "$work/note.gppk"
grep -qE '^name: Linux-Glint-[0-9A-Z]{3}$' "$work/send.out"
cmp "$work/settings.before" "$GLINTPOST_CONFIG_DIR/settings.json"
"$glint" receive --wifi --ticket "$ticket" > "$work/text.out"
wait_send
grep -qx 'hello over the air' "$work/text.out"

# A small pack of a 200 MiB zero file into a 64 MiB disk: the transfer is
# tiny and succeeds, the room to unpack it is refused before a byte is
# written, the pack is kept whole, and the receiver says that the sender
# believes it delivered. Needs the right to mount.
mkdir -p "$work/small"
if mount -t tmpfs -o size=64m tmpfs "$work/small" 2> /dev/null; then
    at_exit "umount -l '$work/small'"
    truncate -s 200M "$work/zeros.bin"
    "$glint" pack "$work/zeros.bin" -o "$work/zeros.gppk" > /dev/null
    start_send --as-is "$work/zeros.gppk"
    if "$glint" receive --wifi --ticket "$ticket" -o "$work/small/out.bin" > /dev/null 2> "$work/small.err"; then
        echo "a pack too large to unpack was delivered"; exit 1
    fi
    wait_send
    grep -q '^sent: ' "$work/send.out"
    grep -q 'the sender was told the item arrived, but it could not be kept here' "$work/small.err"
    [ ! -e "$work/small/out.bin" ]
    [ "$(df --output=used -B1 "$work/small" | tail -1)" -lt 1048576 ]
fi

# Refusals: a public address, a ticket that is not local, a bad PIN, nothing to reach
# (a port nothing listens on).
closed=$(free_port)
expect_failure() {
    local expected=$1; shift
    if "$@" > /dev/null 2> "$work/err"; then echo "succeeded: $*"; exit 1; fi
    grep -qxF "glint: $expected" "$work/err" || { echo "got: $(cat "$work/err")"; exit 1; }
}
expect_failure '8.8.8.8:0 is not an address of a local network: Wi-Fi transfers stay on the local network' "$glint" send --wifi --as-is "$work/blob" --listen 8.8.8.8
expect_failure 'this is not a usable Wi-Fi ticket: it looks like GPTK1|NAME|ADDRESS|PORT|PIN and names an address of this network' "$glint" receive --wifi --ticket 'GPTK1|x|8.8.8.8|80|1234'
expect_failure 'the PIN is 4 digits' "$glint" receive --wifi --peer "127.0.0.1:$closed" --pin 12a4
expect_failure '1.1.1.1:80 is not an address of a local network: Wi-Fi transfers stay on the local network' "$glint" receive --wifi --peer 1.1.1.1:80 --pin 1234
expect_failure "the sender at 127.0.0.1:$closed is not answering: it stopped, or ended after wrong PINs; ask for a new ticket" "$glint" receive --wifi --peer "127.0.0.1:$closed" --pin 1234
echo ok

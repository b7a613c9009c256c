#!/usr/bin/env bash
# Nearby discovery and Wi-Fi between two hosts of a private network: two
# network namespaces, each with its own Avahi daemon (the mdns-testnet tool).
# Nothing reaches the machine's real interfaces.
#  - avahi-browse and python-zeroconf see `glint send --wifi` with its TXT record;
#  - `glint receive --wifi` without a ticket finds it and asks for the PIN;
#  - our browser sees services published with avahi-publish, keeps entries
#    apart by exact name on removal, and says once when there is no daemon;
#  - the window sends on the network: its ticket code, read from a screenshot
#    by `glint decode`, names the network's address and lets
#    `glint receive --wifi` on the other host fetch the folder.
# Usage: nearby_testnet.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
# The tool's two hosts have fixed names: one run at a time on this machine.
# A run waits here for the one before it (of any checkout). The lock is held
# by flock itself, not by this script's children: processes left in the hosts
# by a killed run do not keep it.
if [ -z "${GLINT_TESTNET_LOCKED:-}" ] && command -v flock >/dev/null; then
  GLINT_TESTNET_LOCKED=1 exec flock -o -E 77 -w 480 /tmp/glint-mdns-testnet.lock bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
build=${1:?build dir}
testnet=${GLINT_MDNS_TESTNET:-/work/shared/tools/mdns-testnet}
glint="$build/glint-cli/glint"
window_program="$build/glint-desktop/glintpost"
need_programs "$glint"
[ -x "$testnet" ] || skip "no test network tool at $testnet"
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
need_tools ip avahi-daemon avahi-browse avahi-publish dbus-daemon flock

# The hosts of a run that was killed are taken down.
owner_file=/tmp/glint-mdns-testnet.owner   # "PID DIR" of the run that brought the hosts up
testnet_in_use() { ip netns list 2>/dev/null | grep -qE '^(gpa|gpb)( |$)'; }
if testnet_in_use && [ -s "$owner_file" ] && ! kill -0 "$(cut -d' ' -f1 "$owner_file")" 2>/dev/null; then
  "$testnet" down "$(cut -d' ' -f2- "$owner_file")" >/dev/null 2>&1
fi
wait_until 600 eval '! testnet_in_use' || skip "the test network is in use"

make_work
export MDNS_TESTNET_DIR="$work/net"
at_exit '"$testnet" down "$MDNS_TESTNET_DIR" >/dev/null 2>&1; rm -f "$owner_file"'
echo "$$ $MDNS_TESTNET_DIR" >"$owner_file"
"$testnet" up "$MDNS_TESTNET_DIR" >"$work/up.log" 2>&1 || skip "cannot create the namespaces: $(tail -1 "$work/up.log")"
# Runs CMD on HOST. In the background use "$testnet" run directly, so that $!
# is the command itself (the tool execs it) and can be stopped by its id.
on() { local host=$1; shift; "$testnet" run "$host" "$@"; }

# A host has its IPv4 address at once and its link-local IPv6 one a moment
# later; from then on Avahi announces both, and one resolution gives either.
# browse INSTANCE ADDRESS: avahi-browse's parsable line of a resolution of
# INSTANCE (as avahi-browse writes it) on gpb that gives ADDRESS, else the
# last resolution seen; resolving again for up to 20 seconds.
browse() {
  local found="" lines line _
  for _ in $(seq 40); do
    lines=$(on gpb avahi-browse -r -t -p _glintpost._tcp 2>/dev/null | grep '^=' | grep -F ";$1;")
    line=$(awk -F';' -v address="$2" '$8 == address' <<<"$lines" | head -1)
    [ -n "$line" ] && { echo "$line"; return; }
    [ -n "$lines" ] && found=$(head -1 <<<"$lines")
    sleep 0.5
  done
  echo "$found"
}
# among ITEM LIST: ITEM when it is one of the comma-separated LIST, else LIST.
among() { tr ',' '\n' <<<"$2" | grep -qxF "$1" && echo "$1" || echo "$2"; }
write_settings "$work/alpha" "Alpha Desk"
write_settings "$work/beta" "Beta"

# --- A send from the command line, seen and fetched from the other host ----------------
{ printf GPPK; head -c 399996 /dev/urandom; } > "$work/blob"   # --as-is takes a pack
GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" send --wifi --as-is "$work/blob" >"$work/send.out" 2>"$work/send.err" &
pids+=($!); sender=$!
wait_for "$work/send.out" '^ticket: ' 300 || { echo "FAIL the send did not start: $(cat "$work/send.err")"; exit 1; }
port=$(sed -n 's/^port: //p' "$work/send.out")
pin=$(sed -n 's/^pin: //p' "$work/send.out")
check "the ticket names the network's address" "192.168.250.1" "$(sed -n 's/^address: //p' "$work/send.out")"

browsed=$(browse 'Alpha\032Desk' 192.168.250.1)
check "avahi-browse resolves the send to the ticket's address" "192.168.250.1;$port" "$(echo "$browsed" | cut -d';' -f8,9)"
check "avahi-browse sees its TXT record" '"mode=offer" "name=Alpha Desk"' "$(echo "$browsed" | cut -d';' -f10)"

if /usr/bin/python3 -c 'import zeroconf' 2>/dev/null; then
  zc=$(on gpb /usr/bin/python3 - <<'PY'
import time
from zeroconf import Zeroconf
# Asked again until the IPv4 address is among the answers: the link-local
# IPv6 one may come alone first.
zc = Zeroconf()
try:
    info = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        info = zc.get_service_info("_glintpost._tcp.local.", "Alpha Desk._glintpost._tcp.local.", timeout=3000) or info
        if info is not None and "192.168.250.1" in info.parsed_addresses():
            break
        time.sleep(0.5)
    if info is None:
        print("not found")
    else:
        props = {k.decode(): (v or b"").decode() for k, v in info.properties.items()}
        print(f"{props.get('name')}|{props.get('mode')}|{','.join(info.parsed_addresses())}|{info.port}")
finally:
    zc.close()
PY
)
  check "python-zeroconf resolves the send with its TXT record" "Alpha Desk|offer|$port" "$(echo "$zc" | cut -d'|' -f1,2,4)"
  check "python-zeroconf resolves the ticket's address" "192.168.250.1" "$(among 192.168.250.1 "$(echo "$zc" | cut -d'|' -f3)")"
else
  echo "skip python-zeroconf is not installed"
fi

printf '%s\n' "$pin" | GLINTPOST_CONFIG_DIR="$work/beta" on gpb "$glint" receive --wifi --wait 30 --as-is -o "$work/got" \
  >"$work/receive.out" 2>"$work/receive.err"
check "receive without a ticket fetches from the nearby send" 0 "$?"
check "it names the send and asks for the PIN" 1 "$(grep -c 'Alpha Desk is sending on this Wi-Fi. PIN:' "$work/receive.err")"
cmp -s "$work/blob" "$work/got"; check "the bytes arrive whole" 0 "$?"
wait_pid "$sender" 300; check "the send ends after the receipt" 0 "$?"

# --- Our browser sees avahi-publish; removal is by exact name ------------------------------
"$testnet" run gpb avahi-publish -s "Desk" _glintpost._tcp 4242 "name=Desk" "mode=offer" >/dev/null 2>&1 &
pids+=($!); desk=$!
"$testnet" run gpb avahi-publish -s "Desktop" _glintpost._tcp 4243 "name=Desktop" "mode=offer" >/dev/null 2>&1 &
pids+=($!); desktop=$!
"$testnet" run gpb avahi-publish -s "Bare" _glintpost._tcp 4244 >/dev/null 2>&1 &
pids+=($!); bare=$!
GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" nearby --for 120 >"$work/nearby.out" 2>"$work/nearby.err" &
pids+=($!); lister=$!
# The list is printed once a second, each ending with "--".
last_block() { awk '/^--$/ {block=current; current=""; next} {current=current $0 "\n"} END {printf "%s", block}' "$work/nearby.out"; }
listed() { [ "$(last_block | sort)" == "$1" ]; }
all_three=$(printf 'Bare\trecv\t192.168.250.2:4244\nDesk\toffer\t192.168.250.2:4242\nDesktop\toffer\t192.168.250.2:4243')
wait_until 300 listed "$all_three"
check "published services are listed" "$all_three" "$(last_block | sort)"
kill "$desk"
# Well within the list's 30 seconds of expiry: the entry goes because Avahi
# says the service went.
without_desk=$(printf 'Bare\trecv\t192.168.250.2:4244\nDesktop\toffer\t192.168.250.2:4243')
wait_until 150 listed "$without_desk"
check "removing Desk keeps Desktop" "$without_desk" "$(last_block | sort)"
kill "$lister" "$desktop" "$bare"

# --- Without a daemon it says so once and the ticket path still works ---------------------
ip netns exec gpa env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" GLINTPOST_CONFIG_DIR="$work/alpha" \
  "$glint" receive --wifi --wait 1 --pin 1234 >/dev/null 2>"$work/nodaemon.err"
check "no daemon: the receive fails" 1 "$?"
check "no daemon: said once" 1 "$(grep -c 'Avahi daemon is not running' "$work/nodaemon.err")"
check "no daemon: nothing nearby" "glint: No nearby send on this Wi-Fi." "$(tail -1 "$work/nodaemon.err")"

# --- The window sends; the other host reads its ticket code and fetches -------------------
# The real window, driven through its named controls (window_controls.sh).
window_checks() {
  for tool in Xvfb import xdotool; do command -v "$tool" >/dev/null || { echo "skip window: no $tool"; return; }; done
  [ -x "$window_program" ] || { echo "skip window: no $window_program"; return; }
  source "$scripts_dir/window_controls.sh"
  source "$scripts_dir/xvfb.sh"
  local shots="$build/nearby-testnet-shots"
  mkdir -p "$shots" "$work/Docs/sub"
  printf 'alpha\n' > "$work/Docs/a.txt"
  head -c 1500000 /dev/urandom > "$work/Docs/sub/b.bin"
  start_xvfb 1280x800x24 || { echo "skip window: Xvfb did not start"; return; }
  write_settings "$work/window" "Window Desk"
  HOME="$work" GLINTPOST_CONFIG_DIR="$work/window" GLINTPOST_TEST_WIDGETS="$work/window.controls" \
    "$testnet" run gpa "$window_program" "$work/Docs" >/dev/null 2>"$work/window.err" &
  pids+=($!); local sending_window=$!
  local id; id=$(find_window "$sending_window" 900) || { why_no_window "$sending_window"; echo "FAIL the sending window did not open ($why): $(cat "$work/window.err")"; failures=$((failures + 1)); return; }
  use_window "$id" "$work/window.controls"
  click_control "Send on this Wi-Fi*"
  wait_for_control "Show codes on this screen instead" 300
  check "the window's Wi-Fi send starts" 0 "$?"
  # The ticket code shows once the send listens: screenshots until one reads.
  local line="" _
  for _ in $(seq 20); do
    sleep 0.5
    import -window root "$shots/send-panel.png"
    "$glint" decode "$shots/send-panel.png" >/dev/null 2>"$work/decode.err"
    line=$(grep -m1 '^Wi-Fi ticket: ' "$work/decode.err") && break
  done
  local name ip tport tpin
  name=$(echo "$line" | sed -E 's/^Wi-Fi ticket: (.*) at [^ ]+ port [0-9]+, PIN [0-9]{4}$/\1/')
  ip=$(echo "$line" | sed -E 's/.* at ([^ ]+) port.*/\1/')
  tport=$(echo "$line" | sed -E 's/.* port ([0-9]+),.*/\1/')
  tpin=$(echo "$line" | sed -E 's/.*PIN ([0-9]{4})$/\1/')
  check "the ticket code on the screen reads back" "Window Desk at 192.168.250.1" "$name at $ip"
  check "the window's send is announced" "192.168.250.1;$tport" "$(browse 'Window\032Desk' 192.168.250.1 | cut -d';' -f8,9)"
  GLINTPOST_CONFIG_DIR="$work/beta" on gpb "$glint" receive --wifi --ticket "GPTK1|$name|$ip|$tport|$tpin" -o "$work/fetched" \
    >/dev/null 2>"$work/fetch.err"
  check "receive with the window's ticket" 0 "$?"
  diff -r "$work/Docs" "$work/fetched" >/dev/null; check "the folder arrives whole" 0 "$?"
  sleep 1
  import -window root "$shots/after-send.png"
  kill "$sending_window"
  wait "$sending_window" 2>/dev/null

  # The receiving side: the window on gpb opens Receive, is offered the send
  # of gpa and takes the PIN typed into its prompt.
  GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" send --wifi "$work/Docs" >"$work/send2.out" 2>/dev/null &
  pids+=($!); local sender2=$!
  wait_for "$work/send2.out" '^ticket: ' 300 || { echo "FAIL the second send did not start"; failures=$((failures + 1)); return; }
  local pin2; pin2=$(sed -n 's/^pin: //p' "$work/send2.out")
  HOME="$work" GLINTPOST_CONFIG_DIR="$work/beta" GLINTPOST_TEST_WIDGETS="$work/window2.controls" \
    "$testnet" run gpb "$window_program" >/dev/null 2>"$work/window2.err" &
  pids+=($!); local receiving_window=$!
  id=$(find_window "$receiving_window" 900) || { why_no_window "$receiving_window"; echo "FAIL the receiving window did not open ($why): $(cat "$work/window2.err")"; failures=$((failures + 1)); return; }
  use_window "$id" "$work/window2.controls"
  click_control "Receive"
  wait_for_control "PIN" 300
  check "the window offers the nearby send" 0 "$?"
  import -window root "$shots/receive-prompt.png"
  type_into "PIN" "$pin2"
  sleep 0.3
  import -window root "$shots/receive-prompt-pin.png"
  click_control "Accept"
  # A send nobody fetches waits on: given a minute here.
  wait_pid "$sender2" 600; check "the window accepts the send it found, with the typed PIN" 0 "$?"
  check "the send's receipt" "sent: " "$(grep -o '^sent: ' "$work/send2.out")"
  sleep 1
  import -window root "$shots/received.png"
  receive_window_stops "$shots"
  echo "screenshots in $shots"
}

# The receiving window (still open on gpb) against CLI sends on gpa, slowed to
# 16 Mbit/s so that a transfer lasts long enough to act in: a wrong PIN, Back
# during a receive, Decline, and a sender that quits mid-transfer.
receive_window_stops() {
  local shots=$1 dev
  dev=$(ip -n gpa -o link show | awk -F': ' '$2 != "lo" {print $2}' | cut -d@ -f1 | head -1)
  ip netns exec gpa tc qdisc add dev "$dev" root tbf rate 16mbit burst 64kb latency 400ms
  head -c 40000000 /dev/urandom > "$work/big.bin"
  click_control "Back"   # Received → Home
  click_control "Receive"

  GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" send --wifi "$work/big.bin" >"$work/send3.out" 2>"$work/send3.err" &
  pids+=($!); local sender3=$!
  wait_for "$work/send3.out" '^ticket: ' 300 || { echo "FAIL the third send did not start"; failures=$((failures + 1)); return; }
  local pin3 wrong; pin3=$(sed -n 's/^pin: //p' "$work/send3.out")
  wrong=$(printf '%04d' $(( (10#$pin3 + 1) % 10000 )))
  wait_for_control "PIN" 300
  press_key BackSpace BackSpace BackSpace BackSpace
  type_into "PIN" "$wrong"
  click_control "Accept"
  wait_for_control "PIN" 100
  sleep 0.5
  import -window root "$shots/wrong-pin.png"
  check "a wrong PIN brings the prompt back" 0 "$(has_control PIN; echo $?)"
  xdotool windowfocus --sync "$window" 2>/dev/null
  click_control "PIN"
  press_key BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 60 "$pin3"
  click_control "Accept"
  sleep 4
  import -window root "$shots/receiving.png"
  click_control "Back"
  wait_pid "$sender3" 300
  check "Back during a receive: the sender hears it" 1 "$(grep -c 'receiver stopped' "$work/send3.err")"
  sleep 1
  import -window root "$shots/after-back.png"
  check "Back during a receive returns to Receive" 0 "$(has_control 'Details'; echo $?)"

  GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" send --wifi "$work/Docs" >"$work/send4.out" 2>/dev/null &
  pids+=($!); local sender4=$!
  wait_for_control "Decline" 300
  click_control "Decline"
  sleep 3
  import -window root "$shots/declined.png"
  check "a declined send is not offered again" 1 "$(has_control Decline; echo $?)"
  kill "$sender4"; wait "$sender4" 2>/dev/null
  wait_for_control_gone "Decline" 300

  GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" send --wifi "$work/big.bin" >"$work/send5.out" 2>/dev/null &
  pids+=($!); local sender5=$!
  wait_for "$work/send5.out" '^ticket: ' 300 || { echo "FAIL the fifth send did not start"; failures=$((failures + 1)); return; }
  local pin5; pin5=$(sed -n 's/^pin: //p' "$work/send5.out")
  wait_for_control "PIN" 300
  xdotool windowfocus --sync "$window" 2>/dev/null
  click_control "PIN"
  press_key BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 60 "$pin5"
  click_control "Accept"
  sleep 4
  kill "$sender5"; wait "$sender5" 2>/dev/null
  wait_for_control "Details" 150
  sleep 1
  import -window root "$shots/sender-quit.png"
  ip netns exec gpa tc qdisc del dev "$dev" root
}
window_checks

finish

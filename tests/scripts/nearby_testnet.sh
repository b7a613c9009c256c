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
build=${1:?build dir}
testnet=${GLINT_MDNS_TESTNET:-/work/shared/tools/mdns-testnet}
glint="$build/glint-cli/glint"
window_program="$build/glint-desktop/glintpost"
skip() { echo "skipped: $*"; exit 77; }
[ -x "$glint" ] || skip "no $glint"
[ -x "$testnet" ] || skip "no test network tool at $testnet"
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip avahi-daemon avahi-browse avahi-publish dbus-daemon; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if ip netns list 2>/dev/null | grep -qE '^(gpa|gpb)( |$)'; then skip "the test network is in use"; fi

work=$(mktemp -d)
export MDNS_TESTNET_DIR="$work/net"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  "$testnet" down "$MDNS_TESTNET_DIR" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
"$testnet" up "$MDNS_TESTNET_DIR" >"$work/up.log" 2>&1 || skip "cannot create the namespaces: $(tail -1 "$work/up.log")"
# Runs CMD on HOST. In the background use "$testnet" run directly, so that $!
# is the command itself (the tool execs it) and can be stopped by its id.
on() { local host=$1; shift; "$testnet" run "$host" "$@"; }

failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
settings() {  # settings DIR DEVICE_NAME
  mkdir -p "$1"
  printf '{\n  "device_name": "%s",\n  "qr_version": 10,\n  "fast_enabled": true,\n  "light_raised_cap": false,\n  "extra_excludes": []\n}\n' \
    "$2" > "$1/settings.json"
}
wait_for() {  # wait_for FILE PATTERN [TENTHS]
  for _ in $(seq "${3:-100}"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
settings "$work/alpha" "Alpha Desk"
settings "$work/beta" "Beta"

# --- A send from the command line, seen and fetched from the other host ----------------
{ printf GPPK; head -c 399996 /dev/urandom; } > "$work/blob"   # --as-is takes a pack
GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" send --wifi --as-is "$work/blob" >"$work/send.out" 2>"$work/send.err" &
pids+=($!); sender=$!
wait_for "$work/send.out" '^ticket: ' || { echo "FAIL the send did not start: $(cat "$work/send.err")"; exit 1; }
port=$(sed -n 's/^port: //p' "$work/send.out")
pin=$(sed -n 's/^pin: //p' "$work/send.out")
check "the ticket names the network's address" "192.168.250.1" "$(sed -n 's/^address: //p' "$work/send.out")"

browsed=""
for _ in $(seq 20); do
  browsed=$(on gpb avahi-browse -r -t -p _glintpost._tcp 2>/dev/null | grep '^=' | grep 'Alpha\\032Desk' | head -1)
  [ -n "$browsed" ] && break
  sleep 0.5
done
check "avahi-browse resolves the send" "192.168.250.1;$port" "$(echo "$browsed" | cut -d';' -f8,9)"
check "avahi-browse sees its TXT record" '"mode=offer" "name=Alpha Desk"' "$(echo "$browsed" | cut -d';' -f10)"

if /usr/bin/python3 -c 'import zeroconf' 2>/dev/null; then
  zc=$(on gpb /usr/bin/python3 - <<'PY'
from zeroconf import Zeroconf
zc = Zeroconf()
try:
    info = zc.get_service_info("_glintpost._tcp.local.", "Alpha Desk._glintpost._tcp.local.", timeout=6000)
    if info is None:
        print("not found")
    else:
        props = {k.decode(): (v or b"").decode() for k, v in info.properties.items()}
        print(f"{props.get('name')}|{props.get('mode')}|{','.join(info.parsed_addresses())}|{info.port}")
finally:
    zc.close()
PY
)
  check "python-zeroconf resolves the send with its TXT record" "Alpha Desk|offer|192.168.250.1|$port" "$zc"
else
  echo "skip python-zeroconf is not installed"
fi

printf '%s\n' "$pin" | GLINTPOST_CONFIG_DIR="$work/beta" on gpb "$glint" receive --wifi --wait 10 --as-is -o "$work/got" \
  >"$work/receive.out" 2>"$work/receive.err"
check "receive without a ticket fetches from the nearby send" 0 "$?"
check "it names the send and asks for the PIN" 1 "$(grep -c 'Alpha Desk is sending on this Wi-Fi. PIN:' "$work/receive.err")"
cmp -s "$work/blob" "$work/got"; check "the bytes arrive whole" 0 "$?"
wait "$sender"; check "the send ends after the receipt" 0 "$?"

# --- Our browser sees avahi-publish; removal is by exact name ------------------------------
"$testnet" run gpb avahi-publish -s "Desk" _glintpost._tcp 4242 "name=Desk" "mode=offer" >/dev/null 2>&1 &
pids+=($!); desk=$!
"$testnet" run gpb avahi-publish -s "Desktop" _glintpost._tcp 4243 "name=Desktop" "mode=offer" >/dev/null 2>&1 &
pids+=($!); desktop=$!
"$testnet" run gpb avahi-publish -s "Bare" _glintpost._tcp 4244 >/dev/null 2>&1 &
pids+=($!); bare=$!
GLINTPOST_CONFIG_DIR="$work/alpha" "$testnet" run gpa "$glint" nearby --for 9 >"$work/nearby.out" 2>"$work/nearby.err" &
pids+=($!); lister=$!
for _ in $(seq 60); do [ "$(grep -c . "$work/nearby.out")" -gt 0 ] && grep -q '^Bare' "$work/nearby.out" && grep -q '^Desktop' "$work/nearby.out" && grep -q '^Desk	' "$work/nearby.out" && break; sleep 0.1; done
last_block() { awk '/^--$/ {block=current; current=""; next} {current=current $0 "\n"} END {printf "%s", block}' "$work/nearby.out"; }
check "published services are listed" \
  "$(printf 'Bare\trecv\t192.168.250.2:4244\nDesk\toffer\t192.168.250.2:4242\nDesktop\toffer\t192.168.250.2:4243')" \
  "$(last_block | sort)"
kill "$desk"
sleep 3
check "removing Desk keeps Desktop" \
  "$(printf 'Bare\trecv\t192.168.250.2:4244\nDesktop\toffer\t192.168.250.2:4243')" "$(last_block | sort)"
wait "$lister"
kill "$desktop" "$bare"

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
  source "$(dirname "$0")/window_controls.sh"
  local shots="$build/nearby-testnet-shots"
  mkdir -p "$shots" "$work/Docs/sub"
  printf 'alpha\n' > "$work/Docs/a.txt"
  head -c 1500000 /dev/urandom > "$work/Docs/sub/b.bin"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for "$work/display" . 100 || { echo "skip window: Xvfb did not start"; return; }
  export DISPLAY=":$(head -1 "$work/display")"
  settings "$work/window" "Window Desk"
  HOME="$work" GLINTPOST_CONFIG_DIR="$work/window" GLINTPOST_TEST_WIDGETS="$work/window.controls" \
    "$testnet" run gpa "$window_program" "$work/Docs" >/dev/null 2>"$work/window.err" &
  pids+=($!); local sending_window=$!
  local id; id=$(find_window "$sending_window") || { echo "FAIL the sending window did not open: $(cat "$work/window.err")"; failures=$((failures + 1)); return; }
  use_window "$id" "$work/window.controls"
  click_control "Send on this Wi-Fi*"
  wait_for_control "Show codes on this screen instead" 300
  check "the window's Wi-Fi send starts" 0 "$?"
  sleep 2
  import -window root "$shots/send-panel.png"
  "$glint" decode "$shots/send-panel.png" >/dev/null 2>"$work/decode.err"
  local line; line=$(grep -m1 '^Wi-Fi ticket: ' "$work/decode.err")
  local name ip tport tpin
  name=$(echo "$line" | sed -E 's/^Wi-Fi ticket: (.*) at [^ ]+ port [0-9]+, PIN [0-9]{4}$/\1/')
  ip=$(echo "$line" | sed -E 's/.* at ([^ ]+) port.*/\1/')
  tport=$(echo "$line" | sed -E 's/.* port ([0-9]+),.*/\1/')
  tpin=$(echo "$line" | sed -E 's/.*PIN ([0-9]{4})$/\1/')
  check "the ticket code on the screen reads back" "Window Desk at 192.168.250.1" "$name at $ip"
  local seen=""
  for _ in $(seq 20); do
    seen=$(on gpb avahi-browse -r -t -p _glintpost._tcp 2>/dev/null | grep '^=' | grep 'Window\\032Desk' | cut -d';' -f8,9 | head -1)
    [ -n "$seen" ] && break; sleep 0.5
  done
  check "the window's send is announced" "192.168.250.1;$tport" "$seen"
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
  wait_for "$work/send2.out" '^ticket: ' || { echo "FAIL the second send did not start"; failures=$((failures + 1)); return; }
  local pin2; pin2=$(sed -n 's/^pin: //p' "$work/send2.out")
  HOME="$work" GLINTPOST_CONFIG_DIR="$work/beta" GLINTPOST_TEST_WIDGETS="$work/window2.controls" \
    "$testnet" run gpb "$window_program" >/dev/null 2>"$work/window2.err" &
  pids+=($!); local receiving_window=$!
  id=$(find_window "$receiving_window") || { echo "FAIL the receiving window did not open: $(cat "$work/window2.err")"; failures=$((failures + 1)); return; }
  use_window "$id" "$work/window2.controls"
  click_control "Receive"
  wait_for_control "PIN" 300
  check "the window offers the nearby send" 0 "$?"
  import -window root "$shots/receive-prompt.png"
  type_into "PIN" "$pin2"
  sleep 0.3
  import -window root "$shots/receive-prompt-pin.png"
  click_control "Accept"
  for _ in $(seq 100); do kill -0 "$sender2" 2>/dev/null || break; sleep 0.1; done
  wait "$sender2"; check "the window accepts the send it found, with the typed PIN" 0 "$?"
  check "the send's receipt" "sent: " "$(grep -o '^sent: ' "$work/send2.out")"
  sleep 1
  import -window root "$shots/received.png"
  echo "screenshots in $shots"
}
window_checks

[ "$failures" -eq 0 ] && echo ok || { echo "$failures failed"; exit 1; }

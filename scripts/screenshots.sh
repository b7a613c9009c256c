#!/usr/bin/env bash
# Takes the README's screenshots from the real window under Xvfb. Two windows
# stand side by side: a sender (`glintpost FILE`) at the right and a receiver at
# the left whose camera is the sender's part of the screen
# (GLINTPOST_CAMERA=screen:...), so Receive, Unlock and Received show a real
# transfer. Pictures: home, send, ready, codes, wifi, receive, unlock,
# received, settings, help.
# With root and the private test network tool (GLINT_MDNS_TESTNET, default
# /work/shared/tools/mdns-testnet) each window runs on its own host with its
# own Avahi daemon and the Wi-Fi page is taken too; without it, that picture
# is skipped.
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR] [DISPLAY]   (default build docs/screenshots :99)
set -uo pipefail
build=${1:-build}
out=${2:-docs/screenshots}
display=${3:-:99}
here=$(cd "$(dirname "$0")" && pwd)
program="$(cd "$build" && pwd)/glint-desktop/glintpost"
[ -x "$program" ] || { echo "no $program: build it first"; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
source "$here/../tests/scripts/window_controls.sh"
mkdir -p "$out"

work=$(mktemp -d)
pids=()
testnet=${GLINT_MDNS_TESTNET:-/work/shared/tools/mdns-testnet}
network=0
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ "$network" -eq 1 ] && "$testnet" down "$work/net" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 2420x780x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY=$display

if [ "$(id -u)" -eq 0 ] && [ -x "$testnet" ] && ! ip netns list 2>/dev/null | grep -qE '^(gpa|gpb)( |$)'; then
  export MDNS_TESTNET_DIR="$work/net"
  "$testnet" up "$work/net" >/dev/null 2>&1 && network=1
fi
[ "$network" -eq 1 ] || echo "no private test network: the Wi-Fi picture is skipped"

# The sender's window stands at the right; the receiver films it.
sender_x=1240

settings_for() {  # settings_for DIR DEVICE_NAME
  mkdir -p "$1"
  printf '{\n  "device_name": "%s"\n}\n' "$2" >"$1/settings.json"
}

start_window() {  # start_window NAME HOST [ENV=VALUE...] -- ARGS...: sets NAME_pid, NAME_window, NAME_controls
  local name=$1 host=$2; shift 2
  local env=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  local run=()
  [ "$network" -eq 1 ] && run=("$testnet" run "$host")
  rm -f "$work/$name.controls"
  "${run[@]}" env HOME="$work/home-$name" GLINTPOST_CONFIG_DIR="$work/config-$name" LANG=en_GB.UTF-8 \
    GLINTPOST_TEST_WIDGETS="$work/$name.controls" "${env[@]}" "$program" "$@" >/dev/null 2>"$work/$name.err" &
  local pid=$!
  pids+=($pid)
  local id; id=$(find_window "$pid") || { echo "the $name window did not open"; cat "$work/$name.err"; exit 1; }
  printf -v "${name}_pid" '%s' "$pid"
  printf -v "${name}_window" '%s' "$id"
  printf -v "${name}_controls" '%s' "$work/$name.controls"
}
stop_window() {  # stop_window PID
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
shot() {  # shot NAME: the current window, as OUT_DIR/NAME.png
  sleep 0.6
  import -window "$window" "$work/shot.png"
  # Few colours in a flat dark theme: a palette keeps the files small.
  convert "$work/shot.png" +dither -colors 128 "PNG8:$out/$1.png"
  echo "$out/$1.png"
}
# The sender with FILE on Ready at the right.
start_sender() {  # start_sender FILE
  start_window sender gpa -- "$1"
  use_window "$sender_window" "$sender_controls"
  wait_for_control "Show codes" || exit 1
  move_window "$sender_x" 0 || exit 1
}
receiver() { use_window "$receiver_window" "$receiver_controls"; }

# --- What is sent --------------------------------------------------------------------
mkdir -p "$work/files" "$work/home-receiver" "$work/home-sender"
# Not compressible, so that receiving it takes long enough to be seen.
head -c 48000 /dev/urandom >"$work/files/Project plan.pdf"
head -c 12000 /dev/urandom >"$work/files/Contract draft.pdf"
mkdir -p "$work/files/Holiday photos"
for name in beach harbour market sunset; do
  convert -size 1600x1067 plasma:fractal -quality 90 "$work/files/Holiday photos/$name.jpg" 2>/dev/null
done
settings_for "$work/config-receiver" "Kitchen laptop"
settings_for "$work/config-sender" "Studio desktop"

# --- The receiver: Send's first page ------------------------------------------------------
start_window receiver gpb "GLINTPOST_CAMERA=screen:$sender_x,0,1180,760" --
receiver
wait_for_control "Receive" || exit 1
move_window 0 0 || exit 1
click_control "Send"; shot send
click_control "Back"

# --- Codes: Ready, the codes, and the receiver filming them ----------------------------------
start_sender "$work/files/Project plan.pdf"
shot ready
click_control "Show codes"
wait_for_control_gone "Show codes"
sleep 2; shot codes
receiver
click_control "Receive"
sleep 4; shot receive
wait_for_control "Open" 1200 || exit 1
sleep 2; shot received
stop_window "$sender_pid"

# --- A locked file: the Unlock page ----------------------------------------------------------
start_sender "$work/files/Contract draft.pdf"
click_control "Protect with a password"
type_into "Password" "blue harbour 42"
click_control "Show codes"
wait_for_control_gone "Show codes" 600
receiver
click_control "Back"
click_control "Receive"
wait_for_control "Password" 1200 || exit 1
type_into "Password" "blue harbour 42"
shot unlock
press_key Return
wait_for_control "Open" 600 || exit 1
stop_window "$sender_pid"

# --- Wi-Fi: the send panel with its PIN and ticket code -------------------------------------
if [ "$network" -eq 1 ]; then
  start_sender "$work/files/Holiday photos"
  click_control "Send on this Wi-Fi*"
  wait_for_control "Show codes on this screen instead" 300 && { sleep 1; shot wifi; }
  stop_window "$sender_pid"
fi

# --- The receiver's Home with Recent, Settings and Help ---------------------------------------
receiver
click_control "Back"
wait_for_control "Receive"
sleep 2; shot home
click_control "Settings"; shot settings
click_control "Help"
click_control "Which way to send"
shot help

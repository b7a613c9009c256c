#!/usr/bin/env bash
# Two real windows under one Xvfb, side by side. The sender is `glintpost FILE`:
# Ready, then "Show codes". The receiver runs with
# GLINTPOST_CAMERA=screen:... set to the sender's window, so its camera films
# the sender's codes: Receive, then Received, and the kept copy is the file.
# Then the same with a password: the sender locks the file first, the receiver
# stops on the Unlock page, refuses a wrong password and opens with the right
# one. Screenshots go to BUILD_DIR/desktop-receive-shots.
# Usage: desktop_receive.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build dir}
program="$build/glint-desktop/glintpost"
need_programs "$program"
need_tools Xvfb xdotool import convert
source "$scripts_dir/window_controls.sh"
source "$scripts_dir/xvfb.sh"

make_work
shots="$build/desktop-receive-shots"
rm -rf "$shots"
mkdir -p "$shots"

# Room for two 1180 × 760 windows side by side.
start_xvfb 2420x780x24 || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

# The sender's window stands here; the receiver's screen source covers it.
sender_x=1240
sender_region="$sender_x,0,1180,760"

start_window() {  # start_window NAME [ENV=VALUE...] -- ARGS...: sets NAME_pid, NAME_window, NAME_controls
  local name=$1; shift
  local env=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  mkdir -p "$work/$name/home"
  env HOME="$work/$name/home" GLINTPOST_CONFIG_DIR="$work/$name/config" GLINTPOST_TEST_WIDGETS="$work/$name/controls" \
    "${env[@]}" "$program" "$@" >"$work/$name/out" 2>"$work/$name/err" &
  local pid=$!
  pids+=($pid)
  local id; id=$(find_window "$pid") || { why_no_window "$pid"; echo "FAIL the $name window did not appear ($why)"; cat "$work/$name/err"; exit 1; }
  printf -v "${name}_pid" '%s' "$pid"
  printf -v "${name}_window" '%s' "$id"
  printf -v "${name}_controls" '%s' "$work/$name/controls"
}
shot() { timeout 20 import -window "$window" "$shots/$1.png" 2>/dev/null; }
pixel() {  # pixel NAME X Y: "r,g,b"
  convert "$shots/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}
kept_copy() {  # kept_copy NAME: the receiver's kept copy of the file NAME
  find "$work/receiver/config" -name "$1" -type f 2>/dev/null | head -1
}

# The sender: `glintpost FILE` at the right, then "Show codes" (after setting a
# password when one is given).
show_codes() {  # show_codes FILE [PASSWORD]
  start_window sender -- "$1"
  use_window "$sender_window" "$sender_controls"
  wait_for_control "Show codes" || exit 1
  move_window "$sender_x" 0 || exit 1
  if [ -n "${2:-}" ]; then
    click_control "Protect with a password"
    type_into "Password" "$2"
  fi
  click_control "Show codes"
  wait_for_control_gone "Show codes" 600
  local name="sender-codes${2:+-locked}" _
  for _ in $(seq 40); do
    sleep 0.5
    shot "$name"
    [ "$(pixel "$name" 600 400)" == "255,255,255" ] && break
  done
  check "the sender shows its codes" "255,255,255" "$(pixel "$name" 600 400)"
}

# --- The receiving window --------------------------------------------------------------
start_window receiver GLINTPOST_CAMERA="screen:$sender_region" --
use_window "$receiver_window" "$receiver_controls"
wait_for_control "Receive" || exit 1
move_window 0 0 || exit 1

# --- A file ---------------------------------------------------------------------------
head -c 30000 /dev/urandom >"$work/field-recording.bin"
show_codes "$work/field-recording.bin"
use_window "$receiver_window" "$receiver_controls"
click_control "Receive"
# The first camera picture can take a while on a loaded machine.
for _ in $(seq 60); do
  sleep 0.5
  shot receive
  [ "$(pixel receive 600 300)" != "11,15,20" ] && break
done
check "the Receive page shows the camera picture" 1 "$([ "$(pixel receive 600 300)" != "11,15,20" ] && echo 1)"
wait_for_control "Open" 2400  # four minutes: two busy windows under a software renderer on a loaded machine
check "the file arrives: Received" 0 $?
for _ in $(seq 100); do [ -n "$(kept_copy field-recording.bin)" ] && break; sleep 0.1; done
sleep 1
shot received
kept=$(kept_copy field-recording.bin)
cmp -s "${kept:-/dev/null}" "$work/field-recording.bin"
check "the kept copy is the sent file" 0 $?
stop_pid "$sender_pid"

# --- A locked file, through the Unlock page ----------------------------------------------
head -c 20000 /dev/urandom >"$work/contract.bin"
show_codes "$work/contract.bin" "secret-pw"
use_window "$receiver_window" "$receiver_controls"
click_control "Back"
click_control "Receive"
wait_for_control "Password" 900
check "the locked file stops on Unlock" 0 $?
sleep 1
shot unlock
read -r ux uy uw uh < <(control_box "Unlock")
check "Unlock is disabled while the field is empty" "70,72,76" "$(pixel unlock $((ux + 6)) $((uy + uh / 2)))"
type_into "Password" "wrong-pw"
press_key Return
wait_for_control "Unlocking…" 50
wait_for_control "Unlock" 600   # the key derivation takes seconds
sleep 0.5
shot unlock-wrong
check "a wrong password keeps the Unlock page" 0 "$(has_control Password; echo $?)"
click_control "Password"
press_key ctrl+a BackSpace
xdotool type --delay 60 "secret-pw"
press_key Return
wait_for_control "Open" 600
check "the right password opens the item" 0 $?
for _ in $(seq 100); do [ -n "$(kept_copy contract.bin)" ] && break; sleep 0.1; done
sleep 1
shot unlocked-received
kept=$(kept_copy contract.bin)
cmp -s "${kept:-/dev/null}" "$work/contract.bin"
check "the kept copy is the locked file" 0 $?

check "the receiving window is still running" 0 "$(kill -0 "$receiver_pid" 2>/dev/null; echo $?)"
check "the sending window is still running" 0 "$(kill -0 "$sender_pid" 2>/dev/null; echo $?)"
echo "screenshots in $shots"
[ "$failures" -eq 0 ] || { echo "receiver's standard error:"; tail -5 "$work/receiver/err"; exit 1; }

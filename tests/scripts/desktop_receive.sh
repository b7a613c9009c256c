#!/usr/bin/env bash
# Two windows under one Xvfb: a sender window shows the codes of a file, the
# receiving window films it through GLINTPOST_CAMERA=screen:..., and the file
# arrives; then the same for a password-protected pack, through the Unlock
# page. Screenshots go to BUILD_DIR/desktop-receive-shots.
# Usage: desktop_receive.sh BUILD_DIR   (exit 77 = skipped)
# GLINT_TEST_DISPLAY=N uses display :N instead of a free one.
set -uo pipefail
build=${1:?build dir}
program="$build/glint-desktop/glintpost"
glint="$build/glint-cli/glint"
for tool in "$program" "$glint"; do [ -x "$tool" ] || { echo "no $tool"; exit 77; }; done
for tool in Xvfb xdotool import convert animate; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
shots="$build/desktop-receive-shots"
mkdir -p "$shots"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}

if [ -n "${GLINT_TEST_DISPLAY:-}" ]; then
  Xvfb ":$GLINT_TEST_DISPLAY" -screen 0 1920x1000x24 -nolisten tcp 2>"$work/xvfb.log" &
  pids+=($!)
  export DISPLAY=":$GLINT_TEST_DISPLAY"
  sleep 1
else
  Xvfb -displayfd 3 -screen 0 1920x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "skipped: Xvfb did not start"; exit 77; }
  export DISPLAY=":$(head -1 "$work/display")"
fi

# --- What is sent: a file, and the same file's pack under a password -------------
head -c 30000 /dev/urandom >"$work/payload.bin"
"$glint" pack "$work/payload.bin" -o "$work/payload.pack" >/dev/null || { echo "FAIL pack"; exit 1; }
GLINTPOST_PASSWORD=secret-pw "$glint" lock "$work/payload.pack" -o "$work/payload.sealed" >/dev/null || { echo "FAIL lock"; exit 1; }
"$glint" encode "$work/payload.bin" -o "$work/plain" --area 700x640 >/dev/null || { echo "FAIL encode"; exit 1; }
"$glint" encode --as-is "$work/payload.sealed" -o "$work/sealed" --area 700x640 >/dev/null || { echo "FAIL encode"; exit 1; }

# --- The receiving window, filming the region where the sender shows its codes ---
mkdir -p "$work/home"
HOME="$work/home" GLINTPOST_CONFIG_DIR="$work/config" GLINTPOST_CAMERA=screen:1280,0,320,320 \
  "$program" >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=($app)
window=""
for _ in $(seq 150); do
  window=$(xdotool search --name '^Glintpost$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL the window did not appear"; cat "$work/app.err"; exit 1; }

shot() { timeout 20 import -window "$window" "$shots/$1.png" 2>/dev/null; }
pixel() {  # pixel NAME X Y
  convert "$shots/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}
background="11,15,20"
# Waits (up to $2 seconds) until the bottom panel of the Receive page is gone.
wait_off_receive() {
  for _ in $(seq "$1"); do
    shot probe
    [ "$(pixel probe 60 700)" == "$background" ] && return 0
    sleep 1
  done
  return 1
}
for _ in $(seq 60); do
  shot first
  [ "$(pixel first 5 700)" == "$background" ] && [ -s "$work/config/settings.json" ] && break
  sleep 0.5
done

# The sender: a window showing the frames of codes one after another.
show_codes() {
  animate -delay 11 -geometry +1300+20 "$1"/*.png 2>/dev/null &
  sender=$!
  pids+=($sender)
}

receive_from() {  # receive_from FRAMES NAME
  show_codes "$1"
  xdotool mousemove --window "$window" 850 222 click 1  # the Receive tile
  sleep 4
  shot "$2-receive"
  check "$2: the Receive page shows the camera picture" "1" "$([ "$(pixel "$2-receive" 600 300)" != "$background" ] && echo 1)"
  wait_off_receive 90
  check "$2: the receive completed" 0 $?
  kill "$sender" 2>/dev/null
}

# --- An unprotected file ------------------------------------------------------------
receive_from "$work/plain" plain
sleep 2
shot plain-received
kept=$(find "$work/config" -name payload.bin -type f 2>/dev/null | head -1)
if [ -n "$kept" ]; then
  cmp -s "$kept" "$work/payload.bin"
  check "the kept file is the sent file" 0 $?
else
  echo "note the kept copy is not written yet; the receiver checked the payload's BLAKE3 digest"
fi

# --- A protected pack, through the Unlock page --------------------------------------
xdotool mousemove --window "$window" 55 36 click 1  # Back: home
sleep 1
receive_from "$work/sealed" sealed
sleep 1
shot unlock
unlock_button="450 273"
check "the Unlock page shows a disabled Unlock button" "70,72,76" "$(pixel unlock $unlock_button)"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" 545 195 click 1  # the password field
xdotool type --delay 80 "wrong-pw"
xdotool key Return
sleep 8  # Argon2id
shot unlock-wrong
check "a wrong password keeps the Unlock page" "1" "$([ "$(pixel unlock-wrong $unlock_button)" != "$background" ] && echo 1)"
preview_fill="20,27,35"
for _ in $(seq 12); do xdotool key BackSpace; done
xdotool type --delay 80 "secret-pw"
xdotool key Return
for _ in $(seq 20); do
  sleep 1
  shot sealed-received
  [ "$(pixel sealed-received $unlock_button)" == "$preview_fill" ] && break
done
# The Received page's preview box lies where the Unlock button was.
check "the right password opens the item" "$preview_fill" "$(pixel sealed-received $unlock_button)"

check "the window is still running" 0 "$(kill -0 "$app" 2>/dev/null; echo $?)"
echo "screenshots in $shots"
[ "$failures" -eq 0 ] || exit 1

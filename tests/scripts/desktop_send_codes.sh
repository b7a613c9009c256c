#!/usr/bin/env bash
# Sending from the real window under Xvfb: glintpost FILE opens Ready,
# "Show codes" puts the codes on screen, and screenshots of the window read
# back with `glint decode` give the file's bytes. Screenshots of Pick,
# TextEntry, Ready and Codes stay in the build folder.
# Usage: desktop_send_codes.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build dir}
program="$build/glint-desktop/glintpost"
glint="$build/glint-cli/glint"
need_programs "$program" "$glint"
need_tools Xvfb xdotool import convert
source "$scripts_dir/window_controls.sh"
source "$scripts_dir/xvfb.sh"

make_work
shots="$build/desktop-send-shots"
rm -rf "$shots"
mkdir -p "$shots/frames"

start_xvfb 1400x900x24 || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

# A file of a few frames' worth of codes at the reliable speed.
head -c 3000 /dev/urandom >"$work/payload.bin"
mkdir -p "$work/home"

start_app() {  # start_app ARGS...: runs the window, sets $app and $window (and $controls, its named controls)
  rm -f "$work/controls"
  HOME="$work/home" GLINTPOST_CONFIG_DIR="$work/config" GLINTPOST_TEST_WIDGETS="$work/controls" "$program" "$@" \
    >"$work/app.out" 2>"$work/app.err" &
  app=$!
  pids+=($app)
  window=$(find_window "$app" 600) || window=""
  use_window "$window" "$work/controls"
}
stop_app() { stop_pid "$app"; }
shot() { [ -n "$window" ] && timeout 20 import -window "$window" "$shots/$1.png" 2>/dev/null; }
pixel() {
  convert "$shots/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 1
  xdotool mousemove --window "$window" 1170 750
  sleep 0.5
}
find_colour() {  # find_colour NAME RGB TOP: "x y" of the first pixel of that colour at or below TOP, by rows
  convert "$shots/$1.png" txt:- | awk -v c="srgb($2)" -v top="$3" '
    { split($1, p, /[,:]/) }
    p[2] >= top && index($0, c) { print p[1], p[2]; exit }'
}

# --- Ready with the file, then the codes ----------------------------------------
start_app "$work/payload.bin"
[ -n "$window" ] || { echo "FAIL the window did not appear"; cat "$work/app.err"; exit 1; }
accent="200,245,66"
for _ in $(seq 60); do
  shot ready
  [ -n "$(find_colour ready 200,245,66 250)" ] && break
  sleep 0.5
done
# The first accent below the speed chooser is the "Show codes" button.
button=$(find_colour ready 200,245,66 250)
check "ready: an accent button is shown" yes "$([ -n "$button" ] && echo yes || echo no)"
set -- $button
click $(( $1 + 40 )) $(( $2 + 20 ))   # "Show codes"
white=0
for _ in $(seq 40); do
  shot codes
  [ "$(pixel codes 600 400)" == "255,255,255" ] && { white=1; break; }
  sleep 0.5
done
check "codes: the white panel" 1 "$white"
sleep 2
# Screenshots in rounds of 40 until they hold the whole payload. The code
# that says how many packets are needed is shown one frame in eight, and a
# loaded machine can take screenshots in step with the frames so that one
# round misses it.
for round in 1 2 3; do
  for i in $(seq -w 1 40); do
    timeout 20 import -window "$window" "$shots/frames/frame-$round-$i.png" 2>/dev/null
    sleep 0.25
  done
  rm -f "$work/received.pack"
  "$glint" decode "$shots/frames" --as-is -o "$work/received.pack" >"$work/decode.out" 2>"$work/decode.err"
  decoded=$?
  [ "$decoded" -eq 0 ] && break
done
shot codes
check "decode: payload complete" 0 "$decoded"
"$glint" unpack "$work/received.pack" "$work/unpacked" >/dev/null 2>"$work/unpack.err"
received=$(find "$work/unpacked" -type f | head -1)
check "decode: the file's bytes" "$(sha256sum <"$work/payload.bin")" "$(sha256sum <"${received:-/dev/null}")"
[ "$failures" -eq 0 ] || { cat "$work/decode.err" "$work/unpack.err" | tail -5; }
kill -0 "$app" 2>/dev/null
check "program still running" 0 "$?"
stop_app

# --- Pick and TextEntry -------------------------------------------------------------
# Screenshots once the page has drawn its controls.
start_app
wait_until 300 test -s "$controls"
sleep 0.5
shot home
click 300 190
shot pick
click 900 250
shot text-entry
stop_app

# --- Ready with text ------------------------------------------------------------------
printf 'Meeting notes\n\nBring the printed page. https://example.org is fine.\n' >"$work/notes.txt"
start_app "$work/notes.txt"
wait_for_control "Print on paper"
sleep 0.5
shot ready-text
click_control "Print on paper"
paper_pages() { find "$work" -name 'Glintpost paper - notes.txt.pdf' 2>/dev/null | wc -l; }
wait_until 300 eval '[ "$(paper_pages)" -gt 0 ]'
shot ready-paper
check "paper: a page in Downloads" 1 "$(paper_pages)"
stop_app

# --- Ready with a picture (photo offer) ---------------------------------------------
convert -size 2400x1600 plasma:fractal -quality 95 "$work/holiday.jpg" 2>/dev/null
start_app "$work/holiday.jpg"
wait_for_control "Show codes"
sleep 1
shot ready-photo
stop_app

echo "screenshots in $shots"
[ -s "$work/app.err" ] && { echo "standard error:"; cat "$work/app.err"; }
finish

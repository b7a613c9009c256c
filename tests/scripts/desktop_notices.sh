#!/usr/bin/env bash
# The window says what happened where it used to stay silent, under Xvfb:
# no file chooser, no program to open a file; Ready with several files (the
# first picture, taking one out, a narrow window) and a paper page in a
# Downloads folder that did not exist; a codes receive left part way and
# picked up again; a receive that pushes an unsaved kept copy out, and the
# Home row of the copy once it is gone. Screenshots stay in the build folder.
# Usage: desktop_notices.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build dir}
program="$build/glint-desktop/glintpost"
glint="$build/glint-cli/glint"
need_programs "$program" "$glint"
need_tools Xvfb xdotool import convert truncate
source "$scripts_dir/window_controls.sh"
source "$scripts_dir/xvfb.sh"

make_work
shots="$build/desktop-notices-shots"
rm -rf "$shots"
mkdir -p "$shots"
start_xvfb 1400x900x24 || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

# No session bus (no portal), and a PATH without zenity, kdialog or xdg-open:
# nothing here can show a file chooser or open a file.
bare_path="$work/bin"
mkdir -p "$bare_path"
mkdir -p "$work/home"

start_app() {  # start_app [VAR=VALUE...] -- ARGS...: runs the window, sets $app and $window
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do vars+=("$1"); shift; done
  [ "${1:-}" == "--" ] && shift
  rm -f "$work/controls"
  env -u DBUS_SESSION_BUS_ADDRESS PATH="$bare_path" HOME="$work/home" GLINTPOST_CONFIG_DIR="$work/config" \
    GLINTPOST_TEST_WIDGETS="$work/controls" "${vars[@]}" "$program" "$@" >"$work/app.out" 2>"$work/app.err" &
  app=$!
  pids+=($app)
  use_window "$(find_window "$app" 900)" "$work/controls"
  [ -n "$window" ] || { echo "FAIL the window did not appear"; cat "$work/app.err"; exit 1; }
}
stop_app() { stop_pid "$app"; }
shot() { timeout 20 import -window "$window" "$shots/$1.png" 2>/dev/null; }

# --- Pick without a file chooser ----------------------------------------------------
start_app --
click_control "Send"
click_control "Files"
sleep 1
shot pick-no-chooser
stop_app

# --- Ready with several files, one a picture ------------------------------------------
convert -size 320x200 plasma:fractal "$work/view.jpg" 2>/dev/null
printf 'first notes\n' >"$work/a.txt"
head -c 5000 /dev/urandom >"$work/wrong.bin"
start_app -- "$work/a.txt" "$work/view.jpg" "$work/wrong.bin"
wait_for_control "Remove wrong.bin"
sleep 0.5
shot ready-several
click_control "Remove wrong.bin"
wait_for_control "Show codes"
wait_until 100 eval '! has_control "Remove wrong.bin"'
check "ready: the file taken out is gone" no "$(has_control 'Remove wrong.bin' && echo yes || echo no)"
sleep 0.5
shot ready-removed
xdotool windowsize "$window" 720 520
sleep 1.5
shot ready-narrow
stop_app

# --- A paper page with no Downloads folder yet ------------------------------------------
printf 'A key for paper\n' >"$work/key.txt"
start_app -- "$work/key.txt"
click_control "Make a paper page (PDF)"
wait_until 300 eval '[ -n "$(ls "$work/home/Downloads" 2>/dev/null)" ]'
check "paper: the page is in ~/Downloads, made for it" 1 "$(ls "$work/home/Downloads" 2>/dev/null | wc -l)"
sleep 1
shot ready-paper
stop_app

# --- A codes receive left part way, then picked up ---------------------------------------
head -c 40000 /dev/urandom >"$work/big.bin"
"$glint" encode "$work/big.bin" -o "$work/frames" --frames 1 >/dev/null 2>&1
frame=$(ls "$work/frames"/*.png 2>/dev/null | head -1)
check "encode: one frame written" yes "$([ -n "$frame" ] && echo yes || echo no)"
start_app GLINTPOST_CAMERA="file:$frame" --
click_control "Receive"
sleep 4
shot receive-part
click_control "Back"
sleep 1
click_control "Receive"
sleep 1
shot receive-resumed
stop_app

# --- A receive that pushes an unsaved copy out -------------------------------------------
# Two kept copies, 100 MiB and 300 MiB (sparse), together the 400 MiB kept.
now=$(date +%s)
mkdir -p "$work/config/recent/$((now - 100))-0001/files" "$work/config/recent/$((now - 200))-0002/files"
truncate -s 100M "$work/config/recent/$((now - 100))-0001/files/film.mkv"
truncate -s 300M "$work/config/recent/$((now - 200))-0002/files/photos.tar"
cat >"$work/config/recent.json" <<EOF
[
  {"id": "$((now - 100))-0001", "sent": false, "method": "light", "title": "film.mkv", "bytes": 104857600,
   "hash": "$(printf 'a%.0s' $(seq 64))", "at": $((now - 100)), "kind": "file", "snippet": null, "file_count": 1,
   "saved_to": null, "protected": false},
  {"id": "$((now - 200))-0002", "sent": false, "method": "light", "title": "Holiday photos", "bytes": 314572800,
   "hash": "$(printf 'b%.0s' $(seq 64))", "at": $((now - 200)), "kind": "file", "snippet": null, "file_count": 1,
   "saved_to": null, "protected": false}
]
EOF
mkdir -p "$work/Trip"
printf 'Day one: the lake.\nDay two: the hills.\n' >"$work/Trip/diary.txt"
convert -size 16x16 plasma:fractal -quality 60 "$work/Trip/lake.jpg" 2>/dev/null
# Small enough for one frame of the fastest speed: the still picture is the whole transfer.
"$glint" encode "$work/Trip" --profile max --area 1400x900 -o "$work/trip-frames" --frames 1 >/dev/null 2>&1
trip=$(ls "$work/trip-frames"/*.png 2>/dev/null | head -1)
start_app GLINTPOST_CAMERA="file:$trip" --
click_control "Receive"
wait_for_control "Save…" 600
sleep 3
shot received-pushed-out
click_control "Open"
sleep 2
shot received-open-failed
click_control "Back"
sleep 1
shot home-not-kept
check "the pushed-out copy is gone once Received is left" no \
  "$([ -e "$work/config/recent/$((now - 200))-0002/files/photos.tar" ] && echo yes || echo no)"
stop_app

echo "screenshots in $shots"
[ -s "$work/app.err" ] && { echo "standard error:"; cat "$work/app.err"; }
finish

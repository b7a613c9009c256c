#!/usr/bin/env bash
# Takes the README's screenshots from the real window under Xvfb: Home, Send
# (Pick), Ready (a file given on the command line), Receive, Settings and Help.
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR] [DISPLAY]   (default build docs/screenshots :99)
set -euo pipefail
build=${1:-build}
out=${2:-docs/screenshots}
display=${3:-:99}
program="$build/glint-desktop/glintpost"
[ -x "$program" ] || { echo "no $program: build it first"; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x860x24 >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY=$display

# One window with a fresh configuration; its id once it has drawn.
start() {
  GLINTPOST_CONFIG_DIR="$work/config" LANG=en_GB.UTF-8 "$program" "$@" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    window=$(xdotool search --name '^Glintpost$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the window did not open"; exit 1; }
  sleep 1.5
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.8; }
shot() {
  import -window "$window" "$work/shot.png"
  # Few colours in a flat dark theme: a palette keeps the files small.
  convert "$work/shot.png" +dither -colors 128 "PNG8:$out/$1.png"
  echo "$out/$1.png"
}
stop() { kill "${pids[-1]}" 2>/dev/null || true; wait "${pids[-1]}" 2>/dev/null || true; unset 'pids[-1]'; }

# Positions in the 1180 x 760 window: the top bar's tabs and Back, Home's cards.
settings_tab=(1124 36); help_tab=(1038 36); back=(56 36); send_card=(326 223); receive_card=(854 223)

start
shot home
click "${send_card[@]}"; shot send
click "${back[@]}"
click "${receive_card[@]}"; shot receive
click "${back[@]}"
click "${settings_tab[@]}"; shot settings
click "${help_tab[@]}"
click 584 195; shot help     # opens the first topic
stop

printf 'Meeting notes\n- codes, paper or Wi-Fi\n' >"$work/notes.txt"
start "$work/notes.txt"
shot ready
stop

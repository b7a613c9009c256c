#!/usr/bin/env bash
# The real window under Xvfb: title, size, theme colours, and the top bar's
# Settings, Help and Back buttons changing the page. Also: without a display
# the program exits 1 with a "Glintpost: " message.
# Usage: desktop_window.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build dir}
program="$build/glint-desktop/glintpost"
need_programs "$program"
need_tools Xvfb xdotool xprop import convert
source "$scripts_dir/xvfb.sh"

make_work
shots="$build/desktop-window-shots"
mkdir -p "$shots"

# --- Without a display ----------------------------------------------------------
env -u DISPLAY -u WAYLAND_DISPLAY GLINTPOST_CONFIG_DIR="$work/nodisplay" "$program" >"$work/out" 2>"$work/err"
check "exit status without a display" 1 "$?"
check "message without a display" "Glintpost: " "$(head -c 11 "$work/err")"
check "one line on standard error" 1 "$(wc -l <"$work/err")"

# --- Under Xvfb -------------------------------------------------------------------
start_xvfb 1400x900x24 || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

mkdir -p "$work/home"
HOME="$work/home" GLINTPOST_CONFIG_DIR="$work/config" "$program" >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=($app)

window=$(find_window "$app" 600) || window=""
if [ -z "$window" ]; then
  echo "FAIL the window did not appear"; cat "$work/app.err" "$work/xvfb.log"; exit 1
fi

shot() {  # shot NAME: screenshot of the window
  # Bounded: without a valid window id, import would wait for a mouse click.
  [ -n "$window" ] && timeout 20 import -window "$window" "$shots/$1.png" 2>/dev/null
}
pixel() {  # pixel NAME X Y: the colour at a point as "r,g,b"
  convert "$shots/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}
background="11,15,20"

# The window shows before its first frame is drawn; wait for the page (a
# loaded machine can take several seconds to build the fonts).
for _ in $(seq 60); do
  if [ -s "$work/config/settings.json" ]; then
    shot first
    [ "$(pixel first 5 700)" == "$background" ] && break
  fi
  sleep 0.5
done
sleep 0.5

check "window title" "Glintpost" "$(xdotool getwindowname "$window")"
check "window size" "1180x760" "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
check "minimum size" "program specified minimum size: 720 by 520" \
  "$(xprop -id "$window" WM_NORMAL_HINTS | grep -o 'program specified minimum size: .*')"
check "class name" 'WM_CLASS(STRING) = "Glintpost", "Glintpost"' "$(xprop -id "$window" WM_CLASS)"
check "icon of 256 x 256" "256, 256" "$(xprop -id "$window" -notype 32c _NET_WM_ICON | sed -n 's/^_NET_WM_ICON = \([0-9]*\), \([0-9]*\),.*/\1, \2/p')"
check "settings written" "yes" "$([ -s "$work/config/settings.json" ] && echo yes || echo no)"

click() {  # click X Y, then move the pointer out of the way once the release has been seen
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 1.5
  xdotool mousemove --window "$window" 600 740
  sleep 0.5
}
shot_until() {  # shot_until NAME X Y COLOUR: screenshots until the point has the colour (or 20 s pass)
  for _ in $(seq 40); do
    shot "$1"
    [ "$(pixel "$1" "$2" "$3")" == "$4" ] && return
    sleep 0.5
  done
}

accent="200,245,66"
button_fill="20,27,35"
selected_fill="30,36,46"
# The top bar: Back at the left edge, Settings at the right edge, Help before it.
back_x=40; settings_x=1130; help_x=1050; bar_y=36
# A point inside the Send tile of the home page.
tile_x=300; tile_y=190

shot home
check "home: background" "$background" "$(pixel home 5 700)"
check "home: top bar background" "$background" "$(pixel home 500 5)"
check "home: accent Send tile" "$accent" "$(pixel home $tile_x $tile_y)"
check "home: no Back button" "$background" "$(pixel home $back_x 16)"
check "home: Settings tab at rest" "$button_fill" "$(pixel home $settings_x 20)"
accent_in_wordmark=$(convert "$shots/home.png" -crop 120x48+20+12 +repage -fill black +opaque "rgb($accent)" \
  -format '%[fx:mean>0?1:0]' info:)
check "home: accent in the wordmark" 1 "$accent_in_wordmark"

click $settings_x $bar_y
shot_until settings $settings_x 20 "$selected_fill"
check "settings: Settings tab selected" "$selected_fill" "$(pixel settings $settings_x 20)"
check "settings: Help tab at rest" "$button_fill" "$(pixel settings $help_x 20)"
check "settings: Back button shown" "$button_fill" "$(pixel settings $back_x 20)"
check "settings: home tiles gone" "$background" "$(pixel settings $tile_x $tile_y)"

click $help_x $bar_y
shot_until help $help_x 20 "$selected_fill"
check "help: Help tab selected" "$selected_fill" "$(pixel help $help_x 20)"
check "help: Settings tab at rest" "$button_fill" "$(pixel help $settings_x 20)"

click $back_x $bar_y
shot_until back-to-settings $settings_x 20 "$selected_fill"
check "back from help returns to settings" "$selected_fill" "$(pixel back-to-settings $settings_x 20)"

click $back_x $bar_y
shot_until back-home $tile_x $tile_y "$accent"
check "back from settings goes home" "$accent" "$(pixel back-home $tile_x $tile_y)"
check "home again: no Back button" "$background" "$(pixel back-home $back_x 16)"

click $tile_x $tile_y
# Pick's Files card now covers where the accent Send tile was.
card_fill="20,27,35"
shot_until pick $tile_x $tile_y "$card_fill"
check "send tile opens the next page" "$button_fill" "$(pixel pick $back_x 20)"
check "pick: a card where the tiles were" "$card_fill" "$(pixel pick $tile_x $tile_y)"

kill -0 "$app" 2>/dev/null
check "program still running" 0 "$?"
if [ -s "$work/app.err" ]; then
  echo "standard error was not empty:"; cat "$work/app.err"; failures=$((failures + 1))
fi
stop_pid "$app"

# A path on the command line starts preparing at once; one that cannot be
# read ends on the Pick page with an error in the status line.
HOME="$work/home" GLINTPOST_CONFIG_DIR="$work/config" "$program" "$work/no such file.txt" \
  >"$work/app2.out" 2>"$work/app2.err" &
app=$!
pids+=($app)
window=$(find_window "$app" 600) || window=""
check "unreadable path: window shown" yes "$([ -n "$window" ] && echo yes || echo no)"
# The box takes the colour of its class: Error, Busy, Done or Attention.
status_fills=" 62,24,28 20,32,52 18,48,34 58,42,16 "
in_status_box() { [[ "$status_fills" == *" $1 "* ]] && echo yes || echo "no ($1)"; }
for _ in $(seq 60); do
  shot path-error
  [ "$(in_status_box "$(pixel path-error 300 100)")" == yes ] && break
  sleep 0.5
done
check "unreadable path: status line shown" yes "$(in_status_box "$(pixel path-error 300 100)")"
check "unreadable path: Back button (not Home)" "$button_fill" "$(pixel path-error $back_x 20)"
echo "screenshots in $shots"
finish

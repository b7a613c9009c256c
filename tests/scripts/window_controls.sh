# Finding and pressing the window's controls by name, for the scripts that
# drive the real window under Xvfb. Source this file.
#
# A window started with GLINTPOST_TEST_WIDGETS=FILE writes where it drew its
# named controls ("name<TAB>x<TAB>y<TAB>width<TAB>height" per line, window
# points from the top left; see glint-desktop/src/view/widget_map.hpp). The
# functions below act on the window in $window (an X window id) through the
# list in $controls (that FILE); a script with two windows sets both before
# each step, or calls use_window.
#
#   move_window X Y            moves $window (there is no window manager to place it)
#   use_window ID FILE         sets $window and $controls
#   control_box NAME           "x y width height" of the first control named NAME
#                              (NAME ending in "*": the first whose name starts so)
#   has_control NAME           true while NAME is drawn
#   wait_for_control NAME [TENTHS]       (default 300: 30 seconds)
#   wait_for_control_gone NAME [TENTHS]
#   click_control NAME         waits for NAME, clicks its middle, moves the mouse away
#   type_into NAME TEXT        gives $window the keyboard, clicks the field NAME, types TEXT
#   press_key KEY...           presses and releases each key (xdotool names: Return, ctrl+a)
# The wait and click functions return 1 (and say so) when the control never shows.

window=${window:-}
controls=${controls:-}

use_window() { window=$1; controls=$2; }

move_window() {
  for _ in $(seq 50); do
    xdotool windowmove --sync "$window" "$1" "$2" 2>/dev/null
    [ "$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\) .*/\1 \2/p')" == "$1 $2" ] && return 0
    sleep 0.1
  done
  echo "the window did not move to $1,$2" >&2
  return 1
}

control_box() {
  [ -f "$controls" ] || return 1
  awk -F'\t' -v name="$1" '
    BEGIN { prefix = name ~ /\*$/; if (prefix) name = substr(name, 1, length(name) - 1) }
    (prefix ? index($1, name) == 1 : $1 == name) { print $2, $3, $4, $5; found = 1; exit }
    END { exit !found }' "$controls"
}

has_control() { control_box "$1" >/dev/null; }

wait_for_control() {
  for _ in $(seq "${2:-300}"); do
    has_control "$1" && return 0
    sleep 0.1
  done
  echo "the control \"$1\" did not show" >&2
  return 1
}

wait_for_control_gone() {
  for _ in $(seq "${2:-300}"); do
    has_control "$1" || return 0
    sleep 0.1
  done
  echo "the control \"$1\" stayed" >&2
  return 1
}

click_control() {
  wait_for_control "$1" || return 1
  local x y w h
  read -r x y w h < <(control_box "$1")
  xdotool mousemove --window "$window" $((x + w / 2)) $((y + h / 2)) click 1
  sleep 0.3
  # Away from every control, so that no hover colour stays in a screenshot.
  xdotool mousemove --window "$window" 2 2
  sleep 0.3
}

type_into() {
  # Without a window manager the keyboard stays with the window that took it
  # last (a new window takes it when it shows).
  xdotool windowfocus --sync "$window" 2>/dev/null
  click_control "$1" || return 1
  xdotool type --delay 60 "$2"
}

# The window reads which keys are down once per frame: a press and release
# that both land between two frames would go unseen, so each key is held a
# little, as a hand does.
press_key() {
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 0.1
    xdotool keyup "$key"
    sleep 0.1
  done
}

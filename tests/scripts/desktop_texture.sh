#!/usr/bin/env bash
# Named images reach the screen: a 2 x 2 image stretched over 200 x 200 shows
# its four colours, one sampled nearest has sharp edges, pixels replaced in
# place show, and drawing after them is unaffected.
# Usage: desktop_texture.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build dir}
program="$build/tests/desktop/desktop_texture_check"
need_programs "$program"
need_tools Xvfb xdotool import convert
source "$scripts_dir/xvfb.sh"
make_work

start_xvfb 800x600x24 || { echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

# The program draws for a fixed time once its window is open, then ends by
# itself: long enough for a loaded machine to take the screenshots.
"$program" 15 >"$work/out" 2>"$work/err" &
app=$!
pids+=("$app")
window=$(find_window "$app" 600 "Texture check") || window=""
[ -n "$window" ] || { echo "FAIL no window"; cat "$work/err"; exit 1; }

# Each channel as on (>= 240) or off (<= 15); anything between is reported as is.
pixel() {
  convert "$work/shot.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)],%[fx:int(255*p{'"$1,$2"'}.g)],%[fx:int(255*p{'"$1,$2"'}.b)]' info: |
    awk -F, '{ for (i = 1; i <= 3; i++) { v = $i; if (v >= 240) v = 255; else if (v <= 15) v = 0; printf "%s%s", v, (i < 3 ? "," : "\n") } }'
}
# Wait for the first drawn frame.
for _ in $(seq 40); do
  timeout 20 import -window "$window" "$work/shot.png" 2>/dev/null
  [ "$(pixel 150 150)" == "255,0,0" ] && break
  sleep 0.5
done
check "top left texel" "255,0,0" "$(pixel 150 150)"
check "top right texel" "0,255,0" "$(pixel 250 150)"
check "bottom left texel" "0,0,255" "$(pixel 150 250)"
check "bottom right texel" "255,255,255" "$(pixel 250 250)"
check "outside the image" "0,0,0" "$(pixel 50 50)"
# Nearest sampling: the pixels either side of the middle are pure texels.
check "nearest, left of the edge" "255,0,0" "$(pixel 349 30)"
check "nearest, right of the edge" "0,255,0" "$(pixel 350 30)"
check "nearest, above the edge" "0,255,0" "$(pixel 380 49)"
check "nearest, below the edge" "255,255,255" "$(pixel 380 50)"
check "drawn after the image" "255,255,0" "$(pixel 340 340)"
wait "$app"
check "exit status" 0 "$?"
check "released at the end" "released" "$(cat "$work/out")"
finish

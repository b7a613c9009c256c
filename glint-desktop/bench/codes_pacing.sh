#!/usr/bin/env bash
# Pacing of the codes in the real window under Xvfb at the max profile: the
# window runs with GLINTPOST_FRAME_LOG, "Show codes" is pressed for a 4 MiB
# file, and after SECONDS the log of presented frames gives how many
# refreshes each code frame stayed on screen against `repeat`, frames never
# shown, the time between presents, and the window thread's cost of a frame
# change. Prints the figures.
# Usage: codes_pacing.sh BUILD_DIR [SECONDS] [DISPLAY_NUMBER]
set -uo pipefail
build=${1:?build dir}
seconds=${2:-60}
program="$build/glint-desktop/glintpost"
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

if [ -n "${3:-}" ]; then
  Xvfb ":$3" -screen 0 1400x900x24 -nolisten tcp 2>/dev/null &
  pids+=($!)
  export DISPLAY=":$3"
  sleep 1
else
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
fi

head -c $((4 << 20)) /dev/urandom >"$work/payload.bin"
mkdir -p "$work/home"
run() {  # run ARGS...: the window in the background; sets $app and $window
  HOME="$work/home" GLINTPOST_CONFIG_DIR="$work/config" "$program" "$@" >/dev/null 2>"$work/err" &
  app=$!
  pids+=($app)
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --name '^Glintpost$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
}
stop() { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; }

# A first run writes the settings; then the speed is set to max.
run
sleep 3
stop
settings=$(grep -l '"speed"' "$work/config"/*.json 2>/dev/null | head -1)
[ -n "$settings" ] || { echo "no settings file"; exit 1; }
sed -i 's/"speed": *"[^"]*"/"speed": "max"/' "$settings"

GLINTPOST_FRAME_LOG="$work/frames.log" run "$work/payload.bin"
button=""
for _ in $(seq 120); do
  import -window "$window" "$work/ready.png" 2>/dev/null
  button=$(convert "$work/ready.png" txt:- | awk '{ split($1, p, /[,:]/) } p[2] >= 250 && index($0, "srgb(200,245,66)") { print p[1], p[2]; exit }')
  [ -n "$button" ] && break
  sleep 0.5
done
[ -n "$button" ] || { echo "Ready did not show"; cat "$work/err"; exit 1; }
set -- $button
xdotool mousemove --window "$window" $(( $1 + 40 )) $(( $2 + 20 )) click 1
sleep 0.5
xdotool mousemove --window "$window" 1170 750
sleep "$seconds"
stop
# PACING_LOG=FILE keeps the frame log for a closer look.
[ -n "${PACING_LOG:-}" ] && cp "$work/frames.log" "$PACING_LOG"

# Columns: present ms, build ms, code frame (-1 elsewhere), repeat, change ms or "-".
awk '
  function pct(a, n, p,   i, j, t) {  # a[1..n] sorted in place
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return a[int(p * (n - 1)) + 1]
  }
  NF < 5 { next }  # the last line, cut off when the window was stopped
  $5 == "dropped" { dropped++; next }
  $3 < 0 { next }
  {
    if (have_last) { intervals[++ni] = $1 - last_t }
    last_t = $1; have_last = 1
    if ($5 != "-") { changes[++nc] = $5; change_build[++ncb] = $2 } else { other_build[++nob] = $2 }
    if (runs == 0 || $3 != code) {
      if (runs > 0) { len[runs] = count; rep[runs] = repeat; if ($3 != code + 1) skipped += $3 - code - 1 }
      runs++; code = $3; count = 0; first_rep[runs] = $4
    }
    count++; repeat = $4
  }
  END {
    if (runs < 3) { print "too few code frames logged"; exit 1 }
    # The first run (the start) and the last (cut off by the end) are not whole.
    off = 0; worst = 0
    # Each line carries the repeat of the frame on screen: the window
    # measures the refresh rate every 45 frames (without vsync, as under
    # Xvfb, it follows the load) and a new repeat applies from the next frame.
    changed = 0; repeats = 0
    for (r = 2; r < runs; r++) {
      if (first_rep[r] != rep[r]) changed++
      if (r > 2 && rep[r] != rep[r - 1]) repeats++
      if (len[r] != rep[r]) { off++; d = len[r] - rep[r]; if (d < 0) d = -d; if (d > worst) worst = d; hist[len[r] - rep[r]]++ }
    }
    printf "code frames shown: %d whole, repeat %d at the end (changed %d times by a new refresh-rate measurement); %d stayed a different number of refreshes than their repeat (worst by %d); %d saw their repeat change while on screen; %d never shown\n", runs - 2, rep[runs - 1], repeats, off, worst, changed, skipped + 0
    for (k in hist) printf "  %+d refreshes: %d frames\n", k, hist[k]
    printf "frames the swap chain did not take (not counted as refreshes): %d\n", dropped + 0
    printf "presents: %d, interval median %.2f ms, p99 %.2f ms, max %.2f ms\n", ni + 1, pct(intervals, ni, 0.5), pct(intervals, ni, 0.99), pct(intervals, ni, 1)
    printf "frame change (texture hand-over) on the window thread: median %.3f ms, p99 %.3f ms, max %.3f ms over %d changes\n", pct(changes, nc, 0.5), pct(changes, nc, 0.99), pct(changes, nc, 1), nc
    printf "whole frame build on the window thread: with a change median %.3f ms, max %.3f ms; without median %.3f ms, max %.3f ms\n", pct(change_build, ncb, 0.5), pct(change_build, ncb, 1), pct(other_build, nob, 0.5), pct(other_build, nob, 1)
  }' "$work/frames.log"

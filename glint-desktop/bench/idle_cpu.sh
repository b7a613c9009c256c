#!/usr/bin/env bash
# CPU used by the idle window under Xvfb: the home page with nothing
# happening, then while the pointer moves over it. Prints the figures.
# Usage: idle_cpu.sh BUILD_DIR [SECONDS]
set -uo pipefail
build=${1:?build dir}
seconds=${2:-10}
program="$build/glint-desktop/glintpost"
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
GLINTPOST_CONFIG_DIR="$work/config" "$program" 2>"$work/err" &
app=$!
pids+=($app)
sleep 3

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
report() {  # report LABEL TICKS
  awk -v t="$2" -v hz="$hz" -v s="$seconds" -v l="$1" 'BEGIN { printf "%-22s %6.2f%% of one core (%d ticks in %d s)\n", l, 100 * t / hz / s, t, s }'
}

before=$(ticks); sleep "$seconds"; after=$(ticks)
report "idle home page" $((after - before))

window=$(xdotool search --name '^Glintpost$' | head -1)
before=$(ticks)
end=$((SECONDS + seconds))
x=100
while [ $SECONDS -lt $end ]; do
  xdotool mousemove --window "$window" $x 400
  x=$(( (x + 37) % 1100 + 20 ))
  sleep 0.05
done
after=$(ticks)
report "pointer moving" $((after - before))

#!/usr/bin/env bash
# How often `glint decode` completes when a camera misses 1 frame in 10 at
# random, with the frames a default `glint encode` writes and with a given
# count (the former default, the first pass and a tenth more, for
# comparison). Inputs are files of this system, not made for the test.
#   bash bench/frame_loss.sh BUILD_DIR [TRIALS] [PROFILE] [FILE...]
set -euo pipefail
build=$(cd "$1" && pwd)
trials=${2:-10}
profile=${3:-reliable}
shift $(($# < 3 ? $# : 3))
given=()
for file in "$@"; do given+=("$(realpath "$file")"); done
glint=$build/glint-cli/glint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Payloads of a few sizes, cut from files the system already has (or the
# files given).
inputs=("${given[@]}")
if [ ${#inputs[@]} -eq 0 ]; then
  for source in /usr/share/common-licenses/GPL-3 /etc/services; do
    [ -r "$source" ] && inputs+=("$source")
  done
  for size in 3000 150000; do
    head -c "$size" /usr/bin/bash > "cut-$size.bin"
    inputs+=("$work/cut-$size.bin")
  done
fi

# Deletes every frame with probability 1/10, the choice fixed by the seed.
drop_tenth() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
folder, seed = sys.argv[1], int(sys.argv[2])
chooser = random.Random(seed)
for name in sorted(os.listdir(folder)):
    if chooser.random() < 0.1:
        os.remove(os.path.join(folder, name))
PY
}

for input in "${inputs[@]}"; do
  [ "$(stat -c %s "$input")" -le 400000 ] || continue
  info=$("$glint" encode "$input" -o probe --profile "$profile" --frames 1)
  first=$(sed -n 's/^first pass: \([0-9]*\) frames/\1/p' <<<"$info")
  rm -rf probe
  old=$((first + (first + 9) / 10))
  for margin in default "$old"; do
    ok=0
    for trial in $(seq 1 "$trials"); do
      rm -rf frames out
      if [ "$margin" = default ]; then
        "$glint" encode "$input" -o frames --profile "$profile" -q
      else
        "$glint" encode "$input" -o frames --profile "$profile" --frames "$margin" -q
      fi
      written=$(ls frames | wc -l)
      drop_tenth frames "$trial"
      if "$glint" decode frames -o out -q >/dev/null 2>&1; then ok=$((ok + 1)); fi
    done
    printf '%s: %d bytes, first pass %d, %s frames (%d written): %d of %d decoded after losing 1 in 10\n' \
      "$(basename "$input")" "$(stat -c %s "$input")" "$first" "$margin" "$written" "$ok" "$trials"
  done
done

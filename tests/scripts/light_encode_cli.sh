#!/usr/bin/env bash
# glint encode from outside: the summary, the frame files and their size,
# --from-frame naming, refusals, and that existing files are never replaced.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
glint=$build/glint-cli/glint
need_programs "$glint"
make_work

# As-is takes only a pack or a protected payload; the magic of a protected
# payload ahead of random bytes makes one of exactly 30000 bytes.
{ printf GPSL; head -c 29996 /dev/urandom; } > "$work/data.bin"

# As-is: the file's bytes are the payload. 30000 bytes at version 20 (T = 840)
# are 36 source packets; turbo on 1000x1000 shows 2 x 2 codes, so the first
# pass is 10 frames (4 × 10 − 2 ≥ 36) and 17 are written by default (enough
# to lose 1 frame in 10: 10 + 2 + 4 + 1).
"$glint" encode --as-is "$work/data.bin" -o "$work/out" --profile turbo --area 1000x1140 > "$work/summary"
grep -qx 'parameters: v20-L, 2 x 2 codes, 12 frames per second' "$work/summary"
grep -qx 'payload: 30000 bytes' "$work/summary"
grep -qx 'source packets: 36' "$work/summary"
grep -qx 'first pass: 10 frames' "$work/summary"
grep -q '^estimated time: ' "$work/summary"
[ "$(ls "$work/out" | wc -l)" -eq 17 ]
[ -f "$work/out/frame-00000.png" ] && [ -f "$work/out/frame-00016.png" ]
# Two cells of 97 + 8 modules at 4 pixels each.
if command -v identify > /dev/null; then
    [ "$(identify -format '%wx%h' "$work/out/frame-00000.png")" = 840x840 ]
fi

# A window of frames further on, named by frame index.
"$glint" encode --as-is "$work/data.bin" -o "$work/later" --frames 3 --from-frame 100 > /dev/null
[ "$(ls "$work/later" | tr '\n' ' ')" = "frame-00100.png frame-00101.png frame-00102.png " ]

# Packing a selection, as glint pack does.
printf 'hello\n' > "$work/note.txt"
"$glint" encode "$work/note.txt" -o "$work/packed" --frames 1 > "$work/summary2"
# The payload is the pack `glint pack` makes of the same file.
"$glint" pack "$work/note.txt" -o "$work/note.gppk" -q
grep -qx "payload: $(stat -c %s "$work/note.gppk") bytes" "$work/summary2"

# Existing frames are not replaced.
if "$glint" encode --as-is "$work/data.bin" -o "$work/later" --frames 1 --from-frame 100 2> "$work/err" > /dev/null; then
    echo "overwrote a frame"; exit 1
fi
grep -q 'already exists and is never replaced' "$work/err"

# Refusals: one line on standard error; status 2 for wrong usage, 3 for a
# missing file.
for args in "--as-is $work/data.bin" "-o $work/x" "--as-is $work/data.bin -o $work/x --profile warp" \
            "--as-is $work/data.bin -o $work/x --area 12" "--as-is $work/data.bin -o $work/x --frames many" \
            "--as-is $work/missing -o $work/x"; do
    set +e
    "$glint" encode $args 2> "$work/err" > /dev/null
    status=$?
    set -e
    want=2; [[ "$args" == *missing* ]] && want=3
    [ "$status" -eq "$want" ] || { echo "status $status for: $args"; exit 1; }
    [ "$(wc -l < "$work/err")" -eq 1 ]
    grep -q '^glint: ' "$work/err"
done
: > "$work/empty"
set +e
"$glint" encode --as-is "$work/empty" -o "$work/x" 2> "$work/err" > /dev/null
set -e
grep -q 'neither a pack nor a password-protected payload' "$work/err"
"$glint" encode --help | grep -q -- '--from-frame'
echo ok

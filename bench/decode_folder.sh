#!/usr/bin/env bash
# `glint decode` of one folder of camera pictures at rest and beside two
# busy processes: a file gives the same packets at any machine load. The
# pictures are the frames of a profile (`glint encode`) filmed through the
# screen camera of bench_camera_codes, fewer than the first pass so that
# the decode ends early and says how many packets it read. Usage:
#   bash bench/decode_folder.sh BUILD_DIR [PROFILE] [STRENGTH] [FRAMES]
set -euo pipefail
build=$(cd "$1" && pwd)
profile=${2:-max}
strength=${3:-mild}
frames=${4:-40}
glint=$build/glint-cli/glint
work=$(mktemp -d)
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

head -c 2000000 /dev/urandom > payload.bin
"$glint" encode payload.bin -o frames --profile "$profile" --frames "$frames" | grep -E 'first pass|frames per'
"$build/bench/bench_camera_codes" --film "$strength" frames pictures
echo "$frames pictures of the $profile profile through the $strength camera"

decode() {
  TIMEFORMAT="  $1: %R s wall, %U s user"
  time { "$glint" decode pictures -o "out-$1" 2>"$1.err" || true; }
  echo "  $1: $(grep -o 'read [0-9]* of the [0-9]* packets needed' "$1.err" || tail -c 200 "$1.err")"
}
echo "load average at rest: $(cut -d' ' -f1-3 /proc/loadavg)"
decode rest
for _ in 1 2; do
  sh -c 'while :; do :; done' &
  busy+=("$!")
done
sleep 2
echo "load average beside two busy processes: $(cut -d' ' -f1-3 /proc/loadavg)"
decode busy
for pid in "${busy[@]}"; do kill "$pid"; done
busy=()
if cmp -s <(grep -o 'read [0-9]* of' rest.err) <(grep -o 'read [0-9]* of' busy.err); then
  echo "same packets at rest and beside two busy processes"
else
  echo "DIFFERENT packets at rest and beside two busy processes"
  exit 1
fi

#!/usr/bin/env bash
# Times `glint decode` on a one-minute 1080p video of the max profile's
# frames (made with FFmpeg from `glint encode`'s PNG frames), sized so that
# the payload completes near the end of the video. Usage:
#   bash bench/decode_video.sh BUILD_DIR [PROFILE] [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd)
profile=${2:-max}
seconds=${3:-60}
glint=$build/glint-cli/glint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Measure the frame rate and packet size of the profile with a small payload.
head -c 100000 /dev/urandom > probe.bin
info=$("$glint" encode probe.bin -o probe --profile "$profile" --frames 1)
fps=$(sed -n 's/.*, \([0-9][0-9]*\) frames per second.*/\1/p' <<<"$info" | head -1)
fps=${fps:-10}
echo "$info"
# Fill about 90% of the minute with the first pass.
frames=$((fps * seconds))
probe_frames=$(sed -n 's/^first pass: \([0-9]*\) frames/\1/p' <<<"$info")
bytes=$((100000 * frames * 9 / 10 / probe_frames))
head -c "$bytes" /dev/urandom > payload.bin
"$glint" encode --as-is payload.bin -o frames --profile "$profile" --frames "$frames" | tail -4
ffmpeg -hide_banner -loglevel error -framerate "$fps" -i frames/frame-%05d.png \
  -vf "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:white" \
  -c:v libx264 -pix_fmt yuv420p -crf 18 video.mp4
echo "video: $(ffprobe -v error -show_entries format=duration -of default=nk=1:nw=1 video.mp4) s, $frames frames, payload $bytes bytes"
echo "load average before decoding: $(cut -d' ' -f1-3 /proc/loadavg)"
TIMEFORMAT="decode of the ${seconds}-second video: %R s wall, %U s user, %S s system"
time "$glint" decode video.mp4 --as-is -o received.bin 2>decode.err
tail -c 300 decode.err
cmp payload.bin received.bin

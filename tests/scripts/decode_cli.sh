#!/usr/bin/env bash
# glint decode reads back what glint encode shows: from a folder of frames,
# from single pictures (PNG, JPEG), from a video, for files, a text and a
# protected envelope; an input that ends early fails and says how far it got.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
glint=$(cd "$build" && pwd)/glint-cli/glint
need_programs "$glint"
make_work
cd "$work"

mkdir -p src/inner
head -c 20000 /dev/urandom > src/data.bin
printf 'first line\n' > src/inner/note.txt
"$glint" encode src -o frames --profile turbo >/dev/null

# A folder of frames unpacks into a new folder named after the item.
"$glint" decode frames >out.txt 2>err.txt
grep -q "Received src" out.txt
cmp src/data.bin "src (2)/data.bin"
cmp src/inner/note.txt "src (2)/inner/note.txt"
grep -q "100%" err.txt
# A second receive never touches the first: it gets the next free name.
"$glint" decode frames -o got 2>/dev/null >/dev/null
cmp src/data.bin got/data.bin

# The same frames as a video.
if command -v ffmpeg >/dev/null; then
  ffmpeg -hide_banner -loglevel error -framerate 12 -i frames/frame-%05d.png -c:v libx264 -pix_fmt yuv420p -crf 18 frames.mp4
  "$glint" decode frames.mp4 -o from-video 2>/dev/null >/dev/null
  cmp src/data.bin from-video/data.bin
  # Files that name other files (a concatenation list, a playlist) are not
  # followed: a file handed to us reads nothing else.
  printf "ffconcat version 1.0\nfile 'frames.mp4'\n" > list.txt
  printf '#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nframes.mp4\n#EXT-X-ENDLIST\n' > list.m3u8
  for list in list.txt list.m3u8; do
    if "$glint" decode "$list" -o "from-$list" 2>err.txt >/dev/null; then exit 1; fi
    grep -q "$list" err.txt
    [ ! -e "from-$list" ]
  done
fi

# --as-is writes the received bytes (here a pack) unchanged; never over a file.
"$glint" pack src -o src.pack >/dev/null
"$glint" encode --as-is src.pack -o pack-frames >/dev/null
"$glint" decode pack-frames --as-is -o received.pack 2>/dev/null >/dev/null
cmp src.pack received.pack
if "$glint" decode pack-frames --as-is -o received.pack 2>err.txt >/dev/null; then exit 1; fi
cmp src.pack received.pack

# A text is printed.
printf 'a short note\nsecond line\n' | "$glint" pack --text -o text.pack >/dev/null
"$glint" encode --as-is text.pack -o text-frames >/dev/null
"$glint" decode text-frames 2>/dev/null >text.out
printf 'a short note\nsecond line\n' | cmp - text.out

# A protected envelope is saved as a file to unlock later.
GLINTPOST_PASSWORD='sesame open' "$glint" lock src.pack -o sealed </dev/null >/dev/null
"$glint" encode --as-is sealed -o sealed-frames >/dev/null
"$glint" decode sealed-frames >sealed.out 2>/dev/null
grep -q "glint unlock" sealed.out
cmp sealed protected.gpsl

# Pictures one by one, one of them as JPEG; too few frames fail with how far.
if command -v convert >/dev/null; then
  convert frames/frame-00001.png -quality 85 one.jpg
  if "$glint" decode frames/frame-00000.png one.jpg 2>err.txt >/dev/null; then exit 1; fi
  grep -q "input ended before the payload was complete: read [0-9]* of the [0-9]* packets needed" err.txt
  # A damaged JPEG makes libjpeg give up: refused with its reason, no crash.
  cp one.jpg broken.jpg
  printf '\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377' |
    dd of=broken.jpg bs=1 seek=5 conv=notrunc status=none
  status=0
  "$glint" decode broken.jpg 2>err.txt >/dev/null || status=$?
  [ "$status" -eq 6 ]
  grep -q "broken.jpg: damaged JPEG ([A-Za-z]" err.txt
fi
# A file that is neither a picture nor a video is refused.
head -c 3000 /dev/urandom > noise.bin
if "$glint" decode noise.bin 2>err.txt >/dev/null; then exit 1; fi
grep -q "noise.bin" err.txt
echo ok

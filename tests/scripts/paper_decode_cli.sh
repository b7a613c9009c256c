#!/usr/bin/env bash
# A printed page read back whole: glint paper, rendered as a scan at 150 and
# 300 dpi, read by glint decode into the same bytes; also with two codes
# blanked out, and from a simulated phone photo of the whole page
# (perspective, blur, noise, JPEG).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$(cd "$1" && pwd)
glint=$build/glint-cli/glint
need_programs "$glint"
need_tools pdftoppm convert
make_work
cd "$work"

# The pages' bytes and the photo's noise come from fixed seeds, so that a
# code the search misses is missed in every run. With these seeds one code
# of the photo sits off the even split of its column into code-sized cells.
seed=27
{ printf GPSL; convert -seed $seed -size 9068x1 xc:gray +noise Random -depth 8 gray:-; } > full.bin   # 20 codes, the most a page holds; --as-is takes a protected payload
[ "$(stat -c %s full.bin)" = 9072 ] || { echo "convert gave no noise bytes"; exit 1; }
{ printf GPSL; convert -seed $((seed + 1)) -size 96x1 xc:gray +noise Random -depth 8 gray:-; } > small.bin   # 7 codes
"$glint" paper --as-is full.bin --a4 -o full.pdf </dev/null >/dev/null
"$glint" paper --as-is small.bin --letter -o small.pdf </dev/null >/dev/null

# decode PICTURE EXPECTED REPORT: the picture gives back the expected bytes
# and the page's code count is reported.
decode() {
  local out="got-$(basename "$1").bin"
  "$glint" decode "$1" --as-is -o "$out" 2>err.txt >/dev/null || { cat err.txt; exit 1; }
  cmp "$2" "$out"
  grep -q "$3" err.txt || { cat err.txt; exit 1; }
}

for dpi in 150 300; do
  pdftoppm -r $dpi -gray -png -singlefile full.pdf full-$dpi
  decode full-$dpi.png full.bin "Paper page of 20 codes: read 18 of its 18 data codes (14 needed) and its header."
  pdftoppm -r $dpi -gray -png -singlefile small.pdf small-$dpi
  decode small-$dpi.png small.bin "Paper page of 7 codes: read 5 of its 5 data codes (1 needed) and its header."
done

# Codes 2 and 7 (data codes) painted over. A page without description lines
# has its code grid 55 points below the top text line: 4 columns of cells
# 487.56 / 4 points wide from the text column's left edge.
blank_codes() {
  local dpi=$1 input=$2 output=$3; shift 3
  local draw=()
  for index in "$@"; do
    draw+=(-draw "$(awk -v i="$index" -v d="$dpi" 'BEGIN {
      s = 487.55908 / 4; left = (595.28 - 487.55908) / 2; top = 39.68504 + 55;
      cx = left + (i % 4 + 0.5) * s; cy = top + (int(i / 4) + 0.5) * s; h = 0.35 * s; k = d / 72;
      printf "rectangle %d,%d %d,%d", (cx - h) * k, (cy - h) * k, (cx + h) * k, (cy + h) * k }')")
  done
  convert "$input" -fill white "${draw[@]}" "$output"
}
blank_codes 300 full-300.png blanked.png 1 6
decode blanked.png full.bin "Paper page of 20 codes: read 16 of its 18 data codes (14 needed) and its header."

# A 12-megapixel phone photo of the page on a grey desk: slightly turned
# and in perspective, a little out of focus, noisy, saved as JPEG.
convert full-300.png -seed $seed -background gray45 -virtual-pixel background -define distort:viewport=3000x4000+0+0 \
  +distort Perspective '0,0 330,260  2480,0 2690,330  0,3508 220,3760  2480,3508 2790,3640' \
  -blur 0x1.3 -attenuate 0.6 +noise Gaussian -quality 82 photo.jpg
decode photo.jpg full.bin "Paper page of 20 codes: read 18 of its 18 data codes"
echo ok

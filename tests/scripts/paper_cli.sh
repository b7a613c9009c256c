#!/usr/bin/env bash
# glint paper: a page for a small file, a protected page, and a refusal.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$(cd "$1" && pwd)
glint=$build/glint-cli/glint
need_programs "$glint"
make_work
cd "$work"

printf 'Shopping list\nmilk eggs bread\n' > list.txt
"$glint" paper list.txt --a4 > out1 </dev/null
grep -qx "Glintpost paper - list.txt.pdf" out1
grep -q "codes. Any 2 may be damaged or missing." out1
"$glint" paper list.txt --letter > out2 </dev/null
grep -qx "Glintpost paper - list.txt (2).pdf" out2
grep -q "/MediaBox \[0 0 612.00 792.00\]" "Glintpost paper - list.txt (2).pdf"
grep -q "/MediaBox \[0 0 595.28 841.89\]" "Glintpost paper - list.txt.pdf"

GLINTPOST_PASSWORD='secret words' "$glint" paper list.txt --password > out3 </dev/null
grep -qx "Glintpost paper - protected.pdf" out3

# -o never replaces a file.
"$glint" paper list.txt -o page.pdf >/dev/null </dev/null
if "$glint" paper list.txt -o page.pdf 2>/dev/null </dev/null; then exit 1; fi

head -c 9000 /dev/urandom > big-random.bin
if "$glint" paper big-random.bin 2>err </dev/null; then exit 1; fi
grep -q "Too big for one page (up to 9 KB). Text, keys and small files fit." err

if command -v qpdf >/dev/null; then
  for f in *.pdf; do qpdf --check "$f" >/dev/null; done
fi
echo ok

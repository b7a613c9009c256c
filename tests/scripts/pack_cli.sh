#!/usr/bin/env bash
# glint pack / inspect / unpack from outside: a folder round trip checked
# against b3sum, texts of each kind, refusals with one-line messages.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
glint=$build/glint-cli/glint
need_programs "$glint"
make_work

mkdir -p "$work/Docs/sub" "$work/Docs/.git" "$work/Docs/cache"
printf 'alpha\n' > "$work/Docs/a.txt"
printf 'beta\n' > "$work/Docs/sub/b.md"
printf 'x' > "$work/Docs/.git/HEAD"
printf 'y' > "$work/Docs/cache/c"
ln -s /etc/passwd "$work/Docs/link"

"$glint" pack "$work/Docs" -o "$work/docs.gppk" --exclude cache > "$work/out"
grep -qx 'title: Docs' "$work/out"
grep -qx 'files: 2' "$work/out"
grep -qx 'skipped: 3' "$work/out"
[ "$(head -c 4 "$work/docs.gppk")" = GPPK ]

# The payload's digest is the BLAKE3 of both files end to end, in order; the
# fingerprint covers the names too, and inspect shows the same one.
fingerprint=$(sed -n 's/^fingerprint: //p' "$work/out")
payload_digest=$(cat "$work/Docs/a.txt" "$work/Docs/sub/b.md" | b3sum --no-names)
[ "${#fingerprint}" -eq 64 ] && [ "$fingerprint" != "$payload_digest" ]

"$glint" inspect "$work/docs.gppk" > "$work/inspect.json"
python3 - "$work/inspect.json" "$fingerprint" "$payload_digest" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
m = d["manifest"]
assert d["format"] == "pack"
assert d["fingerprint"] == sys.argv[2], d
assert m["kind"] == "tree" and m["name"] == "Docs", m
assert [e["path"] for e in m["entries"]] == ["a.txt", "sub/b.md"], m
assert m["hash_blake3"] == sys.argv[3]
PY

# The same bytes under another folder name show another fingerprint.
cp -r "$work/Docs" "$work/Other"
"$glint" pack "$work/Other" -o "$work/other.gppk" --exclude cache > "$work/other-out"
other_fingerprint=$(sed -n 's/^fingerprint: //p' "$work/other-out")
[ -n "$other_fingerprint" ] && [ "$other_fingerprint" != "$fingerprint" ]

"$glint" unpack "$work/docs.gppk" "$work/out-dir" > "$work/written"
[ "$(wc -l < "$work/written")" -eq 2 ]
cmp "$work/Docs/a.txt" "$work/out-dir/a.txt"
cmp "$work/Docs/sub/b.md" "$work/out-dir/sub/b.md"
# Never overwrites: a second unpack into the same folder is refused.
if "$glint" unpack "$work/docs.gppk" "$work/out-dir" 2>"$work/err"; then exit 1; fi
grep -q 'already exists and is never replaced' "$work/err"

# Texts: the kind follows the text.
printf 'https://example.org\nmailto:me@example.org\n' | "$glint" pack --text -o "$work/links.gppk" >/dev/null
printf '# Notes\nbody\n' | "$glint" pack --text -o "$work/md.gppk" >/dev/null
printf 'just words\n' | "$glint" pack --text -o "$work/plain.gppk" >/dev/null
for pair in links.gppk:text/uri-list md.gppk:text/markdown plain.gppk:text/plain; do
  file=${pair%%:*}; kind=${pair#*:}
  "$glint" inspect "$work/$file" | python3 -c "import json,sys; assert json.load(sys.stdin)['manifest']['kind'] == '$kind'"
done
if printf '  \n' | "$glint" pack --text -o "$work/empty.gppk" 2>"$work/err"; then exit 1; fi
grep -qx 'glint: Nothing to send.' "$work/err"

# Not a pack: JSON with the reason, non-zero status, one line on standard error.
printf 'hello' > "$work/not-a-pack"
if "$glint" inspect "$work/not-a-pack" > "$work/inspect.json" 2>"$work/err"; then exit 1; fi
python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert d['format']=='unknown' and d['error']=='invalid pack: truncated header', d" "$work/inspect.json"
[ "$(wc -l < "$work/err")" -eq 1 ]

# Several files, a single file, refusals.
"$glint" pack "$work/Docs/a.txt" "$work/Docs/sub/b.md" -o "$work/two.gppk" | grep -qx 'title: 2 files'
"$glint" pack "$work/Docs/a.txt" -o "$work/one.gppk" | grep -qx 'kind: file'
if "$glint" pack "$work/Docs/a.txt" -o "$work/one.gppk" 2>/dev/null; then exit 1; fi
# A link typed on the command line is followed (the one inside Docs was skipped).
"$glint" pack "$work/Docs/link" -o "$work/link.gppk" | grep -qx 'files: 1'
if "$glint" pack -o "$work/none.gppk" 2>/dev/null; then exit 1; fi
for command in pack inspect unpack; do "$glint" "$command" --help | grep -q "^Usage: glint $command"; done
echo ok

#!/usr/bin/env bash
# glint lock / unlock round trip with the password from the environment.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$(cd "$1" && pwd)
glint=$build/glint-cli/glint
need_programs "$glint"
make_work

# Lock takes a pack: the magic ahead of random bytes is enough to seal.
{ printf GPPK; head -c 4996 /dev/urandom; } > "$work/pack"
GLINTPOST_PASSWORD='sesame open' "$glint" lock "$work/pack" -o "$work/sealed" </dev/null
[ "$(head -c 4 "$work/sealed")" = GPSL ]
[ "$(stat -c %s "$work/sealed")" -eq $((5000 + 68)) ]
GLINTPOST_PASSWORD='sesame open' "$glint" unlock "$work/sealed" -o "$work/opened" </dev/null
cmp "$work/pack" "$work/opened"

# inspect shows the header of an envelope, nothing that needs the password.
"$glint" inspect "$work/sealed" > "$work/inspect"
grep -q '"format": "envelope"' "$work/inspect"
grep -q '"memory_kib": 32768' "$work/inspect"
grep -q '"pack_len": 5000' "$work/inspect"

# Wrong password, short password, existing output: refused with a message, nothing written.
if GLINTPOST_PASSWORD='Sesame open' "$glint" unlock "$work/sealed" -o "$work/x" 2>"$work/err" </dev/null; then exit 1; fi
grep -q "wrong password" "$work/err"; [ ! -e "$work/x" ]
if GLINTPOST_PASSWORD='short' "$glint" lock "$work/pack" -o "$work/y" 2>"$work/err" </dev/null; then exit 1; fi
grep -q "password is too short" "$work/err"; [ ! -e "$work/y" ]
if GLINTPOST_PASSWORD='sesame open' "$glint" unlock "$work/sealed" -o "$work/opened" 2>"$work/err" </dev/null; then exit 1; fi
cmp "$work/pack" "$work/opened"
# The password never shows in what the command prints.
GLINTPOST_PASSWORD='sesame open' "$glint" lock "$work/pack" -o "$work/z" >"$work/out" 2>&1 </dev/null
! grep -q sesame "$work/out"
echo ok

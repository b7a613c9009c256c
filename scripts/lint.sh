#!/usr/bin/env bash
# Checks the code's shape: clang-format (rules in .clang-format) over every C++
# file in the tree, then clang-tidy (rules in .clang-tidy) over our own sources,
# compiled as the build folder's compile_commands.json says (default build/, as
# scripts/build.sh makes it). Fails on any finding.
#   scripts/lint.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cd "$root"

git ls-files -z -- '*.cpp' '*.hpp' '*.h' | xargs -0 -r clang-format-14 --dry-run --Werror

[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json (run scripts/build.sh)" >&2; exit 2; }
# Our sources are the tracked ones in the compile database: this leaves out the
# generated font tables under the build folder and the system's ImGui backends.
mapfile -t sources < <(python3 - "$build/compile_commands.json" <<'EOF'
import json, subprocess, sys
tracked = set(subprocess.run(["git", "ls-files", "-z"], check=True, capture_output=True, text=True).stdout.split("\0"))
root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True, capture_output=True, text=True).stdout.strip()
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = entry["file"]
    relative = path[len(root) + 1:] if path.startswith(root + "/") else None
    if relative in tracked and path not in seen:
        seen.add(path)
        print(path)
EOF
)
# Each file's findings land in a file of their own so that parallel runs do not
# interleave; a header's findings are shown once however many files include it.
findings=$(mktemp -d)
trap 'rm -rf "$findings"' EXIT
printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -I{} sh -c '
  out="$3/$(echo "$2" | md5sum | cut -c1-16)"
  clang-tidy-19 -p "$1" --quiet "$2" >"$out.txt" 2>"$out.err" || echo "$2" >"$out.failed"' sh "$build" {} "$findings"
report=$(cat "$findings"/*.txt | python3 -c '
import re, sys
seen, blocks, block = set(), [], []
for line in sys.stdin:
    if re.match(r"^/.*:\d+:\d+: (warning|error):", line):
        if block: blocks.append("".join(block))
        block = [line]
    elif block:
        block.append(line)
if block: blocks.append("".join(block))
for b in blocks:
    if b not in seen:
        seen.add(b)
        sys.stdout.write(b)
')
if [ -z "$report" ] && compgen -G "$findings/*.failed" >/dev/null; then
  cat "$findings"/*.failed "$findings"/*.err >&2
  echo "lint: clang-tidy failed without a finding" >&2
  exit 1
fi
if [ -n "$report" ]; then
  printf '%s\n' "$report"
  echo "lint: clang-tidy: $(grep -cE '^/.*:[0-9]+:[0-9]+: (warning|error):' <<<"$report") findings" >&2
  exit 1
fi
echo "lint: clean (${#sources[@]} files)"

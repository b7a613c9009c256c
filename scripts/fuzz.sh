#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 and runs each for SECONDS
# (default 600) on its seed corpus in fuzz/seeds/<name> (if any), working in
# a copy so that new inputs do not land in the repository.
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR] [TARGET...]
# GLINT_WERROR=ON makes compiler warnings in our own code fail the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${2:-$root/build-fuzz}
shift $(( $# > 2 ? 2 : $# ))
CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja -DGLINT_FUZZ=ON -DGLINT_DESKTOP=OFF \
  -DGLINT_WERROR="${GLINT_WERROR:-OFF}" -DGLINT_BENCH=OFF -DGLINT_TESTS=OFF -DGLINT_CLI=OFF >/dev/null
ninja -C "$build" $(cd "$root/fuzz" && ls *.cpp | sed 's/^/fuzz_/; s/\.cpp$//')
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for name in "${targets[@]}"; do
  corpus=$(mktemp -d)
  if [ -d "$root/fuzz/seeds/$name" ]; then cp -r "$root/fuzz/seeds/$name/." "$corpus/"; fi
  echo "== fuzz_$name for ${seconds}s"
  ASAN_OPTIONS=allocator_may_return_null=1 "$build/fuzz/fuzz_$name" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$build/fuzz/$name-" "$corpus"
  rm -rf "$corpus"
done

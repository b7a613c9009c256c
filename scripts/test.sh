#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests; then, unless
# GLINT_SKIP_SANITIZE=1, builds again with AddressSanitizer + UBSan and runs
# the core tests there too. GLINT_WERROR=ON (as CI sets it) makes any compiler
# warning in our own code fail the builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
werror=-DGLINT_WERROR=${GLINT_WERROR:-OFF}
"$root/scripts/install-deps.sh"

"$root/scripts/build.sh" "$root/build" "$werror"
(cd "$root/build" && ctest --output-on-failure -j2 --timeout 900)

if [ "${GLINT_SKIP_SANITIZE:-0}" != 1 ]; then
  "$root/scripts/build.sh" "$root/build-asan" "$werror" -DGLINT_SANITIZE=ON -DGLINT_BENCH=OFF -DGLINT_DESKTOP=OFF
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j2 --timeout 1800 -E '^script_')
fi

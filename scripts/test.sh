#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests; then, unless
# GLINT_SKIP_SANITIZE=1, builds again with AddressSanitizer + UBSan and runs
# the unit tests there too (all but the window's), and unless GLINT_SKIP_TSAN=1
# builds the test programs that run threads with ThreadSanitizer and runs
# their threaded tests (those labelled "threads").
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

if [ "${GLINT_SKIP_TSAN:-0}" != 1 ]; then
  tsan_tests=(test_base test_codes test_media test_nearby test_wifi test_desktop)
  cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLINT_TSAN=ON "$werror" \
    -DGLINT_BENCH=OFF -DGLINT_CLI=OFF -DGLINT_DESKTOP=OFF >/dev/null
  cmake --build "$root/build-tsan" --target "${tsan_tests[@]}"
  (cd "$root/build-tsan" &&
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j2 --timeout 1800 -L threads)
fi

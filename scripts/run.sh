#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with any paths given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ -x "$root/build/glint-desktop/glintpost" ]; then
  exec "$root/build/glint-desktop/glintpost" "$@"
fi
exec "$root/build/glint-cli/glint" --help

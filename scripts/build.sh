#!/usr/bin/env bash
# Configures and builds Tolvek (the UI is built with Vite and embedded).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${TOLVEK_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEK_BUILD_UI=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

#!/bin/sh
# Start-up of Tolvek against WebKitGTK's MiniBrowser: first paint and memory, medians.
# usage: bench/startup_bench.sh [build-dir] [runs]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-10}
cmake --build "$build" -j"$(nproc)" --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/startup_bench.mjs" "$runs"

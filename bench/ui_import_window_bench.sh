#!/bin/sh
# GitHub's REST description imported in the real window: time to the notice, frame gaps, memory.
# usage: bench/ui_import_window_bench.sh [build-dir] [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-3}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_import_window_bench.mjs" "$runs"

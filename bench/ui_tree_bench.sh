#!/bin/sh
# The collection tree and tab bar with 10,000 requests in the real window; medians and ratios.
# usage: bench/ui_tree_bench.sh [build-dir] [runs]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_tree_bench.mjs" "$runs"

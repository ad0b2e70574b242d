#!/bin/sh
# The application store at scale in the real window: load, edits, one save, memory.
# usage: bench/store_bench.sh [build-dir] [sizes] [restarts]
#   sizes: comma-separated request counts, "seed" for the first-start data (default seed,1000,10000,50000)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
sizes=${2:-seed,1000,10000,50000}
restarts=${3:-5}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/store_bench.mjs" "$sizes" "$restarts"

#!/bin/sh
# The collection runner in the real window against newman on the same loopback nginx and the same
# Postman file, imported through the Import dialog: 1,000 GETs with one test each (throughput, CPU),
# then 10,000 (memory, frames), on all cores and then pinned to two (RUNNER_BENCH_PIN, default 0,1).
# usage: bench/ui_runner_bench.sh [build-dir] [runs] [big-count]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-3}
big=${3:-10000}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_runner_bench.mjs" "$runs" "$big"

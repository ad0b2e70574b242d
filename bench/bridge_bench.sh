#!/bin/sh
# Command bridge latency from the page of the real window: p50/p99 and a 10 MiB argument.
# usage: bench/bridge_bench.sh [build-dir] [calls]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
calls=${2:-10000}
cmake --build "$build" -j"$(nproc)" --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/bridge_bench.mjs" "$calls"

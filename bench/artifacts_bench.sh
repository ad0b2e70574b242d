#!/bin/sh
# Artifact store throughput: builds the driver and prints per-run figures and medians.
# usage: bench/artifacts_bench.sh [build-dir] [runs] [size-in-MiB]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
runs=${2:-5}
size=${3:-256}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DTOLVEK_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
log="$build/artifacts_bench.build.log"
cmake --build "$build" -j"$(nproc)" --target artifacts_bench >"$log" 2>&1 || { cat "$log"; exit 1; }
exec "$build/tests/artifacts_bench" "$runs" "$size"

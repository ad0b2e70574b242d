#!/bin/sh
# Argument reader: deep (44,000 levels) and small texts against nlohmann's parse in the same run.
# usage: bench/args_bench.sh [build-dir] [runs] [depth]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
runs=${2:-5}
depth=${3:-44000}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DTOLVEK_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
log="$build/args_bench.build.log"
cmake --build "$build" -j"$(nproc)" --target args_bench >"$log" 2>&1 || { cat "$log"; exit 1; }
exec "$build/tests/args_bench" "$runs" "$depth"

#!/bin/sh
# git_status through the dispatcher vs git run directly: prints medians and their ratio.
# usage: bench/git_bench.sh [build-dir] [runs] [files]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
runs=${2:-31}
files=${3:-10000}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DTOLVEK_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target git_bench >/dev/null
exec "$build/tests/git_bench" "$runs" "$files"

#!/bin/sh
# GraphQL subscription relay: messages per second and per-message latency at the
# event emit point, against a bare WebSocket client measured in the same run.
# usage: bench/graphql_bench.sh [build-dir] [runs] [messages] [gap-us]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
runs=${2:-5}
messages=${3:-10000}
gap=${4:-200}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DTOLVEK_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target graphql_bench >/dev/null
TOLVEK_SOURCE_DIR="$here" exec "$build/tests/graphql_bench" "$runs" "$messages" "$gap"

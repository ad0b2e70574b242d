#!/bin/sh
# GraphQL screens in the real window: schema load against graphql-js alone, explorer and docs open and
# scroll, and 10,000 subscription messages (frame gaps, memory). Medians and ratios.
# usage: bench/ui_graphql_bench.sh [build-dir] [runs]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_graphql_bench.mjs" "$runs"

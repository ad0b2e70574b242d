#!/bin/sh
# Large command arguments and answers in the real window: the app-scheme path against the
# script-message path and a bare scheme fetch, medians; small calls against WebKit's bare
# round trip.   usage: bench/bridge_fastpath_bench.sh [build-dir] [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-10}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/bridge_fastpath_bench.mjs" "$runs"

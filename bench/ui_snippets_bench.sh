#!/bin/sh
# All eight code snippets for a request with a 1 MiB body, in node and in the real window; medians and
# the ratio to a one-pass anchor. usage: bench/ui_snippets_bench.sh [build-dir] [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-30}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_snippets_bench.mjs" "$runs" --window

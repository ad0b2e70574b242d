#!/bin/sh
# The environments view with 1,000 environments: open and search, against plain rows as the anchor.
# usage: bench/environments_bench.sh [build-dir] [runs]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-15}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/environments_bench.mjs" "$runs"

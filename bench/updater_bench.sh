#!/bin/sh
# Update download against curl + minisign + tar of the same release, in the real window.
# usage: bench/updater_bench.sh [build-dir] [runs]   (the build must embed the UI; needs minisign)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
cmake --build "$build" -j4 --target tolvek tolvek_update_test_app >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/updater_bench.mjs" "$runs"

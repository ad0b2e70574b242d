#!/bin/sh
# Theme switch and opening Settings in the real window: medians against anchors of the same run.
# usage: bench/ui_settings_bench.sh [build-dir] [runs]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-10}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_settings_bench.mjs" "$runs"

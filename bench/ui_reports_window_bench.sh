#!/bin/sh
# Run reports of a stored 10,000-result run exported in the real window; medians and ratios.
# usage: bench/ui_reports_window_bench.sh [build-dir] [runs] [results]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_reports_window_bench.mjs" "${2:-3}" "${3:-10000}"

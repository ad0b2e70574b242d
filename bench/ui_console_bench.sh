#!/bin/sh
# The console in the real window: appending to 10,000 and 20,000 entries, and the memory of trace
# entries and of a run's INFO lines, each against an anchor of the same run.
# usage: bench/ui_console_bench.sh [build-dir] [append runs] [memory rounds]
# (ONLY=append or ONLY=memory runs one section; SETTLE_MS, SAMPLES, SAMPLE_GAP_MS tune the readings;
# BATCH is the number of appends per unpainted script batch)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_console_bench.mjs" "${2:-40}" "${3:-3}"

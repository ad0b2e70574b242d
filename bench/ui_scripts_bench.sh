#!/bin/sh
# Script sandboxes in the real window: one test-script run (time and web-process CPU) vs new Function
# in a running worker, jsonSchema over 1 MiB, frame gaps during an endless loop, web-process memory
# over 1,000 runs.
# usage: bench/ui_scripts_bench.sh [build-dir] [runs] [memory-runs]   (the build must embed the UI)
# TOLVEK_BENCH_CPU_ONLY=1 stops after the CPU figures of one run.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_scripts_bench.mjs" "${2:-300}" "${3:-1000}"

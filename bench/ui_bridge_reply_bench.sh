#!/bin/sh
# Large command answers (stored-body slices, a large inline JSON answer) in the real window: round trip,
# frame gaps, the page's longest task and the main-thread CPU of both processes, against an idle wait.
# usage: [CASES=slice,decode,loop,inline] [PERF=seconds] bench/ui_bridge_reply_bench.sh [build-dir] [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_bridge_reply_bench.mjs" "${2:-9}"

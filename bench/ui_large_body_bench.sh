#!/bin/sh
# A 10 MiB inline JSON body and stored 100 MiB / 1 GiB bodies (preview, whole loading to the cap) in the
# real window, and a jar of 1,000 cookies; each against an anchor of the same run.
# usage: [SECTIONS=inline,stored,jar] bench/ui_large_body_bench.sh [build-dir] [sizes-MiB] [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_large_body_bench.mjs" "${2:-100,1024}" "${3:-3}"

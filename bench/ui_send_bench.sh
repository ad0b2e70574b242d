#!/bin/sh
# Send -> response on screen in the real window vs the native answer (small and 204 responses); an
# 8.65 MiB answer through the bridge vs JSON.parse; a 10 MiB JSON formatted.
# usage: bench/ui_send_bench.sh [build-dir] [small-runs] [large-runs] [204-runs]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_send_bench.mjs" "${2:-200}" "${3:-7}" "${4:-1000}"

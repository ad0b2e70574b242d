#!/bin/sh
# The web view's frame cost per display setting (compositing mode, renderer, GL, X depth) in the
# real window: idle page, typing in the URL bar, scrolling the tree; medians side by side.
# usage: bench/ui_frames_bench.sh [build-dir] [runs] [setting names...]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-3}
[ $# -gt 2 ] && shift 2 || set --
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_frames_bench.mjs" "$runs" "$@"

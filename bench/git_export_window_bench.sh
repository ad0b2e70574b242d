#!/bin/sh
# Git-folder export in the real window, through the bridge (first, after one edit, nothing changed).
# usage: bench/git_export_window_bench.sh [build-dir] [runs]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/git_export_window_bench.mjs" "$runs"

#!/bin/sh
# Keystroke to paint in the URL bar and the 1 MiB body editor against a bare CodeMirror editor, medians.
# usage: bench/ui_editor_bench.sh [build-dir] [keys]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
keys=${2:-60}
cmake --build "$build" -j4 --target tolvek >/dev/null
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_editor_bench.mjs" "$keys"

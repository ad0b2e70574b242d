#!/bin/sh
# axe-core over seventeen screens in the real window, dark and light: violation nodes per screen,
# rule and impact, and the contrast pairs that fail.
# usage: bench/a11y_sweep.sh [build-dir] [--details] [--json file] [--shots dir]   (the build must embed the UI)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
case "${1:-}" in --*|'') ;; *) build=$1; shift ;; esac
cmake --build "$build" -j4 --target tolvek >/dev/null
"$here/scripts/ensure-npm-deps.sh" "$here/tests/peers"
TOLVEK_BINARY="$build/tolvek" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/a11y_sweep.mjs" "$@"

#!/bin/sh
# The application shell in the real window: time to interactive against the plain start page it
# replaced, global search over 10,000 requests per keystroke, longest frame gap; medians.
# usage: bench/ui_shell_bench.sh [build-dir] [runs]   (the build must embed the UI)
#        TOLVEK_BEFORE_COMMIT=08d5af3 bench/ui_shell_bench.sh ...   also times that commit's shell
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-10}
# The anchor: the start page as it was before the shell (same loader and store, no shell).
anchor_commit=d0362ba
cmake --build "$build" -j4 --target tolvek >/dev/null
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
git -C "$here" archive "$anchor_commit" ui/src ui/index.html ui/vite.config.ts ui/tsconfig.json ui/package.json ui/public | tar -x -C "$src"
ln -s "$here/ui/node_modules" "$src/ui/node_modules"
(cd "$src/ui" && npx vite build --logLevel error --outDir "$build/bench-anchor-dist" --emptyOutDir)
# TOLVEK_BEFORE_COMMIT=<commit>: that commit's shell is built and timed beside this one
# (or TOLVEK_BEFORE_DIST=<dir>, a build made elsewhere).
if [ -n "${TOLVEK_BEFORE_COMMIT:-}" ]; then
  before_src=$(mktemp -d)
  git -C "$here" archive "$TOLVEK_BEFORE_COMMIT" ui/src ui/index.html ui/vite.config.ts ui/tsconfig.json ui/package.json ui/public | tar -x -C "$before_src"
  ln -s "$here/ui/node_modules" "$before_src/ui/node_modules"
  (cd "$before_src/ui" && npx vite build --logLevel error --outDir "$build/bench-before-dist" --emptyOutDir)
  rm -rf "$before_src"
  TOLVEK_BEFORE_DIST="$build/bench-before-dist"
  export TOLVEK_BEFORE_DIST
fi
TOLVEK_BINARY="$build/tolvek" TOLVEK_ANCHOR_DIST="$build/bench-anchor-dist" exec "$here/scripts/with-display.sh" --new-display node "$here/bench/ui_shell_bench.mjs" "$runs"

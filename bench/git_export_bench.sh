#!/bin/sh
# Git-folder export benchmark over the real disk and real git: in node (the page's code with node's
# file calls standing in for the native ones), then, given a build folder, in the real window.
# usage: bench/git_export_bench.sh [runs] [build-dir]   BRIDGE_TURN=1 adds one event-loop turn per native call in node
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
node "$here/bench/git_export_bench.mjs" "${1:-7}"
if [ -n "${2:-}" ]; then
  echo
  exec "$here/bench/git_export_window_bench.sh" "$2" "${1:-7}"
fi

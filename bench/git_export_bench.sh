#!/bin/sh
# Git-folder export benchmark (node over the real disk and real git; no window needed).
# usage: bench/git_export_bench.sh [runs]        BRIDGE_TURN=1 adds one event-loop turn per native call
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
exec node "$here/bench/git_export_bench.mjs" "${1:-7}"

#!/bin/sh
# Run reports of 10,000 results (HTML, JUnit XML, PDF); medians and the ratio to the anchor.
# usage: bench/ui_reports_bench.sh [runs] [results]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
exec node "$here/bench/ui_reports_bench.mjs" "${1:-5}" "${2:-10000}"

#!/bin/sh
# Import of a large public OpenAPI description, export and OpenAPI generation of 5,000 requests,
# the cURL parser: medians and ratios against anchors measured in the same run.
# usage: bench/ui_import_export_bench.sh [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
exec node "$here/bench/ui_import_export_bench.mjs" "${1:-5}"

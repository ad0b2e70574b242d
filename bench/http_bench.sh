#!/bin/sh
# Builds and runs the HTTP engine benchmarks; pass gets, big or cancel to run one.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-http}
cmake -S "$here" -B "$build" -DTOLVEK_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target http_bench -j8 >/dev/null
TOLVEK_SOURCE_DIR="$here" TOLVEK_BINARY_DIR="$build" exec "$build/tests/http_bench" "$@"

#!/usr/bin/env bash
# Checks that the native layers point down, builds Tolvek with its tests and runs every test: the
# UI's type check, its layer rules and unit tests, then the native, server, install and end-to-end
# suites through CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/check-layers.sh"
"$here/scripts/build.sh"
build="${TOLVEK_BUILD_DIR:-$here/build}"
(cd "$here/ui" && npx tsc --noEmit -p . && npm run --silent layers && npx vitest run)
jobs="${TOLVEK_TEST_JOBS:-$(nproc)}"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600

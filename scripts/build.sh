#!/usr/bin/env bash
# Configures and builds Tolvek (the UI is built with Vite and embedded): by default with its tests,
# after installing what building and testing need. With --app it installs and builds only what running
# needs: a new build folder is configured with the tests off, and only the executable is built.
# Usage: scripts/build.sh [--app]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tests=ON
[[ "${1:-}" == "--app" ]] && tests=OFF
if [[ $tests == ON ]]; then "$here/scripts/setup.sh" --tests; else "$here/scripts/setup.sh"; fi
build="${TOLVEK_BUILD_DIR:-$here/build}"
cache="$build/CMakeCache.txt"
if [[ ! -f "$cache" ]]; then
  # Ninja's builds that change nothing take a fraction of make's, which a second run.sh waits for.
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEK_BUILD_UI=ON \
    -DTOLVEK_BUILD_TESTS=$tests >/dev/null
elif [[ $tests == ON ]] && ! grep -q '^TOLVEK_BUILD_TESTS:BOOL=ON$' "$cache"; then
  cmake -S "$here" -B "$build" -DTOLVEK_BUILD_TESTS=ON >/dev/null
fi
# A folder configured with the tests keeps them; running needs only the executable.
target=()
[[ $tests == OFF ]] && target=(--target tolvek)
cmake --build "$build" -j"${TOLVEK_BUILD_JOBS:-$(nproc)}" "${target[@]}"

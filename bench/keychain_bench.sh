#!/bin/sh
# keychain_read_all wall time with 200 keys, on a throwaway unlocked gnome-keyring.
# usage: bench/keychain_bench.sh [build-dir] [runs] [keys]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
runs=${2:-15}
keys=${3:-200}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DTOLVEK_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target keychain_bench >/dev/null
exec "$here/tests/keychain/with_keyring.sh" "$build/tests/keychain_bench" "$runs" "$keys"

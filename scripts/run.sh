#!/usr/bin/env bash
# Builds and starts Tolvek. Without a display it runs under Xvfb and says how to
# take a screenshot of it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"
binary="${TOLVEK_BUILD_DIR:-$here/build}/tolvek"
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$binary" "$@"
fi
exec "$here/scripts/with-display.sh" bash -c '
  echo "Tolvek runs on the virtual display $DISPLAY."
  echo "Screenshot: DISPLAY=$DISPLAY import -window root tolvek.png"
  exec "$0" "$@"' "$binary" "$@"

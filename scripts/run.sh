#!/usr/bin/env bash
# Installs what running Tolvek needs (no test tools), builds it and starts it. Without a display it
# runs under Xvfb and says how to take a screenshot of it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh" --app
binary="${TOLVEK_BUILD_DIR:-$here/build}/tolvek"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$binary" "$@"
fi
exec "$here/scripts/with-display.sh" bash -c '
  echo "Tolvek runs on the virtual display $DISPLAY."
  echo "Screenshot: DISPLAY=$DISPLAY import -window root tolvek.png (import: apt-get install imagemagick)"
  exec "$0" "$@"' "$binary" "$@"

#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an X display: the current
# one when there is a display, otherwise a fresh Xvfb (+ openbox as window manager).
# Usage: scripts/with-display.sh [--new-display] COMMAND...
set -euo pipefail
new_display=0
if [[ "${1:-}" == "--new-display" ]]; then new_display=1; shift; fi

if [[ -z "${TOLVEK_IN_SESSION:-}" ]]; then
  export TOLVEK_IN_SESSION=1
  exec dbus-run-session -- "$0" $([[ $new_display == 1 ]] && echo --new-display) "$@"
fi

cleanup() {
  [[ -n "${WM_PID:-}" ]] && kill "$WM_PID" 2>/dev/null || true
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

if [[ $new_display == 1 || -z "${DISPLAY:-}" ]]; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r num <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$num"
  openbox >/dev/null 2>&1 &
  WM_PID=$!
  for _ in $(seq 50); do xdotool getactivewindow >/dev/null 2>&1 && break; xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
fi
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=1
"$@"

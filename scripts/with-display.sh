#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an X display: the current
# one when there is a display, otherwise a fresh Xvfb (+ openbox as window manager).
# Everything started here ends with the command.
# Usage: scripts/with-display.sh [--new-display] COMMAND...
set -euo pipefail
new_display=0
if [[ "${1:-}" == "--new-display" ]]; then new_display=1; shift; fi

# Ends a process and everything it started, children first.
end_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do end_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
cleanup() {
  [[ -n "${WM_PID:-}" ]] && kill "$WM_PID" 2>/dev/null || true
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
  [[ -n "${BUS_PID:-}" ]] && end_tree "$BUS_PID"
  return 0
}
trap cleanup EXIT

# The private session bus. Its daemon, and every service it starts (the accessibility bus, the
# keyring), writes to /dev/null rather than to our output: a service still starting when the command
# ends would otherwise keep the caller's pipes open, and ctest waits for them until its time limit.
bus_info=$(mktemp)
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$bus_info" 4>"$bus_info.pid" \
  </dev/null >/dev/null 2>&1
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$bus_info")
BUS_PID=$(head -n 1 "$bus_info.pid")
rm -f "$bus_info" "$bus_info.pid"
[[ -n "$DBUS_SESSION_BUS_ADDRESS" && -n "$BUS_PID" ]] || { echo "with-display: the session bus did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS

if [[ $new_display == 1 || -z "${DISPLAY:-}" ]]; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  # -noreset: by default the server starts over each time its last client leaves, and a client
  # connecting just then is turned away; the window manager, started while the check below
  # connects and leaves, then ended with "Failed to open the display" and the command ran with
  # no window manager (no dialog ever became a managed window).
  Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp -noreset 9>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r num <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$num"
  # The window manager is up once the root window names its check window ("window id # ...";
  # xprop's "no such atom on any window" is not that). One that ended is started again.
  wm_up() { [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *'window id #'* ]]; }
  for _ in 1 2 3; do
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do wm_up && break; kill -0 "$WM_PID" 2>/dev/null || break; sleep 0.1; done
    wm_up && break
    kill "$WM_PID" 2>/dev/null || true
    WM_PID=""
  done
  wm_up || { echo "with-display: the window manager did not start on $DISPLAY" >&2; exit 1; }
  # Xvfb has no GPU: the web view's "GPU" painting runs on Mesa's software GL, which costs more than
  # Skia's own CPU painting (bench/ui_frames_bench.sh: frames about twice as quick). Compositing stays
  # on, as without it the driver's screenshot of a settled page can wait for a paint that never comes.
  # A caller's own value (e.g. 0) is kept.
  export WEBKIT_SKIA_ENABLE_CPU_RENDERING="${WEBKIT_SKIA_ENABLE_CPU_RENDERING-1}"
fi
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=1
"$@"

#!/usr/bin/env bash
# Starts Tolvek as a desktop launcher would (no test switches) on the display it is given and checks
# how it shows: the window's class is the application's identifier, as its desktop entry expects, and
# the web view keeps its caches in the cache folder while its storage stays in the data folder.
# Usage (under scripts/with-display.sh): check_window.sh TOLVEK_BINARY SOURCE_DIR
set -euo pipefail
binary=$1 src=$2
. "$(dirname "$0")/common.sh"
tmp=$(mktemp -d)
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
mkdir -p "$HOME"
"$binary" >"$tmp/log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT

# Waits up to 60 s for a command to succeed.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "Tolvek ended while waiting for $what: $(cat "$tmp/log")"
    sleep 0.1
  done
  fail "no $what after 60 s"
}
window() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1; }
has_window() { [[ -n "$(window)" ]]; }
wait_for "window" has_window
wm_class=$(xprop -id "$(window)" WM_CLASS)
[[ "$wm_class" == "WM_CLASS(STRING) = \"$app_id\", "* ]] || fail "window class: $wm_class"

cache="$XDG_CACHE_HOME/$app_id/webview"
data="$XDG_DATA_HOME/$app_id/webview"
# The page opens its database at start; the web view's network cache starts with it.
wait_for "the page's database in the data folder" test -d "$data/data/databases/indexeddb"
wait_for "the network cache in the cache folder" test -d "$cache/WebKitCache"
[[ $(stat -c %a "$XDG_CACHE_HOME/$app_id") == 700 && $(stat -c %a "$cache") == 700 ]] || fail "cache folder not private"
[[ ! -e "$data/cache" ]] || fail "a cache in the data folder: $(ls "$data/cache")"
echo "window class: $wm_class; caches: $(ls "$cache" | tr '\n' ' ')"

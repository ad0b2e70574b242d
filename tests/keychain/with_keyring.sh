#!/bin/sh
# Runs a command on a private session bus with an unlocked gnome-keyring, its
# data and runtime folders in a temp folder that is removed afterwards.
#   with_keyring.sh PROGRAM [ARGS...]
set -eu
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvek-keyring-XXXXXX")
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT INT TERM
mkdir -m 700 "$tmp/run"
mkdir -p "$tmp/data" "$tmp/config"
export XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"
export TOLVEK_KEYRING_READY=1
unset DBUS_SESSION_BUS_ADDRESS
# Without --unlock the daemon would try to prompt and every call would fail.
status=0
dbus-run-session -- sh -c '
  printf %s "tolvek-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# Installs a folder's npm packages from its lock file when they are missing or
# the lock changed. Safe to run from parallel test processes.
set -euo pipefail
dir="$(cd "$1" && pwd)"
stamp="$dir/node_modules/.tolvek-lock-stamp"
exec 9>"${TMPDIR:-/tmp}/tolvek-npm-ci-$(echo "$dir" | cksum | cut -d' ' -f1).lock"
flock 9
if [[ ! -f "$stamp" ]] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$dir/package-lock.json" "$stamp"
fi

#!/usr/bin/env bash
# Installs a folder's npm packages from its lock file when they are missing or
# the lock changed. Safe to run from parallel test processes.
set -euo pipefail
dir="$(cd "$1" && pwd)"
stamp="$dir/node_modules/.tolvek-lock-stamp"
exec 9>"${TMPDIR:-/tmp}/tolvek-npm-ci-$(echo "$dir" | cksum | cut -d' ' -f1).lock"
flock 9
if [[ ! -f "$stamp" ]] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
  # npm has been seen to finish installing and then never exit (its registry connections left open):
  # each attempt gets a time limit, and a hung or failed one is tried again from scratch.
  for attempt in 1 2 3; do
    if (cd "$dir" && timeout --kill-after=10 "${TOLVEK_NPM_CI_TIMEOUT:-300}" npm ci --no-audit --no-fund --loglevel=error); then
      break
    fi
    [[ $attempt == 3 ]] && { echo "ensure-npm-deps: npm ci in $dir failed three times" >&2; exit 1; }
    echo "ensure-npm-deps: npm ci in $dir failed or hung (attempt $attempt); trying again" >&2
  done
  cp "$dir/package-lock.json" "$stamp"
fi

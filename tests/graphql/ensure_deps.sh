#!/usr/bin/env bash
# Installs the test servers' npm packages from the lock file when they are
# missing or the lock changed. Safe to run from parallel test processes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
stamp="$here/node_modules/.tolvek-lock-stamp"
exec 9>"${TMPDIR:-/tmp}/tolvek-graphql-npm-ci.lock"
flock 9
if [[ ! -f "$stamp" ]] || ! cmp -s "$here/package-lock.json" "$stamp"; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$stamp"
fi

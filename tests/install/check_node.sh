#!/usr/bin/env bash
# The set-up's Node.js check: a missing or older node stops it with what was found, what is needed and
# how to get one on Debian; the needed version is the one the interface's package states, every
# package of its lock accepts it (their own "engines"), and the README promises the same.
# Usage: check_node.sh SOURCE_DIR
set -euo pipefail
src=$1
. "$(dirname "$0")/common.sh"
need=$("$src/scripts/node-check.sh" --need)
[[ "$need" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "needed version '$need'"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A PATH with only what the check itself runs, and a node that answers a given version.
mkdir -p "$tmp/tools"
for t in bash sed head dirname dpkg; do ln -s "$(command -v "$t")" "$tmp/tools/$t"; done
with_node() {
  rm -f "$tmp/tools/node"
  if [[ $1 != none ]]; then printf '#!/bin/sh\necho %s\n' "$1" >"$tmp/tools/node" && chmod +x "$tmp/tools/node"; fi
}
older="v${need%%.*}.$(( $(cut -d. -f2 <<<"$need") - 1 )).9"
for v in none v18.20.4 "$older"; do
  with_node "$v"
  rc=0
  msg=$(PATH="$tmp/tools" "$src/scripts/node-check.sh" 18.20.4+dfsg-1~deb12u2 2>&1) || rc=$?
  [[ $rc == 1 ]] || fail "node $v: exit $rc"
  want_found="found: Node.js $v at $tmp/tools/node."
  [[ $v == none ]] && want_found="found: no Node.js (no node on PATH)."
  for text in "Node.js $need or later" "$want_found" "nodejs package is 18.20.4+dfsg-1~deb12u2" \
    "npm install -g node@${need%%.*}" "Then run this command again."; do
    grep -qF -- "$text" <<<"$msg" || fail "node $v: the message lacks '$text':"$'\n'"$msg"
  done
  PATH="$tmp/tools" "$src/scripts/node-check.sh" --quiet 2>&1 | grep -q . && fail "--quiet printed something"
done
for v in "v$need" "v$(( ${need%%.*} + 2 )).0.0"; do
  with_node "$v"
  PATH="$tmp/tools" "$src/scripts/node-check.sh" >/dev/null 2>&1 || fail "node $v is refused"
done

# Every locked package accepts the stated version (npm's own semver decides).
npm_cli=$(readlink -f "$(command -v npm)")
refused=$(node - "$src/ui/package-lock.json" "$need" "$npm_cli" <<'JS'
const [lockPath, need, npmCli] = process.argv.slice(2);
const { createRequire } = require('node:module');
const semver = createRequire(npmCli)('semver');
const lock = require(lockPath);
const root = lock.packages[''].engines?.node;
if (!root || semver.minVersion(root).version !== need) console.log(`the lock's root engines ${root} is not >=${need}`);
for (const [name, p] of Object.entries(lock.packages)) {
  if (name && !p.optional && p.engines?.node && !semver.satisfies(need, p.engines.node)) console.log(`${name}@${p.version} wants node ${p.engines.node}`);
}
JS
)
[[ -z "$refused" ]] || fail "locked packages refuse Node.js $need:"$'\n'"$refused"
promise="Node.js ${need%.*} or later"
grep -qF "$promise" "$src/README.md" || fail "README does not say '$promise'"
echo "node check: needs $need; missing, v18.20.4 and $older refused with the message; every locked package accepts $need"

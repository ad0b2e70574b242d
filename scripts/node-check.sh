#!/usr/bin/env bash
# Checks that the node on PATH is as new as the interface's build needs (ui/package.json, "engines").
# Exit 0 when it is; otherwise exit 1 and, unless --quiet, say which version was found, which is
# needed and how to get one on Debian. --need prints the needed version and exits.
# Usage: scripts/node-check.sh [--quiet | --need] [APT_NODEJS_VERSION]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
need=$(sed -n '/"engines"/,/}/s/.*"node": *">= *\([0-9][0-9.]*\)".*/\1/p' "$here/ui/package.json" | head -n 1)
[[ -n "$need" ]] || { echo "ui/package.json states no Node.js version (engines)" >&2; exit 2; }
mode=${1:-}
if [[ $mode == --need ]]; then
  echo "$need"
  exit 0
fi
[[ $mode == --quiet ]] && shift
apt_version=${1:-}

if found=$(node --version 2>/dev/null) && dpkg --compare-versions "${found#v}" ge "$need"; then exit 0; fi
[[ $mode == --quiet ]] && exit 1
if command -v node >/dev/null; then
  found="Node.js ${found:-(no version)} at $(command -v node)"
else
  found="no Node.js (no node on PATH)"
fi
{
  echo "Tolvek's interface is built with Node.js $need or later (ui/package.json, \"engines\");"
  echo "found: $found."
  [[ -n "$apt_version" ]] && echo "This system's nodejs package is $apt_version, which is older."
  echo "To get a newer Node.js on Debian 12:"
  echo "  - with Debian's npm:  apt-get install nodejs npm && npm install -g node@20"
  echo "    (Node.js 20 from the npm registry, as /usr/local/bin/node, ahead of /usr/bin on PATH)"
  echo "  - or Node.js 20 or 22 from NodeSource's Debian repository (apt-get install nodejs)"
  echo "Then run this command again."
} >&2
exit 1

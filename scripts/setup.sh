#!/usr/bin/env bash
# Installs what building and running Tolvek needs on Debian 12; with --tests also what its tests and
# benchmarks need. Idempotent and quick when all is there: one package query, no apt-get update, and
# npm ci only where a lock changed. Stops at once when no Node.js new enough for the interface's build
# is to be had, saying what it found and how to get one.
# Usage: scripts/setup.sh [--tests]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
with_tests=0
[[ "${1:-}" == "--tests" ]] && with_tests=1

# Building and running: the compiler, CMake, the -dev packages of the libraries Tolvek links, and what it
# calls while it runs (git for git-folder sync, xdg-open for links, the TLS roots, the desktop settings).
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsecret-1-dev
  libcurl4-openssl-dev libssl-dev libidn2-dev libbrotli-dev zlib1g-dev libboost1.81-dev nlohmann-json3-dev
  libsodium-dev libarchive-dev
  git xdg-utils glib-networking gsettings-desktop-schemas
)
# Only without a display: a virtual one with a window manager, and a private session bus
# (scripts/with-display.sh).
DISPLAY_PACKAGES=(xvfb openbox x11-utils dbus procps)
# Tests and benchmarks: the window driver, keyring, loopback servers, the programs the tests check
# Tolvek's files and requests with, the install checks, and /usr/bin/time and perf for the benchmarks.
TEST_PACKAGES=(
  "${DISPLAY_PACKAGES[@]}" webkit2gtk-driver xdotool imagemagick
  libgtest-dev libgmock-dev
  gnome-keyring libsecret-tools
  nginx libnginx-mod-http-brotli-filter brotli openssl curl gzip python3 python3-requests
  php-cli php-curl default-jdk-headless libokhttp-java
  fonts-dejavu-core poppler-utils libxml2-utils minisign
  desktop-file-utils appstream dpkg-dev
  time linux-perf
)

packages=("${RUN_PACKAGES[@]}")
if ((with_tests)); then
  packages+=("${TEST_PACKAGES[@]}")
elif [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  packages+=("${DISPLAY_PACKAGES[@]}")
fi

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
apt_updated=0
apt_update() {
  ((apt_updated)) && return 0
  # A fresh Debian 12 installed with a root password has no sudo: say so rather than fail on it.
  if [[ -n "$SUDO" ]] && ! command -v sudo >/dev/null; then
    echo "setup: installing packages needs root, and sudo is not installed: run this as root, or install sudo" >&2
    echo "setup: (as root: apt-get install sudo && adduser $(id -un) sudo, then log in again)" >&2
    exit 1
  fi
  $SUDO apt-get update -qq
  apt_updated=1
}

# The packages of the list that are not installed, from one query.
not_installed() {
  local -A installed=()
  local p status
  while read -r p status; do
    [[ "$status" == ii ]] && installed[$p]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null || true)
  for p in "$@"; do [[ -n "${installed[$p]:-}" ]] || echo "$p"; done
}

# Node.js: the interface's build needs the version its package states. Without one on PATH, Debian's
# nodejs is taken when it is new enough; otherwise the set-up stops before installing anything.
apt_candidate() {
  apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -v '(none)' | head -n 1 || true
}
node_packages=()
if ! "$here/scripts/node-check.sh" --quiet; then
  candidate=$(apt_candidate nodejs)
  if [[ -z "$candidate" ]]; then
    echo "setup: no usable Node.js on PATH; looking for Debian's nodejs (apt-get update)"
    apt_update
    candidate=$(apt_candidate nodejs)
  fi
  # The upstream part of a Debian version: 18.20.4+dfsg-1~deb12u2 -> 18.20.4.
  upstream=$(sed -E 's/^[0-9]+://; s/[-+~].*$//' <<<"$candidate")
  if [[ -n "$upstream" ]] && dpkg --compare-versions "$upstream" ge "$("$here/scripts/node-check.sh" --need)"; then
    node_packages=(nodejs)
  else
    "$here/scripts/node-check.sh" "$candidate" 2>&1 | sed 's/^/setup: /' >&2
    exit 1
  fi
fi

missing=()
while IFS= read -r p; do missing+=("$p"); done < <(not_installed "${packages[@]}" "${node_packages[@]+"${node_packages[@]}"}")
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A Node.js that comes without npm (Debian's own nodejs) gets Debian's npm.
if ! command -v npm >/dev/null; then
  echo "setup: installing npm"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
fi
if ((${#node_packages[@]})); then
  hash -r
  "$here/scripts/node-check.sh" 2>&1 | sed 's/^/setup: /' >&2 || exit 1
fi

# npm packages, each folder pinned by its own lock: the interface; with the tests also the GraphQL test
# servers and the peers the tests and benchmarks check Tolvek against.
npm_dirs=(ui)
((with_tests)) && npm_dirs+=(tests/graphql tests/peers)
for dir in "${npm_dirs[@]}"; do
  "$here/scripts/ensure-npm-deps.sh" "$here/$dir"
done

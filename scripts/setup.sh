#!/usr/bin/env bash
# Installs what building and testing Tolvek needs on Debian 12. Idempotent:
# only missing packages are installed, npm ci runs only when the lock changed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

APT_PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth openbox xdotool x11-utils imagemagick
  libcurl4-openssl-dev libssl-dev libidn2-dev libbrotli-dev brotli zlib1g-dev
  libboost1.81-dev libboost-url1.81-dev nlohmann-json3-dev
  libsodium-dev libarchive-dev libsecret-1-dev libsecret-tools gnome-keyring
  dbus dbus-x11 procps uuid-dev xdg-utils glib-networking gsettings-desktop-schemas
  libgtest-dev libgmock-dev
  nginx libnginx-mod-http-brotli-filter openssl curl python3 gzip
  nodejs npm
  fonts-dejavu-core poppler-utils libxml2-utils minisign
  python3-requests php-cli php-curl default-jdk-headless libokhttp-java
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine that already has Node.js 20 from elsewhere keeps it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages, each folder pinned by its own lock: the UI, the GraphQL test
# servers, and the peers the tests and benchmarks check Tolvek against.
for dir in ui tests/graphql tests/peers; do
  "$here/scripts/ensure-npm-deps.sh" "$here/$dir"
done

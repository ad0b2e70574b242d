#!/usr/bin/env bash
# Builds a release archive of Tolvek, the only thing the updater installs:
#   tolvek-<version>/tolvek            the executable
#   tolvek-<version>/.tolvek-release   the marker every release carries
# With a minisign secret key it also signs the archive and writes the feed document
# releases/linux/<arch>/latest.json that points at it.
# With --deb it builds a Debian package instead: what `cmake --install` puts under /usr, with the
# Depends found from the shared libraries the executable links (dpkg-shlibdeps, from dpkg-dev).
#
# Usage: scripts/package.sh [--build-dir DIR] [--out DIR] [--version X.Y.Z]
#                           [--key MINISIGN_SECRET_KEY] [--base-url https://…] [--notes FILE]
#        scripts/package.sh --deb [--build-dir DIR] [--out DIR] [--version X.Y.Z] [--maintainer "Name <mail>"]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TOLVEK_BUILD_DIR:-$here/build}"
out=""
version=""
key=""
base_url=""
notes=""
deb=0
maintainer="Tolvek maintainers <maintainers@tolvek.invalid>"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --key) key="$2"; shift 2 ;;
    --base-url) base_url="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --deb) deb=1; shift ;;
    --maintainer) maintainer="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

exe="$build_dir/tolvek"
[[ -x "$exe" ]] || { echo "no executable at $exe (build the tolvek target first)" >&2; exit 1; }
if [[ -z "$version" ]]; then
  version="$(sed -n 's/^project(tolvek VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
fi
arch="$(uname -m)"
out="${out:-$build_dir/release}"
if ((deb)); then
  exec "$here/scripts/package-deb.sh" "$build_dir" "$out" "$version" "$maintainer"
fi
name="tolvek-$version"
archive="$out/$name-linux-$arch.tar.gz"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name" "$out"
install -m 0755 "$exe" "$stage/$name/tolvek"
printf '%s\n' "$version" > "$stage/$name/.tolvek-release"
tar --owner=0 --group=0 --numeric-owner -czf "$archive" -C "$stage" "$name"
echo "archive: $archive"

if [[ -n "$key" ]]; then
  command -v minisign >/dev/null || { echo "minisign is needed to sign (apt-get install minisign)" >&2; exit 1; }
  minisign -S -s "$key" -m "$archive" -t "tolvek $version linux-$arch"
  [[ -n "$base_url" ]] || { echo "--base-url is needed for the feed entry" >&2; exit 1; }
  feed_dir="$out/releases/linux/$arch"
  mkdir -p "$feed_dir"
  python3 - "$version" "$arch" "${base_url%/}/$(basename "$archive")" "$archive.minisig" "$notes" "$feed_dir/latest.json" <<'PY'
import base64, datetime, json, sys
version, arch, url, sig, notes, out = sys.argv[1:7]
doc = {
    "version": version,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {f"linux-{arch}": {"url": url, "signature": base64.b64encode(open(sig, "rb").read()).decode()}},
}
if notes:
    doc["notes"] = open(notes, encoding="utf-8").read()
with open(out, "w") as f:
    json.dump(doc, f, indent=2)
    f.write("\n")
PY
  echo "feed: $feed_dir/latest.json"
fi

#!/usr/bin/env bash
# Builds tolvek_<version>_<arch>.deb from a build folder: what `cmake --install` puts under /usr
# (stripped), with the Depends that dpkg-shlibdeps finds from the shared libraries the executable
# links. Called by `scripts/package.sh --deb`.
# Usage: scripts/package-deb.sh BUILD_DIR OUT_DIR VERSION MAINTAINER
set -euo pipefail
build_dir="$1" out="$2" version="$3" maintainer="$4"

for tool in dpkg-shlibdeps dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is needed for --deb (apt-get install dpkg-dev)" >&2; exit 1; }
done
arch="$(dpkg --print-architecture)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

# Staged where dpkg-shlibdeps expects a package's files: debian/<package> (with its DEBIAN folder)
# beside a debian/control, of which a stub naming the package is enough.
root="$stage/src/debian/tolvek"
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr --strip >/dev/null
mkdir -p "$root/DEBIAN" "$out"
printf 'Source: tolvek\n\nPackage: tolvek\nArchitecture: any\n' >"$stage/src/debian/control"
depends="$(cd "$stage/src" && dpkg-shlibdeps -O -edebian/tolvek/usr/bin/tolvek)"
depends="${depends#shlibs:Depends=}"
[[ -n "$depends" ]] || { echo "dpkg-shlibdeps found no libraries" >&2; exit 1; }

{
  echo "Package: tolvek"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: $maintainer"
  echo "Installed-Size: $(du -sk "$root/usr" | cut -f1)"
  echo "Depends: $depends"
  # Git-folder sync, opening links, TLS roots and proxy settings, the desktop's appearance setting.
  echo "Recommends: ca-certificates, git, xdg-utils, glib-networking, gsettings-desktop-schemas"
  # A Secret Service for the keychain: the desktop's own, or this one.
  echo "Suggests: gnome-keyring"
  echo "Section: devel"
  echo "Priority: optional"
  echo "Description: A fast, local-first, no-nonsense API client"
  echo " Tolvek organises HTTP and GraphQL requests into workspaces, collections and"
  echo " folders, fills them from environments, sends them, and shows the responses"
  echo " with their timing, size, redirects and TLS details. All data stays on the"
  echo " user's machine."
} >"$root/DEBIAN/control"

package="$out/tolvek_${version}_${arch}.deb"
dpkg-deb --build --root-owner-group "$root" "$package" >/dev/null
echo "deb: $package"

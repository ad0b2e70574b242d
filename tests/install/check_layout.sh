#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR as a desktop would get it, and checks what it holds: the
# executable in bin/, the desktop entry, the icon theme's sizes and the AppStream metadata, all named by
# the application's identifier, nothing else, and both files accepted by their validators.
# Usage: check_layout.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
. "$(dirname "$0")/common.sh"
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"

got=$(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ "$got" == "$(expected_files)" ]] || fail "installed files differ:"$'\n'"$(diff <(expected_files) <(echo "$got"))"
[[ -x "$root/bin/tolvek" ]] || fail "bin/tolvek is not executable"
[[ $(find "$dest" -mindepth 1 -maxdepth 1 -printf '%P\n') == usr ]] || fail "files outside the prefix"

# Each icon is a PNG of its size (width and height from the IHDR chunk).
for s in "${icon_sizes[@]}"; do
  icon="$root/share/icons/hicolor/${s}x${s}/apps/$app_id.png"
  [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$icon is not a PNG"
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
  [[ "$w $h" == "$s $s" ]] || fail "$icon is ${w}x$h, not ${s}x$s"
done

desktop="$root/share/applications/$app_id.desktop"
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $app_id.metainfo.xml"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(entry Exec) == tolvek ]] || fail "Exec is '$(entry Exec)'"
[[ $(entry Icon) == "$app_id" ]] || fail "Icon is '$(entry Icon)'"
[[ $(entry StartupWMClass) == "$app_id" ]] || fail "StartupWMClass is '$(entry StartupWMClass)'"
[[ $(entry Name) == Tolvek ]] || fail "Name is '$(entry Name)'"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "metainfo id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -qF "<release version=\"$version\" date=\"" "$metainfo" || fail "metainfo release $version"
echo "install layout: $(echo "$got" | wc -l) files under usr/, the desktop entry and the metadata valid"

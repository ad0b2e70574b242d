#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks that it would install here: its metadata,
# Depends that name the package of every shared library the executable links, its contents (owned by
# root, only under /usr), and apt resolving it against this system without changing anything.
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
. "$(dirname "$0")/common.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$src/scripts/package.sh" --deb --build-dir "$build" --out "$out" >/dev/null
deb="$out/tolvek_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no package at $deb: $(ls "$out")"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tolvek ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
depends_names=$(sed 's/([^)]*)//g; s/|/,/g' <<<"$depends" | tr ',' '\n' | tr -d ' ')
# Every library the executable needs, by the package that ships it on this system.
needed=$(readelf -d "$build/tolvek" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n "$needed" ]] || fail "readelf found no libraries"
cache=$(ldconfig -p)
while read -r lib; do
  path=$(awk -v l="$lib" '$1 == l && /x86-64|AArch64|64bit/ {print $NF; exit}' <<<"$cache")
  [[ -n "$path" ]] || path=$(awk -v l="$lib" '$1 == l {print $NF; exit}' <<<"$cache")
  real=$(readlink -f "$path")
  pkg=""
  # dpkg knows a library by the path its package gave, under /lib or /usr/lib.
  for p in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
    pkg=$(dpkg -S "$p" 2>/dev/null | head -n 1 | cut -d: -f1) && [[ -n "$pkg" ]] && break
  done
  [[ -n "$pkg" ]] || fail "no package ships $lib"
  grep -qxF "$pkg" <<<"$depends_names" || fail "Depends lacks $pkg (for $lib): $depends"
done <<<"$needed"

contents=$(dpkg-deb --contents "$deb")
[[ $(awk '{print $2}' <<<"$contents" | sort -u) == root/root ]] || fail "files not owned by root"
paths=$(awk '{print $NF}' <<<"$contents")
grep -vqE '^\./(usr/.*)?$' <<<"$paths" && fail "entries outside /usr: $(grep -vE '^\./(usr/.*)?$' <<<"$paths")"
got=$(awk '$1 !~ /^d/ {sub("^\\./usr/", "", $NF); print $NF}' <<<"$contents" | LC_ALL=C sort)
[[ "$got" == "$(expected_files)" ]] || fail "package files differ:"$'\n'"$(diff <(expected_files) <(echo "$got"))"
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/tolvek$' <<<"$contents" || fail "usr/bin/tolvek is not 0755"

# apt resolves the package and its Depends against this system's packages; nothing is changed.
sim=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) || fail "apt would not install it:"$'\n'"$sim"
grep -qE "^Inst tolvek |tolvek is already the newest" <<<"$sim" || fail "apt does not plan to install tolvek:"$'\n'"$sim"
echo "deb: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, Depends on $(tr ',' '\n' <<<"$depends" | wc -l) packages; apt would install it"

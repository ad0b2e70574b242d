# Shared by the install checks: the identity the build was made with, and a failure that says what.
# Sourced with the source folder in $src.
app_id=$(sed -n 's/.*kIdentifier = "\([^"]*\)".*/\1/p' "$src/config/app_config.h")
version=$(sed -n 's/^project(tolvek VERSION \([0-9][0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[[ -n "$app_id" && -n "$version" ]] || { echo "FAIL: no identifier or version in the sources"; exit 1; }
icon_sizes=(16 22 24 32 48 64 128 256 512)
fail() {
  echo "FAIL: $*"
  exit 1
}
# The files an install holds, relative to its prefix, sorted.
expected_files() {
  {
    echo "bin/tolvek"
    echo "share/applications/$app_id.desktop"
    echo "share/metainfo/$app_id.metainfo.xml"
    for s in "${icon_sizes[@]}"; do echo "share/icons/hicolor/${s}x${s}/apps/$app_id.png"; done
  } | LC_ALL=C sort
}

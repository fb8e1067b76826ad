#!/usr/bin/env bash
# Completes dist/ with what ships beside each DLL and writes the release archives:
#   dist/win32/Vornik.lib, dist/win32/Vornik.def (and the same in dist/win64)
#   dist/Vornik-<version>-win32.zip, dist/Vornik-<version>-win64.zip,
#   dist/Vornik-<version>-linux-x86_64.tar.gz
# Run by scripts/build-release.sh after the three builds. The version is the one set in
# include/vornik.h. Each archive holds one folder, Vornik-<version>-<platform>/:
#   Windows: Vornik.dll, Vornik.lib, Vornik.def, include/vornik.h, and the documents;
#   Linux: the installed tree (include/, lib/libvornik.so, lib/cmake/Vornik/,
#          lib/pkgconfig/vornik.pc), relocatable, and the documents.
# The documents are README.md, CHANGELOG.md, LICENSE and docs/api.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

version=$(sed -n 's/^#define VORNIK_VERSION_STRING "\([^"]*\)"$/\1/p' include/vornik.h)
test -n "$version" || { echo "no VORNIK_VERSION_STRING in include/vornik.h" >&2; exit 1; }
# Archive entries carry the time of the last commit, not of the build.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC')
stage=build/package
rm -rf "$stage" dist/Vornik-*.zip dist/Vornik-*.tar.gz
mkdir -p "$stage"

documents() {  # documents DIR
  install -m 644 -D README.md "$1/README.md"
  install -m 644 -D CHANGELOG.md "$1/CHANGELOG.md"
  install -m 644 -D LICENSE "$1/LICENSE"
  install -m 644 -D docs/api.md "$1/docs/api.md"
}

for arch in win32 win64; do
  install -m 644 "build/$arch/Vornik.lib" "dist/$arch/Vornik.lib"
  install -m 644 src/boundary/vornik.def "dist/$arch/Vornik.def"
  name=Vornik-$version-$arch
  dir=$stage/$name
  mkdir -p "$dir"
  install -m 755 "dist/$arch/Vornik.dll" "$dir/"
  install -m 644 "dist/$arch/Vornik.lib" "dist/$arch/Vornik.def" "$dir/"
  install -m 644 -D include/vornik.h "$dir/include/vornik.h"
  documents "$dir"
  (cd "$stage" && find "$name" -type f | LC_ALL=C sort >"$name.list" &&
    cmake -E tar cf "$root/dist/$name.zip" --format=zip --mtime="$stamp" --files-from="$name.list")
  echo "wrote dist/$name.zip"
done

name=Vornik-$version-linux-x86_64
dir=$stage/$name
cmake --install build/linux --prefix "$dir" >/dev/null
documents "$dir"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$name" |
  gzip -n -9 >"dist/$name.tar.gz"
echo "wrote dist/$name.tar.gz"

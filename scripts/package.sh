#!/usr/bin/env bash
# Writes the release archives of the three builds, the Python package's wheels, and
# dist/SHA256SUMS over them:
#   dist/Vornik-<version>-win32.zip, dist/Vornik-<version>-win64.zip,
#   dist/Vornik-<version>-linux-x86_64.tar.gz,
#   dist/vornik-<version>-py3-none-manylinux_2_17_x86_64.whl (the shared object inside),
#   dist/vornik-<version>-py3-none-win32.whl, ...-py3-none-win_amd64.whl (the DLLs inside)
# Run by scripts/build-release.sh after the builds. The version is the one set in
# include/vornik.h. Each archive holds one folder, Vornik-<version>-<platform>/, which
# is the build's `cmake --install` tree (include/ with vornik.h and vornik.hpp, bin/ or lib/, lib/cmake/Vornik/,
# lib/pkgconfig/, share/doc/Vornik/ with api.md, the change log, the license and the
# examples) with two files on top: README.md, written for people who downloaded the
# binaries (packaging/README-linux.md.in or README-windows.md.in, with the version and
# the build's measured run-time requirements filled in), and LICENSE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

version=$(sed -n 's/^#define VORNIK_VERSION_STRING "\([^"]*\)"$/\1/p' include/vornik.h)
test -n "$version" || { echo "no VORNIK_VERSION_STRING in include/vornik.h" >&2; exit 1; }
major=${version%%.*}
minor=${version#*.}; minor=${minor%%.*}
# Archive entries carry the time of the last commit, not of the build.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC')
stage=build/package
rm -rf "$stage" dist/Vornik-*.zip dist/Vornik-*.tar.gz dist/vornik-*.whl dist/SHA256SUMS
mkdir -p "$stage"

# stage PLATFORM NAME BUILD-DIR TEMPLATE LIBRARY-IN-TREE: the install tree and the top
# files in $stage/NAME. PLATFORM is linux, win32 or win64.
stage() {
  local platform=$1 name=$2 build=$3 template=$4 library=$5
  local dir=$stage/$name
  cmake --install "$build" --prefix "$dir" >/dev/null
  install -m 644 LICENSE "$dir/LICENSE"
  local requirements bits=32 triple=i686-w64-mingw32 machine=x86
  requirements=$(scripts/runtime_requirements.py table "$platform" "$dir/$library")
  if [ "$platform" = win64 ]; then bits=64 triple=x86_64-w64-mingw32 machine=x64; fi
  # Each placeholder on a line of its own or inside one; the table replaces its line.
  VORNIK_TABLE=$requirements awk -v version="$version" -v major="$major" -v minor="$minor" -v folder="$name" \
      -v bits="$bits" -v triple="$triple" -v machine="$machine" '
    $0 == "@REQUIREMENTS@" { print ENVIRON["VORNIK_TABLE"]; next }
    {
      gsub(/@VERSION@/, version); gsub(/@MAJOR@/, major); gsub(/@MINOR@/, minor)
      gsub(/@FOLDER@/, folder); gsub(/@BITS@/, bits); gsub(/@TRIPLE@/, triple)
      gsub(/@MACHINE@/, machine)
      print
    }' "$template" >"$dir/README.md"
  chmod 644 "$dir/README.md"
  if grep -n '@[A-Z]*@' "$dir/README.md" >&2; then
    echo "package.sh: placeholders left in the README of $name" >&2
    exit 1
  fi
}

for arch in win32 win64; do
  name=Vornik-$version-$arch
  stage "$arch" "$name" "build/$arch" packaging/README-windows.md.in bin/Vornik.dll
  (cd "$stage" && find "$name" -type f | LC_ALL=C sort >"$name.list" &&
    cmake -E tar cf "$root/dist/$name.zip" --format=zip --mtime="$stamp" --files-from="$name.list")
  echo "wrote dist/$name.zip"
done

name=Vornik-$version-linux-x86_64
stage linux "$name" build/linux packaging/README-linux.md.in "lib/libvornik.so.$version"
# The library's links (libvornik.so -> libvornik.so.<major> -> libvornik.so.<version>) stay links.
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$name" |
  gzip -n -9 >"dist/$name.tar.gz"
echo "wrote dist/$name.tar.gz"

# The wheels, dated as the archives (scripts/wheel.py); the shared object needs glibc
# 2.14 only (scripts/runtime_requirements.py limits), within manylinux_2_17's promise.
for wheel in linux-x86_64/libvornik.so:py3-none-manylinux_2_17_x86_64 \
    win32/Vornik.dll:py3-none-win32 win64/Vornik.dll:py3-none-win_amd64; do
  echo "wrote $(SOURCE_DATE_EPOCH=$epoch scripts/wheel.py "dist/${wheel%%:*}" "${wheel#*:}" dist)"
done

(cd dist && sha256sum Vornik-"$version"-*.zip Vornik-"$version"-*.tar.gz vornik-"$version"-*.whl >SHA256SUMS)
echo "wrote dist/SHA256SUMS"

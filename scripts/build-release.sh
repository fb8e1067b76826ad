#!/usr/bin/env bash
# Configures and builds the three release libraries and lays out dist/:
#   dist/win32/Vornik.dll       32-bit Windows library, and beside it:
#   dist/win32/Vornik.lib         import library in Microsoft's short-import format
#                                 (MSVC, clang-cl, lld-link)
#   dist/win32/libVornik.dll.a    import library in the GNU format (MinGW)
#   dist/win32/Vornik.def         module definition file
#   dist/win64/...              the same for 64-bit Windows
#   dist/linux-x86_64/libvornik.so    the shared object (SONAME libvornik.so.<major>),
#   dist/linux-x86_64/libvornik.so.<major>  and a link to it under that name, which
#                                     programs linked against it look for
#   dist/include/vornik.h, dist/include/vornik.hpp (the C++ layer),
#   dist/include/vornik.cdef (the declarations for FFIs)
# then scripts/package.sh writes the release archives and dist/SHA256SUMS.
# Incremental: a second run rebuilds only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

build() {  # build NAME [CMAKE-ARGS...]
  local name=$1; shift
  cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "build/$name" -j "$jobs" >/dev/null
  echo "built build/$name"
}
# The benchmark suite has a build of its own (build/linux-bench, made by scripts/bench.sh
# and test.sh), so the release needs none of the benchmark peers. OFF is stated so that a
# build/linux once configured with the suite drops it.
build linux -DVORNIK_BENCH=OFF
build win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
build win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake

mkdir -p dist/win32 dist/win64 dist/linux-x86_64 dist/include
for arch in win32 win64; do
  install -m 755 "build/$arch/Vornik.dll" "dist/$arch/Vornik.dll"
  install -m 644 "build/$arch/msvc/Vornik.lib" "dist/$arch/Vornik.lib"
  install -m 644 "build/$arch/libVornik.dll.a" "dist/$arch/libVornik.dll.a"
  install -m 644 "build/$arch/vornik.def" "dist/$arch/Vornik.def"
done
# A copy of the file behind build/linux/libvornik.so's links, under the plain name.
soname=$(readelf -d build/linux/libvornik.so | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
rm -f dist/linux-x86_64/libvornik.so*
cp -L build/linux/libvornik.so dist/linux-x86_64/libvornik.so
ln -s libvornik.so "dist/linux-x86_64/$soname"
install -m 644 include/vornik.h include/vornik.hpp build/linux/vornik.cdef dist/include/
echo "dist/ laid out"
scripts/package.sh  # the release archives and their checksums

#!/usr/bin/env bash
# Configures and builds the three release libraries and lays out dist/:
#   dist/win32/Vornik.dll, dist/win64/Vornik.dll, dist/linux-x86_64/libvornik.so,
#   dist/include/vornik.h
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
cp build/win32/Vornik.dll dist/win32/
cp build/win64/Vornik.dll dist/win64/
cp build/linux/libvornik.so dist/linux-x86_64/
cp include/vornik.h dist/include/
echo "dist/ laid out"
scripts/package.sh  # import libraries, .def files and the release archives

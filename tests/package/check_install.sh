#!/usr/bin/env bash
# Installs one release build into a temporary prefix with `cmake --install`, checks the
# installed tree, and builds a small consumer against it both ways a C project would:
# through find_package(Vornik) and through pkg-config, linked normally against the
# library (the shared object, or the import library Vornik.lib). The consumer then runs:
# on Linux directly, on 64-bit Windows under Wine. The 32-bit Windows consumer is linked
# and inspected but not run, as every 32-bit Wine launch costs about a minute here; the
# 32-bit DLL itself runs in the host check and the example test.
# Usage: check_install.sh linux|win32|win64 BUILD-ROOT SOURCE-DIR WINE-COMMAND
set -u
platform=${1:?usage: check_install.sh linux|win32|win64 BUILD-ROOT SOURCE-DIR WINE-COMMAND}
build=$2/$platform
src=$(cd "$3" && pwd)
wine=$4
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

version=$(sed -n 's/^#define VORNIK_VERSION_STRING "\([^"]*\)"$/\1/p' "$src/include/vornik.h")
major=${version%%.*}
case $platform in
  linux) cc=cc; toolchain=(); library=lib/libvornik.so; extra=() ;;
  win32) cc=i686-w64-mingw32-gcc; toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake") ;;
  win64) cc=x86_64-w64-mingw32-gcc; toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-x86_64.cmake") ;;
  *) echo "unknown platform $platform" >&2; exit 2 ;;
esac
if [ "$platform" != linux ]; then
  library=bin/Vornik.dll
  extra=(bin/Vornik.def lib/Vornik.lib)
fi

if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"; then
  cat "$tmp/install.log" >&2
  echo "FAILED: cmake --install $build" >&2
  exit 1
fi
for file in include/vornik.h "$library" "${extra[@]}" lib/pkgconfig/vornik.pc \
    lib/cmake/Vornik/VornikConfig.cmake lib/cmake/Vornik/VornikConfigVersion.cmake \
    lib/cmake/Vornik/VornikTargets.cmake; do
  check "installs $file" test -f "$prefix/$file"
done
check "installs the header unchanged" cmp -s "$src/include/vornik.h" "$prefix/include/vornik.h"

# Only the installed pkg-config file, none of the system's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
check "pkg-config knows vornik" pkg-config --exists vornik
check "pkg-config version is the header's ($version)" test "$(pkg-config --modversion vornik)" = "$version"
check "pkg-config points at the installed header" \
  test "$(pkg-config --variable=includedir vornik)" -ef "$prefix/include"
check "pkg-config points at the installed library" \
  test "$(pkg-config --variable=libdir vornik)" -ef "$prefix/lib"

# find_package(Vornik): the header's version is found; the next major version is not.
cmake -S "$src/tests/package/consumer" -B "$tmp/by-cmake" "${toolchain[@]}" \
  -DCMAKE_PREFIX_PATH="$prefix" -DVORNIK_WANTED="$version" -DCMAKE_BUILD_TYPE=Release \
  >"$tmp/cmake.log" 2>&1 && cmake --build "$tmp/by-cmake" >>"$tmp/cmake.log" 2>&1
status=$?
[ $status -eq 0 ] || cat "$tmp/cmake.log" >&2
check "a CMake project builds with find_package(Vornik $version)" test $status -eq 0
if [ "$platform" = linux ]; then
  cmake -S "$src/tests/package/consumer" -B "$tmp/next-major" -DCMAKE_PREFIX_PATH="$prefix" \
    -DVORNIK_WANTED=$((major + 1)).0 >/dev/null 2>&1
  check "find_package(Vornik $((major + 1)).0) is refused" test $? -ne 0
fi

# pkg-config: the compile and link flags as a Makefile would use them.
exe=$tmp/by-pkg-config
[ "$platform" = linux ] || exe=$exe.exe
rpath=()
[ "$platform" = linux ] && rpath=(-Wl,-rpath,"$(pkg-config --variable=libdir vornik)")
$cc $(pkg-config --cflags vornik) -DEXPECTED_VERSION="\"$(pkg-config --modversion vornik)\"" \
  "$src/tests/package/consumer/consumer.c" -o "$exe" $(pkg-config --libs vornik) "${rpath[@]}"
check "a program builds with pkg-config's flags" test $? -eq 0

by_cmake=$tmp/by-cmake/consumer
[ "$platform" = linux ] || by_cmake=$by_cmake.exe
for program in "$by_cmake" "$exe"; do
  [ -f "$program" ] || continue
  # Linked normally: the library is a load-time dependency, not opened at run time.
  if [ "$platform" = linux ]; then
    check "$program needs libvornik.so" grep -q 'NEEDED.*\[libvornik\.so\]' <<<"$(readelf -d "$program")"
    check "$program runs" "$program"
  else
    check "$program imports from Vornik.dll" grep -q 'DLL Name: Vornik\.dll' \
      <<<"$(x86_64-w64-mingw32-objdump -p "$program")"
    if [ "$platform" = win64 ]; then
      cp "$prefix/bin/Vornik.dll" "$(dirname "$program")/"
      check "$program runs under Wine" "$wine" "$program"
    fi
  fi
done

echo "installed package ($platform): $passed passed, $failed failed"
test "$failed" -eq 0

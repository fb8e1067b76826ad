#!/usr/bin/env bash
# Checks an installed Vornik tree (made by `cmake --install`, or an unpacked release
# archive) and builds a small consumer against it the ways a C project would: through
# find_package(Vornik) and through pkg-config, linked normally against the library (the
# shared object, or the GNU import library libVornik.dll.a for MinGW), and on Windows
# also MSVC-style against Vornik.lib (check_msvc_link.sh). The consumers then run: on
# Linux directly, on 64-bit Windows under Wine. The 32-bit Windows consumers are linked
# and inspected but not run, as a 32-bit Wine launch costs about a minute where 32-bit
# programs run through qemu; the 32-bit DLL itself runs in the host check, the example
# test and the MSVC-style link test.
# Usage: check_consumer.sh linux|win32|win64 PREFIX SOURCE-DIR WINE-COMMAND
set -u
platform=${1:?usage: check_consumer.sh linux|win32|win64 PREFIX SOURCE-DIR WINE-COMMAND}
prefix=$(cd "$2" && pwd)
src=$(cd "$3" && pwd)
wine=$4
here=$src/tests/package
. "$here/checks.sh"

version=$(sed -n 's/^#define VORNIK_VERSION_STRING "\([^"]*\)"$/\1/p' "$src/include/vornik.h")
major=${version%%.*}
case $platform in
  linux) cc=cc; toolchain=()
         files=(lib/libvornik.so "lib/libvornik.so.$major" "lib/libvornik.so.$version") ;;
  win32) cc=i686-w64-mingw32-gcc; toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake") ;;
  win64) cc=x86_64-w64-mingw32-gcc; toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-x86_64.cmake") ;;
  *) echo "unknown platform $platform" >&2; exit 2 ;;
esac
[ "$platform" = linux ] || files=(bin/Vornik.dll lib/Vornik.lib lib/libVornik.dll.a lib/Vornik.def)

for file in include/vornik.h include/vornik.hpp include/vornik.cdef "${files[@]}" lib/pkgconfig/vornik.pc \
    lib/cmake/Vornik/VornikConfig.cmake lib/cmake/Vornik/VornikConfigVersion.cmake \
    lib/cmake/Vornik/VornikTargets.cmake; do
  check "has $file" test -f "$prefix/$file"
done
check "has the header unchanged" cmp -s "$src/include/vornik.h" "$prefix/include/vornik.h"
check "has the C++ header unchanged" cmp -s "$src/include/vornik.hpp" "$prefix/include/vornik.hpp"
if [ "$platform" = linux ]; then
  # libvornik.so -> libvornik.so.<major> -> libvornik.so.<version>, which is named libvornik.so.<major>.
  check "lib/libvornik.so links to libvornik.so.$major" \
    test "$(readlink "$prefix/lib/libvornik.so")" = "libvornik.so.$major"
  check "lib/libvornik.so.$major links to libvornik.so.$version" \
    test "$(readlink "$prefix/lib/libvornik.so.$major")" = "libvornik.so.$version"
  check "the library's SONAME is libvornik.so.$major" \
    grep -q "SONAME.*\[libvornik\.so\.$major\]" <<<"$(readelf -d "$prefix/lib/libvornik.so.$version")"
fi

# Only the tree's pkg-config file, none of the system's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
check "pkg-config knows vornik" pkg-config --exists vornik
check "pkg-config version is the header's ($version)" test "$(pkg-config --modversion vornik)" = "$version"
check "pkg-config points at the tree's header" \
  test "$(pkg-config --variable=includedir vornik)" -ef "$prefix/include"
check "pkg-config points at the tree's library" \
  test "$(pkg-config --variable=libdir vornik)" -ef "$prefix/lib"

# find_package(Vornik): the header's version is found; the next major version is not.
cmake -S "$here/consumer" -B "$tmp/by-cmake" "${toolchain[@]}" \
  -DCMAKE_PREFIX_PATH="$prefix" -DVORNIK_WANTED="$version" -DCMAKE_BUILD_TYPE=Release \
  >"$tmp/cmake.log" 2>&1 && cmake --build "$tmp/by-cmake" >>"$tmp/cmake.log" 2>&1
status=$?
[ $status -eq 0 ] || cat "$tmp/cmake.log" >&2
check "a CMake project builds with find_package(Vornik $version)" test $status -eq 0
if [ "$platform" = linux ]; then
  cmake -S "$here/consumer" -B "$tmp/next-major" -DCMAKE_PREFIX_PATH="$prefix" \
    -DVORNIK_WANTED=$((major + 1)).0 >/dev/null 2>&1
  check "find_package(Vornik $((major + 1)).0) is refused" test $? -ne 0
fi

# pkg-config: the compile and link flags as a Makefile would use them.
exe=$tmp/by-pkg-config
[ "$platform" = linux ] || exe=$exe.exe
rpath=()
[ "$platform" = linux ] && rpath=(-Wl,-rpath,"$(pkg-config --variable=libdir vornik)")
$cc $(pkg-config --cflags vornik) -DEXPECTED_VERSION="\"$(pkg-config --modversion vornik)\"" \
  "$here/consumer/consumer.c" -o "$exe" $(pkg-config --libs vornik) "${rpath[@]}"
check "a program builds with pkg-config's flags" test $? -eq 0

by_cmake=$tmp/by-cmake/consumer
[ "$platform" = linux ] || by_cmake=$by_cmake.exe
for program in "$by_cmake" "$exe"; do
  [ -f "$program" ] || continue
  # Linked normally: the library is a load-time dependency, not opened at run time.
  if [ "$platform" = linux ]; then
    check "$program needs libvornik.so.$major" \
      grep -q "NEEDED.*\[libvornik\.so\.$major\]" <<<"$(readelf -d "$program")"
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

# The C++ example, built from the tree alone through vornik.hpp and pkg-config's flags.
if [ "$platform" = linux ]; then
  c++ -std=c++17 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags vornik) \
    "$prefix/share/doc/Vornik/examples/print_tree.cpp" -o "$tmp/print_tree_cpp" $(pkg-config --libs vornik) \
    -Wl,-rpath,"$(pkg-config --variable=libdir vornik)"
  check "the C++ example builds against the tree's vornik.hpp" test $? -eq 0
  check "the C++ example prints the expected tree" \
    test "$("$tmp/print_tree_cpp")" = "$(cat "$here/print_tree.expected")"
fi

# Without a run path the loader finds the library through LD_LIBRARY_PATH, and only so.
if [ "$platform" = linux ]; then
  $cc $(pkg-config --cflags vornik) "$here/consumer/consumer.c" -o "$tmp/no-rpath" $(pkg-config --libs vornik)
  check "a program without a run path runs with LD_LIBRARY_PATH=lib" \
    env LD_LIBRARY_PATH="$prefix/lib" "$tmp/no-rpath"
  check "a program without a run path does not start without it" \
    test "$(env -u LD_LIBRARY_PATH "$tmp/no-rpath" 2>&1)" != "consumer of Vornik $version: ok"
fi

# MSVC-style: lld-link at its default settings takes lib/Vornik.lib, given by hand and
# through find_package(Vornik) in a project built with clang-cl.
if [ "$platform" != linux ]; then
  link_only=()
  [ "$platform" = win32 ] && link_only=(--link-only)
  check "an MSVC-style program links against lib/Vornik.lib" "$here/check_msvc_link.sh" \
    "$platform" "$prefix/lib/Vornik.lib" "$prefix/bin/Vornik.dll" "$src" "$wine" "${link_only[@]}"

  if [ "$platform" = win32 ]; then
    target=i686-pc-windows-msvc machine=i386 kernel32='ExitProcess@4 GetStdHandle@4 WriteFile@20'
  else
    target=x86_64-pc-windows-msvc machine=i386:x86-64 kernel32='ExitProcess GetStdHandle WriteFile'
  fi
  printf 'LIBRARY kernel32.dll\nEXPORTS\n' >"$tmp/kernel32.def"
  printf '  %s\n' $kernel32 >>"$tmp/kernel32.def"
  llvm-dlltool -m "$machine" -k -d "$tmp/kernel32.def" -l "$tmp/kernel32.lib"
  cmake -S "$here/msvc_consumer" -B "$tmp/msvc" -DCMAKE_TOOLCHAIN_FILE="$here/msvc_consumer/toolchain.cmake" \
    -DVORNIK_MSVC_TARGET=$target -DCMAKE_PREFIX_PATH="$prefix" -DVORNIK_WANTED="$version" \
    -DKERNEL32_LIB="$tmp/kernel32.lib" -DCMAKE_BUILD_TYPE=Release >"$tmp/msvc.log" 2>&1 &&
    cmake --build "$tmp/msvc" -v >>"$tmp/msvc.log" 2>&1
  status=$?
  [ $status -eq 0 ] || cat "$tmp/msvc.log" >&2
  check "a clang-cl project builds with find_package(Vornik $version)" test $status -eq 0
  check "find_package(Vornik) gives a clang-cl project lib/Vornik.lib" \
    grep -q "lld-link.* $prefix/lib/Vornik\.lib" "$tmp/msvc.log"
  if [ "$platform" = win64 ] && [ -f "$tmp/msvc/msvc_host.exe" ]; then
    cp "$prefix/bin/Vornik.dll" "$tmp/msvc/"
    check "the clang-cl project's program runs under Wine" \
      test "$("$wine" "$tmp/msvc/msvc_host.exe" | tr -d '\r')" = "msvc host: ok"
  fi
fi

echo "consumers of $prefix ($platform): $passed passed, $failed failed"
test "$failed" -eq 0

#!/usr/bin/env bash
# Runs every test: the sanitised unit tests, the host checks of the three shipped
# libraries (the Windows ones under Wine), the inspection of their export tables, the
# bounded fuzz run and the benchmark program's smoke run.
#
#   ./test.sh           everything, from a fresh machine: set-up, release builds, all tests
#   ./test.sh --quick   the sanitised unit and reliability tests only (ctest -L unit), on
#                       both layouts: no set-up, no release or Windows builds; for the
#                       edit-test loop once ./build.sh or ./test.sh has run on this machine
#
# Both runs build the tests twice: for x86-64 (build/check) and for the layout of
# Vornik.dll, 32-bit x86 with 4-byte pointers and headers, 64 KiB slabs and no SSE, as
# Linux programs (build/check-i686), whose unit, reliability and fuzz tests run as tests
# of build/check (labels unit, fuzz and i686). The 32-bit build has the sanitisers where
# they run under this machine's 32-bit loader (some kernels run 32-bit programs
# themselves, others only through qemu-i386); elsewhere it is built without them, its
# debug checks kept, and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
jobs=$(nproc)

configure_check() {
  cmake -S . -B build/check -DCMAKE_BUILD_TYPE=Debug -DVORNIK_TESTS=ON -DVORNIK_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORNIK_I686_CHECK="$root/build/check-i686" >/dev/null
}

# Whether a program built by clang for i686 with the address and undefined-behaviour
# sanitisers runs here, within a minute: under qemu-i386 the address sanitiser's start
# does not end (seen with qemu 7.2 and 10.0).
i686_sanitizers_run() {
  local dir rc=0
  dir=$(mktemp -d)
  printf 'int main(void) { return 0; }\n' >"$dir/probe.c"
  { clang -m32 -fsanitize=address,undefined "$dir/probe.c" -o "$dir/probe" && timeout 60 "$dir/probe"; } >/dev/null 2>&1 || rc=1
  rm -rf "$dir"
  return "$rc"
}

configure_check_i686() {
  local sanitize=ON
  if ! i686_sanitizers_run; then
    sanitize=OFF
    echo "test.sh: the sanitisers do not run under this machine's 32-bit loader;" \
      "the i686 tests run without them, with the library's debug checks" >&2
  fi
  cmake -S . -B build/check-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake -DCMAKE_BUILD_TYPE=Debug \
    -DVORNIK_TESTS=ON -DVORNIK_SANITIZE="$sanitize" >/dev/null
}

if [[ $quick == 1 ]]; then
  configure_check
  configure_check_i686
  cmake --build build/check -j "$jobs" --target unit_tests reliability_tests >/dev/null
  cmake --build build/check-i686 -j "$jobs" --target unit_tests reliability_tests hpp_test >/dev/null
  exec ctest --test-dir build/check -L unit --output-on-failure -j 2
fi

scripts/setup.sh >/dev/null
scripts/build-release.sh
# The benchmark build, for the bench_smoke test only (scripts/bench.sh shares it).
cmake -S . -B build/linux-bench -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON >/dev/null
cmake --build build/linux-bench -j "$jobs" --target vornik_bench >/dev/null

configure_check
configure_check_i686
cmake --build build/check -j "$jobs" >/dev/null
cmake --build build/check-i686 -j "$jobs" >/dev/null
# Every test carries a label (tests/CMakeLists.txt), so that no test is missing from
# the set `ctest -L` selects.
unlabelled=$(ctest --test-dir build/check -N -LE . | sed -n 's/^ *Test *#[0-9]*: //p')
if [[ -n $unlabelled ]]; then
  echo "tests without a label: $unlabelled" >&2
  exit 1
fi
# Create the Wine prefix and start its server once, before tests run in parallel.
scripts/wine.sh --init
ctest --test-dir build/check --output-on-failure -j 2

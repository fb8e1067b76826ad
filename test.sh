#!/usr/bin/env bash
# Runs every test: the sanitised unit tests, the host checks of the three shipped
# libraries (the Windows ones under Wine), the inspection of their export tables, the
# bounded fuzz run and the benchmark program's smoke run.
#
#   ./test.sh           everything, from a fresh machine: set-up, release builds, all tests
#   ./test.sh --quick   the sanitised unit and reliability tests only (ctest -L unit): no
#                       set-up, no release or Windows builds; for the edit-test loop once
#                       ./build.sh or ./test.sh has run on this machine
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
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
}

if [[ $quick == 1 ]]; then
  configure_check
  cmake --build build/check -j "$jobs" --target unit_tests reliability_tests >/dev/null
  exec ctest --test-dir build/check -L unit --output-on-failure -j 2
fi

scripts/setup.sh >/dev/null
scripts/build-release.sh
# The benchmark build, for the bench_smoke test only (scripts/bench.sh shares it).
cmake -S . -B build/linux-bench -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON >/dev/null
cmake --build build/linux-bench -j "$jobs" --target vornik_bench >/dev/null

configure_check
cmake --build build/check -j "$jobs" >/dev/null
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

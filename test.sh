#!/usr/bin/env bash
# Runs every test: the sanitised unit tests, the host checks of the three shipped
# libraries (the Windows ones under Wine) and the inspection of their export tables.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/setup.sh >/dev/null
scripts/build-release.sh

cmake -S . -B build/check -DCMAKE_BUILD_TYPE=Debug -DVORNIK_TESTS=ON -DVORNIK_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/check -j "$(nproc)" >/dev/null
# Create the Wine prefix and start its server once, before tests run in parallel.
scripts/wine.sh --init
ctest --test-dir build/check --output-on-failure -j 2

#!/usr/bin/env bash
# Builds Vornik from a fresh clone: installs the toolchains it needs (Debian 12, root),
# builds the libraries for 32-bit Windows, 64-bit Windows and Linux into dist/, and runs
# the example host program against each of them.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/setup.sh
scripts/build-release.sh

echo "== example host on Linux (dist/linux-x86_64/libvornik.so)"
build/linux/print_tree dist/linux-x86_64/libvornik.so
echo "== example host on 64-bit Windows, under Wine (dist/win64/Vornik.dll)"
scripts/wine.sh build/win64/print_tree.exe "Z:$root/dist/win64/Vornik.dll"
echo "== example host on 32-bit Windows, under Wine (dist/win32/Vornik.dll)"
scripts/wine.sh build/win32/print_tree.exe "Z:$root/dist/win32/Vornik.dll"

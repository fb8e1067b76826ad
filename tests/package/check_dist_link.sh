#!/usr/bin/env bash
# A program linked against dist/linux-x86_64/libvornik.so records its SONAME,
# libvornik.so.<major> (the header's major version), and runs with dist/linux-x86_64
# as its run path: the link of that name laid out beside the library is what the
# loader finds.
# Usage: check_dist_link.sh DIST-DIR SOURCE-DIR
set -uo pipefail
dist=$(cd "${1:?usage: check_dist_link.sh DIST-DIR SOURCE-DIR}" && pwd)
src=${2:?usage: check_dist_link.sh DIST-DIR SOURCE-DIR}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
major=$(sed -n 's/^#define VORNIK_VERSION_MAJOR \([0-9]*\)$/\1/p' "$src/include/vornik.h")
test -n "$major" || { echo "FAILED: no VORNIK_VERSION_MAJOR in vornik.h" >&2; exit 1; }
cc -I"$dist/include" "$src/tests/package/consumer/consumer.c" -o "$tmp/consumer" \
  -L"$dist/linux-x86_64" -lvornik -Wl,-rpath,"$dist/linux-x86_64" || { echo "FAILED: link" >&2; exit 1; }
readelf -d "$tmp/consumer" | grep -q "NEEDED.*\[libvornik\.so\.$major\]" ||
  { echo "FAILED: the program does not need libvornik.so.$major" >&2; exit 1; }
"$tmp/consumer" || { echo "FAILED: the program linked against dist/ does not run" >&2; exit 1; }

#!/usr/bin/env bash
# Installs one release build into a temporary prefix with `cmake --install` and checks
# the installed tree with its consumers (check_consumer.sh).
# Usage: check_install.sh linux|win32|win64 BUILD-ROOT SOURCE-DIR WINE-COMMAND
set -u
platform=${1:?usage: check_install.sh linux|win32|win64 BUILD-ROOT SOURCE-DIR WINE-COMMAND}
build=$2/$platform
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log"; then
  cat "$tmp/install.log" >&2
  echo "FAILED: cmake --install $build" >&2
  exit 1
fi
"$(dirname "$0")/check_consumer.sh" "$platform" "$tmp/prefix" "$3" "$4"

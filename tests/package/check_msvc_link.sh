#!/usr/bin/env bash
# Builds tests/package/msvc_host.c as an MSVC project would, against Vornik's
# Microsoft-format import library, and runs it under Wine with Vornik.dll beside it:
# compiled by clang for the MSVC target, linked by lld-link at its default settings
# (on 32-bit x86 that includes /safeseh, which refuses GNU-format import libraries).
# The host has no C runtime (there is none for MSVC here): it brings its own entry
# point, so the link takes /nodefaultlib, /entry and /subsystem, and links kernel32
# through an import library made from the three functions it uses.
# Usage: check_msvc_link.sh win32|win64 IMPORT-LIBRARY DLL SOURCE-DIR WINE-COMMAND [--link-only]
set -uo pipefail
arch=${1:?usage: check_msvc_link.sh win32|win64 IMPORT-LIBRARY DLL SOURCE-DIR WINE-COMMAND [--link-only]}
lib=$2 dll=$3 src=$4 wine=$5 run=${6:-run}
case $arch in
  win32) target=i686-pc-windows-msvc machine=i386
         kernel32='ExitProcess@4 GetStdHandle@4 WriteFile@20' ;;  # stdcall: argument bytes
  win64) target=x86_64-pc-windows-msvc machine=i386:x86-64
         kernel32='ExitProcess GetStdHandle WriteFile' ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED ($arch): $*" >&2; exit 1; }

printf 'LIBRARY kernel32.dll\nEXPORTS\n' >"$tmp/kernel32.def"
printf '  %s\n' $kernel32 >>"$tmp/kernel32.def"
# -k: the DLL exports the names without the stdcall suffix.
llvm-dlltool -m "$machine" -k -d "$tmp/kernel32.def" -l "$tmp/kernel32.lib" || fail "llvm-dlltool kernel32.lib"

clang --target="$target" -O1 -ffreestanding -fno-builtin -fno-stack-protector -Wall -Werror \
  -I"$src/include" -c "$src/tests/package/msvc_host.c" -o "$tmp/host.obj" || fail "clang"
mkdir -p "$tmp/run"
lld-link /nologo /nodefaultlib /entry:start /subsystem:console /out:"$tmp/run/host.exe" \
  "$tmp/host.obj" "$lib" "$tmp/kernel32.lib" || fail "lld-link against $lib"

# Linked for load time: Vornik.dll is in the import table, with every function.
imports=$(x86_64-w64-mingw32-objdump -p "$tmp/run/host.exe" |
  sed -n '/DLL Name: Vornik\.dll/,/^$/p' | awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ {print $3}' |
  LC_ALL=C sort | tr '\n' ' ')
want="VornikCaptureChild VornikChilds VornikCreate VornikDestroy VornikFree VornikGetChild VornikGetParent VornikGetReal VornikGetString VornikGetType VornikSetReal VornikSetString "
[ "$imports" = "$want" ] || fail "host.exe imports from Vornik.dll: '$imports', expected '$want'"
[ "$run" = --link-only ] && { echo "msvc host ($arch): linked against $lib"; exit 0; }

cp "$dll" "$tmp/run/Vornik.dll"
output=$("$wine" "$tmp/run/host.exe" | tr -d '\r'); status=$?
[ "$status" -eq 0 ] && [ "$output" = "msvc host: ok" ] ||
  fail "host.exe under Wine: status $status, printed: $output"
echo "msvc host ($arch): linked against $lib, ran with $dll"

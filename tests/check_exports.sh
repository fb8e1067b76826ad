#!/usr/bin/env bash
# Inspects the shipped libraries' export and import tables: each exports the twelve
# names (the DLLs at ordinals 1 to 12 in alphabetical order) and nothing else, and the
# DLLs import only Windows system DLLs.
# Usage: check_exports.sh DIST-DIR
set -u
dist=${1:?usage: check_exports.sh DIST-DIR}
expected="VornikCaptureChild VornikChilds VornikCreate VornikDestroy VornikFree VornikGetChild VornikGetParent VornikGetReal VornikGetString VornikGetType VornikSetReal VornikSetString"
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
system_dlls='^(KERNEL32|msvcrt|ADVAPI32|USER32|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'

for arch in win32:pei-i386:"PE32 executable (DLL)":"Intel 80386" win64:pei-x86-64:"PE32+ executable (DLL)":"x86-64"; do
  IFS=: read -r dir _ kind machine <<<"$arch"
  dll=$dist/$dir/Vornik.dll
  table=$(x86_64-w64-mingw32-objdump -p "$dll")
  info=$(file -b "$dll")
  check "$dir is a $kind for $machine" grep -q "$kind.*$machine" <<<"$info"
  names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | awk '/^\t\[/ {print $NF}' | tr '\n' ' ')
  check "$dir exports the twelve names in order" test "${names% }" = "$expected"
  check "$dir numbers them from ordinal 1" grep -Eq 'Ordinal Base[[:space:]]+1$' <<<"$table"
  check "$dir has twelve exports" grep -Eq 'Export Address Table[[:space:]]+0000000c$' <<<"$table"
  # The name table's ordinals: name k (0-based) must sit at ordinal k+1.
  ords=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | grep -o '^\s*\[ *[0-9]*\]' | tr -dc '0-9\n' | tr '\n' ' ')
  check "$dir maps names to ordinals 1..12" test "${ords% }" = "0 1 2 3 4 5 6 7 8 9 10 11"
  bad=$(grep 'DLL Name:' <<<"$table" | awk '{print $3}' | grep -Ev "$system_dlls" || true)
  check "$dir imports only system DLLs (found: $bad)" test -z "$bad"
done

so=$dist/linux-x86_64/libvornik.so
check "the shared object is an x86-64 ELF" grep -q 'ELF 64-bit.*shared object.*x86-64' <<<"$(file -b "$so")"
dyn=$(nm -D --defined-only "$so" | awk '{print $3}' | sort | tr '\n' ' ')
check "the shared object exports exactly the twelve names (found: $dyn)" test "${dyn% }" = "$expected"

echo "export tables: $passed passed, $failed failed"
test "$failed" -eq 0

#!/usr/bin/env bash
# Inspects the shipped libraries' export and import tables: each exports the names of
# the table of exports (src/boundary/export_table.h) and nothing else, the DLLs each name
# at its ordinal there (1 to the number of rows, no ordinal without a name), and the DLLs
# import only KERNEL32.dll and msvcrt.dll. (scripts/runtime_requirements.py limits checks what the shared object
# needs.)
# Usage: check_exports.sh DIST-DIR
set -u
dist=${1:?usage: check_exports.sh DIST-DIR}
here=$(cd "$(dirname "$0")" && pwd)
# "ordinal:name" for each X(ordinal, name, ...) line of the table, in ordinal order.
table=$here/../../src/boundary/export_table.h
expected_pairs=$(sed -n 's/^ *X(\([0-9]*\), *\([A-Za-z]*\),.*/\1:Vornik\2/p' "$table" |
  sort -n | tr '\n' ' ')
expected_pairs=${expected_pairs% }
count=$(grep -c '^ *X([0-9]*, *[A-Za-z]*,' "$table")
expected_names=$(tr ' ' '\n' <<<"$expected_pairs" | cut -d: -f2 | LC_ALL=C sort | tr '\n' ' ')
expected_names=${expected_names% }
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
check "the table of exports lists ordinals 1 to $count, once each" \
  test "$(tr ' ' '\n' <<<"$expected_pairs" | cut -d: -f1 | tr '\n' ' ')" = "$(seq -s ' ' 1 "$count") "
hex_count=$(printf '%08x' "$count")

for arch in win32:"PE32 executable (DLL)":"Intel 80386" win64:"PE32+ executable (DLL)":"x86-64"; do
  IFS=: read -r dir kind machine <<<"$arch"
  dll=$dist/$dir/Vornik.dll
  table=$(x86_64-w64-mingw32-objdump -p "$dll")
  info=$(file -b "$dll")
  check "$dir is a $kind for $machine" grep -q "$kind.*$machine" <<<"$info"
  check "$dir numbers its exports from ordinal 1" grep -Eq 'Ordinal Base[[:space:]]+1$' <<<"$table"
  check "$dir has $count exports" grep -Eq "Export Address Table[[:space:]]+$hex_count\$" <<<"$table"
  check "$dir has $count names" grep -Eq "\[Name Pointer/Ordinal\] Table[[:space:]]+$hex_count\$" <<<"$table"
  # The name table: "[ k] Name", where k is the ordinal less the base of 1. Its names
  # are in byte order (the loader finds a name by binary search).
  rows=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
    sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \([A-Za-z0-9_]*\)$/\1 \2/p')
  pairs=$(awk '{print $1 + 1 ":" $2}' <<<"$rows" | sort -n | tr '\n' ' ')
  check "$dir exports each name at its ordinal (found: ${pairs% })" test "${pairs% }" = "$expected_pairs"
  in_table=$(awk '{print $2}' <<<"$rows" | tr '\n' ' ')
  check "$dir keeps its name table in byte order" test "${in_table% }" = "$expected_names"
  imports=$(grep 'DLL Name:' <<<"$table" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
  check "$dir imports only KERNEL32.dll and msvcrt.dll (found: ${imports% })" \
    test "${imports% }" = "KERNEL32.dll msvcrt.dll"
done

so=$dist/linux-x86_64/libvornik.so
check "the shared object is an x86-64 ELF" grep -q 'ELF 64-bit.*shared object.*x86-64' <<<"$(file -b "$so")"
dyn=$(nm -D --defined-only "$so" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
check "the shared object exports exactly the $count names (found: ${dyn% })" test "${dyn% }" = "$expected_names"

echo "export tables: $passed passed, $failed failed"
test "$failed" -eq 0

#!/usr/bin/env bash
# Checks the declarations given to foreign-function interfaces, vornik.cdef: that the
# shipped file is what cmake/vornik_cdef.cmake makes of vornik.h, that it declares
# every name the DLLs export and nothing else, that each line agrees with the header's
# declaration (a C compiler reads both, for Linux and both Windows targets, where a
# different type or calling convention is a conflict), and that the LuaJIT and Node.js
# examples and docs/api.md carry exactly these lines. The short LuaJIT and Node.js
# snippets of docs/api.md then run against the shared object (Node.js finds koffi
# through NODE_PATH) and print the text they stored.
# Usage: check_ffi_declarations.sh SOURCE-DIR SHIPPED-CDEF LIBVORNIK-SO
set -uo pipefail
usage="usage: check_ffi_declarations.sh SOURCE-DIR SHIPPED-CDEF LIBVORNIK-SO"
src=${1:?$usage}
shipped=${2:?$usage}
so=$(realpath "${3:?$usage}")
. "$src/tests/package/checks.sh"

cdef=$tmp/vornik.cdef
cmake -DHEADER="$src/include/vornik.h" -DOUTPUT="$cdef" -P "$src/cmake/vornik_cdef.cmake" ||
  { echo "FAILED: cmake/vornik_cdef.cmake" >&2; exit 1; }
check "the shipped $shipped is generated from vornik.h" diff -u "$cdef" "$shipped"

names=$(sed -n 's/.* \(Vornik[A-Za-z]*\)(.*/\1/p' "$cdef" | LC_ALL=C sort)
exports=$(sed -n 's/^ *X([0-9]*, *\([A-Za-z]*\),.*/Vornik\1/p' "$src/src/boundary/export_table.h" | LC_ALL=C sort)
check "vornik.cdef declares exactly the names in the table of exports" test "$names" = "$exports"

for cc in cc i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc; do
  # VORNIK_API empty: MinGW would warn of a redeclaration without dllimport.
  check "$cc: vornik.cdef agrees with vornik.h" \
    "$cc" -fsyntax-only -Werror -DVORNIK_API= -include "$src/include/vornik.h" -x c "$cdef"
done

# block FILE START-LINE END-LINE: the lines strictly between the first START-LINE and
# the END-LINE after it.
block() {
  awk -v start="$2" -v end="$3" '
    !inside && $0 == start { inside = 1; next }
    inside && $0 == end { exit }
    inside { print }' "$1"
}
block "$src/examples/print_tree.lua" 'ffi.cdef[[' ']]' >"$tmp/lua"
check "examples/print_tree.lua declares exactly vornik.cdef" diff -u "$cdef" "$tmp/lua"
block "$src/examples/print_tree.js" 'const DECLARATIONS = `' '`;' >"$tmp/js"
check "examples/print_tree.js declares exactly vornik.cdef" diff -u "$cdef" "$tmp/js"
sed -n '/^## Declarations for foreign-function interfaces$/,$p' "$src/docs/api.md" >"$tmp/section"
block "$tmp/section" '```c' '```' >"$tmp/api"
check "docs/api.md gives exactly vornik.cdef" diff -u "$cdef" "$tmp/api"

# The snippets load ./libvornik.so.
mkdir "$tmp/run"
ln -s "$so" "$tmp/run/libvornik.so"
block "$tmp/section" '```lua' '```' >"$tmp/run/snippet.lua"
check "docs/api.md's LuaJIT snippet prints hello" \
  test "$(cd "$tmp/run" && luajit snippet.lua)" = "hello"
block "$tmp/section" '```js' '```' >"$tmp/run/snippet.js"
check "docs/api.md's koffi snippet prints hello" \
  test "$(cd "$tmp/run" && node snippet.js)" = "hello"

echo "FFI declarations: $passed passed, $failed failed"
test "$failed" -eq 0

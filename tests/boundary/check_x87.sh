#!/usr/bin/env bash
# Inspects the 32-bit Windows library's own machine code: it must neither touch the x87
# control word nor compute with the x87 unit nor use SSE, since the host owns the x87
# state (its precision and rounding control, its exception masks and flags) and a 32-bit
# host need not have SSE. Nor may it load or store a 64-bit or 32-bit real with the x87
# unit, an argument's or any other: such a load raises the invalid-operation exception
# for a signalling NaN and sets the denormal flag for a subnormal, in the host's status
# word, and a host that unmasks invalid operations dies of it. The boundary takes real
# arguments as their bits with integer loads, and makes a real result in the x87's
# 80-bit form, whose load raises and flags nothing, or, for a stored real it has seen to
# be neither subnormal nor a signalling NaN, loads it from the node that keeps it. So the
# only x87 instructions left are those loads (fld TBYTE PTR; fld QWORD PTR from memory
# that is not the stack: arguments and a compiler's spills are on the stack, addressed
# by esp or ebp, and a load of one of them fails), the constants fldz and fld1, the sign
# operations fchs and fabs (a compiler makes -1.0 as fld1, fchs), fxch, and moves
# between the x87's own registers (fld st(i), fstp st(i)): exact, and none raises
# anything or reads the control word. Anything else from the x87 set (fldcw, fnstcw,
# fild, fist, fadd, fcom, fucomi, frndint, fld of the stack, fld DWORD PTR, any store to
# memory, ...) or any SSE register or control (xmm, mxcsr) fails. The floating-point
# state tests (tests/boundary/float_state.h) call every export with the exceptions unmasked.
#
# Reads the object files of the library's code (not the C and C++ runtime linked into
# the DLL) from the build's CMake object directories, disassembled by
# i686-w64-mingw32-objdump; names each offending function and instruction.
# Usage: check_x87.sh WIN32-BUILD-DIR
set -uo pipefail
build=${1:?usage: check_x87.sh WIN32-BUILD-DIR}
objdump=i686-w64-mingw32-objdump
mapfile -t objects < <(find "$build/CMakeFiles" \
  \( -path '*/vornik_core.dir/*' -o -path '*/vornik_memory.dir/*' -o -path '*/vornik.dir/*' \) \
  \( -name '*.obj' -o -name '*.o' \) ! -name '*.rc.obj' | LC_ALL=C sort)
if [ "${#objects[@]}" -eq 0 ]; then
  echo "FAILED: no object files of the library under $build/CMakeFiles" >&2
  exit 1
fi

failed=0 instructions=0
for object in "${objects[@]}"; do
  if ! grep -q 'i386' <<<"$($objdump -f "$object" 2>/dev/null)"; then
    echo "FAILED: $object is not an i386 object" >&2
    failed=1
    continue
  fi
  # Intel syntax: mnemonics without AT&T size suffixes. Each instruction line is
  # "address:<TAB>bytes<TAB>mnemonic operands"; a function starts at "address <name>:".
  report=$($objdump -d -M intel --no-show-raw-insn -C "$object" | awk -v object="${object#"$build"/}" '
    /^[0-9a-f]+ <.*>:$/ { function_name = substr($0, index($0, "<") + 1); sub(/>:$/, "", function_name); next }
    /^ *[0-9a-f]+:\t/ {
      line = $0
      sub(/^ *[0-9a-f]+:\t/, "", line)
      count++
      split(line, word, /[ \t]+/)
      mnemonic = word[1]
      if (mnemonic ~ /^(rep|repz|repnz|lock)$/) mnemonic = word[2]
      bad = 0
      if (mnemonic ~ /^f/) {
        if (mnemonic ~ /^(fldz|fld1|fxch|fchs|fabs)$/) bad = 0
        else if (mnemonic == "fld" && line ~ /TBYTE PTR/) bad = 0
        else if (mnemonic == "fld" && line ~ /QWORD PTR \[/ && line !~ /\[(esp|ebp)/) bad = 0
        else if (mnemonic ~ /^(fld|fst|fstp)$/ && line ~ /[ \t,]st(\([0-7]\))?$/) bad = 0
        else bad = 1
      }
      if (line ~ /[xy]mm[0-9]/ || mnemonic ~ /mxcsr$/) bad = 1
      if (bad) printf "%s: %s: %s\n", object, function_name, line
    }
    END { printf "instructions %d\n", count }')
  instructions=$((instructions + $(sed -n 's/^instructions //p' <<<"$report")))
  offending=$(grep -v '^instructions ' <<<"$report")
  if [ -n "$offending" ]; then
    failed=1
    echo "FAILED: x87 arithmetic, x87 control or SSE in the library's code:" >&2
    echo "$offending" >&2
    echo "by function:" >&2
    sed 's/^[^:]*: \(.*\): [^:]*$/\1/' <<<"$offending" | sort | uniq -c | sort -rn >&2
  fi
done
echo "x87 check: ${#objects[@]} object files, $instructions instructions: $([ "$failed" -eq 0 ] && echo clean || echo FAILED)"
exit "$failed"

# Writes the declarations of vornik.h's functions as plain C, one a line, in the
# header's order, without the linkage and calling-convention macros and without any
# preprocessor line: the form a foreign-function interface reads (LuaJIT's ffi.cdef,
# koffi's lib.func, cffi's cdef), which cannot read the header itself.
#
#   cmake -DHEADER=include/vornik.h -DOUTPUT=vornik.cdef -P cmake/vornik_cdef.cmake
#
# Each declaration in the header is one line:
#   VORNIK_API <result> VORNIK_CALL <name>(<arguments>);
# The match stops before the ';', as CMake lists are separated by ';'.
if(NOT HEADER OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DHEADER=vornik.h -DOUTPUT=FILE -P vornik_cdef.cmake")
endif()
file(READ "${HEADER}" _text)
string(REGEX MATCHALL "\nVORNIK_API [^\n(]* VORNIK_CALL Vornik[A-Za-z]*\\([^\n)]*\\)" _found "${_text}")
if(NOT _found)
  message(FATAL_ERROR "${HEADER}: no declarations of the form 'VORNIK_API ... VORNIK_CALL Vornik...(...);'")
endif()
set(_out "")
foreach(_line IN LISTS _found)
  string(REGEX REPLACE "^\nVORNIK_API (.*) VORNIK_CALL (.*)$" "\\1 \\2" _line "${_line}")
  string(APPEND _out "${_line};\n")
endforeach()
file(WRITE "${OUTPUT}" "${_out}")

# Writes the module definition file and the version script from the table of exports
# (src/boundary/export_table.h), so that neither is kept by hand:
#
#   cmake -DTABLE=src/boundary/export_table.h -DDEF=vornik.def -DMAP=vornik.map \
#         -P cmake/export_files.cmake
#
# Each row of the table is one line beginning `X(<ordinal>, <name>,`. The script
# refuses a table whose ordinals do not run 1, 2, 3, ... in order, or that names an
# export twice.
cmake_minimum_required(VERSION 3.16)
if(NOT TABLE OR NOT DEF OR NOT MAP)
  message(FATAL_ERROR "usage: cmake -DTABLE=export_table.h -DDEF=FILE -DMAP=FILE -P export_files.cmake")
endif()
# Only each row's start is taken: the rows end in a backslash, which a CMake list would
# read as escaping the separator.
file(READ "${TABLE}" _text)
string(REGEX MATCHALL "\n *X\\([0-9]+, *[A-Za-z]+," _rows "${_text}")
if(NOT _rows)
  message(FATAL_ERROR "${TABLE}: no rows of the form 'X(<ordinal>, <name>, ...'")
endif()
set(_def "LIBRARY \"Vornik.dll\"\nEXPORTS\n")
set(_map "{\n  global:\n")
set(_expected 1)
set(_names "")
foreach(_row IN LISTS _rows)
  string(REGEX REPLACE "^\n *X\\(([0-9]+), *([A-Za-z]+),.*" "\\1" _ordinal "${_row}")
  string(REGEX REPLACE "^\n *X\\(([0-9]+), *([A-Za-z]+),.*" "\\2" _name "${_row}")
  if(NOT _ordinal EQUAL _expected)
    message(FATAL_ERROR "${TABLE}: Vornik${_name} has ordinal ${_ordinal}; the next row must have ${_expected}")
  endif()
  if("Vornik${_name}" IN_LIST _names)
    message(FATAL_ERROR "${TABLE}: Vornik${_name} is listed twice")
  endif()
  list(APPEND _names "Vornik${_name}")
  string(APPEND _def "    Vornik${_name} @${_ordinal}\n")
  string(APPEND _map "    Vornik${_name};\n")
  math(EXPR _expected "${_expected} + 1")
endforeach()
string(APPEND _map "  local: *;\n};\n")
file(WRITE "${DEF}" "${_def}")
file(WRITE "${MAP}" "${_map}")

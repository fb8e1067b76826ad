# Install rules of the shipped library. `cmake --install` lays out:
#   include/vornik.h         the C header
#   include/vornik.hpp       the C++17 layer over it, header only
#   include/vornik.cdef      the declarations as plain C, for FFI declarations
#   Linux:   lib/libvornik.so -> libvornik.so.<major> -> libvornik.so.<version>
#   Windows: bin/Vornik.dll, and beside each other in lib/: Vornik.lib (import library
#            in Microsoft's short-import format, for MSVC and lld-link),
#            libVornik.dll.a (GNU import library, for MinGW) and Vornik.def
#   lib/cmake/Vornik/        CMake package: find_package(Vornik), target Vornik::vornik
#   lib/pkgconfig/vornik.pc  pkg-config file
#   share/doc/Vornik/        api.md, CHANGELOG.md, LICENSE and the examples
# Both package files carry the version that project() read from vornik.h, and both find
# the rest of the installed tree relative to themselves, so an installed tree (or an
# unpacked release archive, which is one) can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(vornik PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS vornik EXPORT VornikTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The FFI declarations, generated from the header so that the two cannot differ.
set(_vornik_cdef ${PROJECT_BINARY_DIR}/vornik.cdef)
add_custom_command(OUTPUT ${_vornik_cdef}
  COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/vornik.h
    -DOUTPUT=${_vornik_cdef} -P ${PROJECT_SOURCE_DIR}/cmake/vornik_cdef.cmake
  DEPENDS include/vornik.h cmake/vornik_cdef.cmake
  COMMENT "Generating vornik.cdef from vornik.h")
add_custom_target(vornik_cdef ALL DEPENDS ${_vornik_cdef})
install(FILES include/vornik.h include/vornik.hpp ${_vornik_cdef} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(WIN32)
  # The linker's own import library is libVornik.dll.a (CMake's name for MinGW), in the
  # GNU format, which Microsoft's linker rules refuse on 32-bit x86 (its objects carry
  # no SafeSEH mark). Vornik.lib is made from the .def in Microsoft's short-import
  # format, which every linker for Windows reads. On 32-bit x86, llvm-dlltool gives each
  # name the cdecl underscore for the linker (_VornikCreate) and records that the DLL
  # exports it without one, as the .def lists it.
  find_program(VORNIK_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_vornik_machine i386)
  else()
    set(_vornik_machine i386:x86-64)
  endif()
  # In a folder of its own: build folders made before held the GNU import library as
  # Vornik.lib at their top, which a rebuild would take for this output, up to date.
  set(_vornik_msvc_lib ${PROJECT_BINARY_DIR}/msvc/Vornik.lib)
  add_custom_command(OUTPUT ${_vornik_msvc_lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/msvc
    COMMAND ${VORNIK_DLLTOOL} -m ${_vornik_machine}
      -d ${VORNIK_DEF} -l ${_vornik_msvc_lib}
    DEPENDS ${VORNIK_DEF}
    COMMENT "Generating Vornik.lib (Microsoft short-import format, ${_vornik_machine})")
  add_custom_target(vornik_msvc_import_library ALL DEPENDS ${_vornik_msvc_lib})
  install(FILES ${_vornik_msvc_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # For toolchains that make their own import library from it (lib /def:Vornik.def).
  install(FILES ${VORNIK_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME Vornik.def)
endif()

set(_vornik_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
install(EXPORT VornikTargets NAMESPACE Vornik:: DESTINATION ${_vornik_cmake_dir})
configure_package_config_file(cmake/VornikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornikConfig.cmake INSTALL_DESTINATION ${_vornik_cmake_dir}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
# The exports and their meaning hold within a major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornikConfig.cmake ${PROJECT_BINARY_DIR}/VornikConfigVersion.cmake
  DESTINATION ${_vornik_cmake_dir})

# vornik.pc: the prefix is found from the file's own place, ${pcfiledir}, which lies
# as many levels below the prefix as the library directory has parts, plus one.
string(REPLACE "/" ";" _vornik_libdir_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(VORNIK_PC_PREFIX "\${pcfiledir}")
foreach(_part IN LISTS _vornik_libdir_parts)
  string(APPEND VORNIK_PC_PREFIX "/..")
endforeach()
if(WIN32)
  set(VORNIK_PC_LIBNAME Vornik)  # -lVornik: GNU ld takes libVornik.dll.a
else()
  set(VORNIK_PC_LIBNAME vornik)
endif()
configure_file(cmake/vornik.pc.in ${PROJECT_BINARY_DIR}/vornik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vornik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The reference, the change log, the license and the example hosts.
install(FILES docs/api.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/print_tree.c examples/print_tree.cpp examples/print_tree.py examples/print_tree.lua
  examples/print_tree.js DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Install rules of the shipped library: the header, the library (on Windows the DLL, its
# import library and its .def), a CMake package giving the imported target
# Vornik::vornik, and a pkg-config file. Both package files carry the version that
# project() read from vornik.h, and both find the rest of the installed tree relative
# to themselves, so an installed tree (or an unpacked release archive) can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(vornik PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(WIN32)
  # The import library is Vornik.lib: the name MSVC projects link beside Vornik.dll,
  # and one GNU ld also finds for -lVornik.
  set_target_properties(vornik PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
endif()

install(TARGETS vornik EXPORT VornikTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/vornik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # For toolchains that make their own import library from it (lib /def:Vornik.def).
  install(FILES src/boundary/vornik.def DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME Vornik.def)
endif()

set(_vornik_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
install(EXPORT VornikTargets NAMESPACE Vornik:: DESTINATION ${_vornik_cmake_dir})
configure_package_config_file(cmake/VornikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornikConfig.cmake INSTALL_DESTINATION ${_vornik_cmake_dir})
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
  set(VORNIK_PC_LIBNAME Vornik)
else()
  set(VORNIK_PC_LIBNAME vornik)
endif()
configure_file(cmake/vornik.pc.in ${PROJECT_BINARY_DIR}/vornik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vornik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

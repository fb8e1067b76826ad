# An MSVC-style toolchain on Linux: clang-cl and lld-link for the target in
# VORNIK_MSVC_TARGET (i686-pc-windows-msvc or x86_64-pc-windows-msvc). There is no
# MSVC C runtime or Windows SDK here, so CMake is told the compiler works and links no
# standard libraries; the project brings its own entry point (msvc_host.c).
set(CMAKE_SYSTEM_NAME Windows)
if(VORNIK_MSVC_TARGET MATCHES "^i686")
  set(CMAKE_SYSTEM_PROCESSOR x86)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
endif()
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-14 HINTS /usr/lib/llvm-14/bin REQUIRED)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-14)
set(CMAKE_C_COMPILER_TARGET ${VORNIK_MSVC_TARGET})
set(CMAKE_C_COMPILER_WORKS TRUE)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)

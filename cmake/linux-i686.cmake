# Linux on 32-bit x86, built by clang on an x86-64 host: the test build of the layout
# Vornik.dll has (4-byte pointers, 64 KiB slabs, no SSE: the same processor the MinGW
# compiler targets by default).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_FLAGS_INIT "-m32 -march=pentiumpro")
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=pentiumpro")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
# Optimised as the shipped DLL is, debug checks kept: unoptimised code copies each real
# argument through the x87 stack at entry, which a signalling NaN there traps.
set(CMAKE_C_FLAGS_DEBUG_INIT "-g -O1")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-g -O1")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

// The shipped library's memory: the C heap for blocks, the system for slabs.
#include "memory.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vornik {
namespace memory {

void* Allocate(std::size_t bytes) noexcept { return std::malloc(bytes); }

void Release(void* block) noexcept { std::free(block); }

#ifdef _WIN32
// A VirtualAlloc region starts on the 64 KiB allocation granularity and reads as zeros.
void* AllocateSlab() noexcept {
  return VirtualAlloc(nullptr, kSlabBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseSlab(void* slab) noexcept { VirtualFree(slab, 0, MEM_RELEASE); }
#else
void* AllocateSlab() noexcept {
  void* slab = nullptr;
  return posix_memalign(&slab, kSlabBytes, kSlabBytes) == 0 ? slab : nullptr;
}

void ReleaseSlab(void* slab) noexcept { std::free(slab); }
#endif

}  // namespace memory
}  // namespace vornik

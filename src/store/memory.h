// Where the store's memory comes from: heap blocks for texts and the slab directory,
// and slabs, large aligned blocks that hold the elements.
//
// Every function answers null when memory runs out; none throws. The shipped library
// takes blocks from the C heap and slabs from the system (memory.cpp); the tests link a
// version of their own that counts every block and can be told to refuse.
#ifndef VORNIK_MEMORY_H
#define VORNIK_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace vornik {
namespace memory {

// Slabs are kSlabBytes long and aligned to kSlabBytes, so the slab of any address is
// found by masking. On Windows a slab is one VirtualAlloc region (its granularity is
// 64 KiB); elsewhere it is a slab of a larger aligned block of the C heap, or, when no
// such block can be had, an aligned block of its own. A slab is 64 KiB on Windows and
// on every 32-bit build, whose names have room for no more slots a slab (slots.h), so
// that a 32-bit Linux build has the layout of Vornik.dll; 1 MiB elsewhere.
#if defined(_WIN32) || UINTPTR_MAX == 0xFFFFFFFFu
inline constexpr std::size_t kSlabBytes = std::size_t{1} << 16;
#else
inline constexpr std::size_t kSlabBytes = std::size_t{1} << 20;
#endif

void* Allocate(std::size_t bytes) noexcept;
void Release(void* block) noexcept;  // null is ignored

// Hands the heap's free pages back to the system, where the C library can (glibc's
// malloc_trim); does nothing elsewhere. After many blocks were released at once.
void TrimHeap() noexcept;

void* AllocateSlab() noexcept;
// A slab given back returns its memory to the system: on Windows the region is freed
// at once; elsewhere its address range is kept for the next AllocateSlab, and its pages
// are dropped by the next DropGivenBack, which its giver calls once it has given back
// all it means to. A slab handed out again before then keeps its pages.
void GiveBackSlab(void* slab) noexcept;
// Drops the pages of every slab given back since the last call: one system call for
// each stretch of neighbouring slabs, so that giving back many slabs costs a few calls,
// not one a slab. Does nothing on Windows.
void DropGivenBack() noexcept;
// At unload: every slab still held is released, then ReleaseRuns lets go of whatever
// is left of the slabs given back.
void ReleaseSlab(void* slab) noexcept;
void ReleaseRuns() noexcept;

// Bits that differ from load to load (a clock, the library's and the heap's addresses),
// for the start of the slots' generations; a fixed number in a build with
// VORNIK_FIXED_GENERATIONS, so that test runs replay exactly.
std::uint64_t Entropy() noexcept;

}  // namespace memory
}  // namespace vornik

#endif

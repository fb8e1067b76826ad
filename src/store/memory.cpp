// The shipped library's memory: the C heap for blocks, the system for slabs.
#include "memory.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/time.h>
#endif

namespace vornik {
namespace memory {

void* Allocate(std::size_t bytes) noexcept { return std::malloc(bytes); }

void Release(void* block) noexcept { std::free(block); }

void TrimHeap() noexcept {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

#ifdef _WIN32
// A VirtualAlloc region starts on the 64 KiB allocation granularity.
void* AllocateSlab() noexcept {
  return VirtualAlloc(nullptr, kSlabBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void GiveBackSlab(void* slab) noexcept { VirtualFree(slab, 0, MEM_RELEASE); }
void DropGivenBack() noexcept {}
void ReleaseSlab(void* slab) noexcept { VirtualFree(slab, 0, MEM_RELEASE); }
void ReleaseRuns() noexcept {}
#else
namespace {

// Slabs are cut from runs of kRun slabs, each one heap block aligned to a slab: the C
// heap can place an aligned block only by leaving up to its alignment unused in front
// of it, and one run spreads that over kRun slabs. When a whole run cannot be had, a
// run of one slab is tried before memory counts as gone. A slab given back has its
// pages dropped (the system takes them back; touched again they read as zeros) by the
// next DropGivenBack, and its place is cut again before any new one. Each system call
// that drops pages costs far more than the pages themselves, so neighbouring slabs of
// a run have theirs dropped by one call. The runs themselves go back
// to the heap only at unload: a heap block given back while the process runs would
// move the C heap's own thresholds, and the address space it held might then not be
// found again for slabs.
constexpr std::size_t kRun = 16;

// A run of slabs: owns its heap block of `slabs` slabs, which goes back to the heap only
// at unload; `next` is a plain link of the list `runs`.
struct Run {
  char* start;
  std::size_t slabs;        // its length in slabs
  std::size_t cut;          // slabs cut from its front
  std::uint32_t givenBack;  // bit i: slab i was cut and given back
  std::uint32_t dropping;   // of those, the slabs whose pages are still to be dropped
  Run* next;                // the run before it; the newest run is `runs`
};
static_assert(kRun <= 32, "a run's slabs given back fit one word of bits");

Run* runs = nullptr;

bool AddRun() noexcept {
  auto* run = static_cast<Run*>(std::malloc(sizeof(Run)));
  if (!run) return false;
  const std::size_t tries[] = {kRun, 1};
  for (std::size_t slabs : tries) {
    void* start = nullptr;
    if (posix_memalign(&start, kSlabBytes, slabs * kSlabBytes) == 0) {
      *run = Run{static_cast<char*>(start), slabs, 0, 0, 0, runs};
      runs = run;
      return true;
    }
  }
  std::free(run);
  return false;
}

}  // namespace

void* AllocateSlab() noexcept {
  for (Run* run = runs; run; run = run->next)
    if (run->givenBack) {
      const unsigned slab = static_cast<unsigned>(__builtin_ctz(run->givenBack));
      run->givenBack &= run->givenBack - 1;
      run->dropping &= ~(std::uint32_t{1} << slab);  // its pages are kept, and used
      return run->start + slab * kSlabBytes;
    }
  if ((!runs || runs->cut == runs->slabs) && !AddRun()) return nullptr;
  return runs->start + runs->cut++ * kSlabBytes;
}

void GiveBackSlab(void* slab) noexcept {
  auto* at = static_cast<char*>(slab);
  for (Run* run = runs; run; run = run->next)
    if (at >= run->start && at < run->start + run->slabs * kSlabBytes) {
      const std::uint32_t bit = std::uint32_t{1} << ((at - run->start) / kSlabBytes);
      run->givenBack |= bit;
      run->dropping |= bit;
      return;
    }
}

void DropGivenBack() noexcept {
  for (Run* run = runs; run; run = run->next)
    while (std::uint32_t bits = run->dropping) {
      // The lowest stretch of set bits: from its first bit up to the next clear one.
      const unsigned from = static_cast<unsigned>(__builtin_ctz(bits));
      const std::uint64_t above = (std::uint64_t{bits} >> from) + 1;  // its first clear bit, at `length`
      const unsigned length = static_cast<unsigned>(__builtin_ctzll(above));
      madvise(run->start + from * kSlabBytes, length * kSlabBytes, MADV_DONTNEED);
      run->dropping = static_cast<std::uint32_t>(bits & ~(((std::uint64_t{1} << length) - 1) << from));
    }
}

// The runs go whole, with ReleaseRuns.
void ReleaseSlab(void*) noexcept {}

void ReleaseRuns() noexcept {
  while (Run* run = runs) {
    runs = run->next;
    std::free(run->start);
    std::free(run);
  }
}
#endif

std::uint64_t Entropy() noexcept {
#ifdef VORNIK_FIXED_GENERATIONS
  return 0x5EED;
#else
  static const char here = 0;  // where this load of the library lies
  const char stack = 0;
  std::uint64_t bits = reinterpret_cast<std::uintptr_t>(&here) ^
                       (std::uint64_t{reinterpret_cast<std::uintptr_t>(&stack)} << 20);
  void* block = std::malloc(1);  // where the heap hands out memory now
  bits ^= std::uint64_t{reinterpret_cast<std::uintptr_t>(block)} << 7;
  std::free(block);
#ifdef _WIN32
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  bits ^= static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull;
  bits ^= std::uint64_t{GetCurrentProcessId()} << 40;
#else
  timeval now;
  gettimeofday(&now, nullptr);
  bits ^= (static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec)) *
          0x9E3779B97F4A7C15ull;
#endif
  return bits ^ (bits >> 32);
#endif
}

}  // namespace memory
}  // namespace vornik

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
// A VirtualAlloc region starts on the 64 KiB allocation granularity.
void* AllocateSlab() noexcept {
  return VirtualAlloc(nullptr, kSlabBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseSlab(void* slab) noexcept { VirtualFree(slab, 0, MEM_RELEASE); }
#else
namespace {

// Slabs are cut from runs of kRun slabs, each one heap block aligned to a slab: the C
// heap can place an aligned block only by leaving up to its alignment unused in front
// of it, and one run spreads that over kRun slabs. A run goes back to the heap once
// every slab cut from it was released.
constexpr std::size_t kRun = 16;

struct Run {
  char* start;
  std::size_t cut;       // slabs handed out from it
  std::size_t released;  // of those, slabs given back
  Run* next;             // the run before it; the newest run is `runs`
};

Run* runs = nullptr;

}  // namespace

void* AllocateSlab() noexcept {
  if (!runs || runs->cut == kRun) {
    void* start = nullptr;
    if (posix_memalign(&start, kSlabBytes, kRun * kSlabBytes) != 0) return nullptr;
    auto* run = static_cast<Run*>(std::malloc(sizeof(Run)));
    if (!run) {
      std::free(start);
      return nullptr;
    }
    *run = Run{static_cast<char*>(start), 0, 0, runs};
    runs = run;
  }
  return runs->start + runs->cut++ * kSlabBytes;
}

void ReleaseSlab(void* slab) noexcept {
  auto* at = static_cast<char*>(slab);
  for (Run** link = &runs; *link; link = &(*link)->next) {
    Run* run = *link;
    if (at < run->start || at >= run->start + kRun * kSlabBytes) continue;
    if (++run->released == run->cut) {
      *link = run->next;
      std::free(run->start);
      std::free(run);
    }
    return;
  }
}
#endif

}  // namespace memory
}  // namespace vornik

// The library's memory functions for the test binaries, in place of the shipped ones:
// every block and slab comes from the C heap with a header holding its size, so live
// bytes are counted exactly, and any request can be made to fail.
#include "failing_alloc.h"

#include <cstdlib>

#include "store/memory.h"

namespace failing_alloc {
namespace {
std::size_t failAt = 0;  // 0: never fail; else the number of requests left + 1
std::size_t made = 0;
std::size_t liveBytes = 0;
std::size_t liveBlocks = 0;
std::size_t refused = 0;
std::size_t liveSlabs = 0;

bool Refuse() {
  ++made;
  if (failAt != 0 && --failAt == 0) {
    failAt = 1;  // keep failing until disarmed
    ++refused;
    return true;
  }
  return false;
}

// `header` bytes before the block hold its size; `header` keeps the block aligned.
void* Allocate(std::size_t size, std::size_t header) {
  if (Refuse()) return nullptr;
  void* raw = nullptr;
  if (posix_memalign(&raw, header, header + size) != 0) return nullptr;
  char* block = static_cast<char*>(raw) + header;
  reinterpret_cast<std::size_t*>(block)[-1] = size;
  liveBytes += size;
  ++liveBlocks;
  return block;
}

void Release(void* p, std::size_t header) {
  if (!p) return;
  char* block = static_cast<char*>(p);
  liveBytes -= reinterpret_cast<std::size_t*>(block)[-1];
  --liveBlocks;
  std::free(block - header);
}

constexpr std::size_t kBlockHeader = alignof(std::max_align_t);
}  // namespace

void FailFrom(std::size_t k) { failAt = k; }
void Disarm() { failAt = 0; }
std::size_t Made() { return made; }
void ResetMade() { made = 0; }
std::size_t LiveBytes() { return liveBytes; }
std::size_t LiveBlocks() { return liveBlocks; }
std::size_t LiveSlabs() { return liveSlabs; }
std::size_t LiveHeapBytes() { return liveBytes - liveSlabs * vornik::memory::kSlabBytes; }
std::size_t Refused() { return refused; }

}  // namespace failing_alloc

namespace vornik {
namespace memory {

void* Allocate(std::size_t bytes) noexcept {
  return failing_alloc::Allocate(bytes, failing_alloc::kBlockHeader);
}
void Release(void* block) noexcept { failing_alloc::Release(block, failing_alloc::kBlockHeader); }
void TrimHeap() noexcept {}

// A slab must be aligned to its size: its header takes a whole slab's alignment.
void* AllocateSlab() noexcept {
  void* slab = failing_alloc::Allocate(kSlabBytes, kSlabBytes);
  if (slab) ++failing_alloc::liveSlabs;
  return slab;
}
void ReleaseSlab(void* slab) noexcept {
  if (slab) --failing_alloc::liveSlabs;
  failing_alloc::Release(slab, kSlabBytes);
}
void GiveBackSlab(void* slab) noexcept { ReleaseSlab(slab); }
void DropGivenBack() noexcept {}
void ReleaseRuns() noexcept {}

// A fixed start for the generations, so that every run of a test replays exactly.
std::uint64_t Entropy() noexcept { return 0x5EED; }

}  // namespace memory
}  // namespace vornik

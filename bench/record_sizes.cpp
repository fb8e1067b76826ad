// The sizes behind the computed memory table: the records a node's storage is made of,
// for the platform this file is compiled for. The table lives in its own section, so
// that scripts/bench.sh can read it straight from a cross-compiled object file (Windows)
// without running anything; the Linux build also runs main, which adds what glibc
// actually hands out for each request.
//
// The slab layout is private to the store (store/slab_pool.h), so it is restated here: a
// slab starts with a header on a cache line of its own (64 bytes), then the slots; a
// slot's tag lives in its element. The cursor record is the store's own (store/cursors.h).
// The measured figures (the heap's growth on Linux, committed memory under Wine) check
// what is computed from them.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "store/cursors.h"
#include "store/memory.h"
#include "store/store.h"

namespace {

constexpr std::size_t kFirstSlot = 64;
constexpr std::size_t kGenerationBytes = 0;  // beside the slots: none; it is in the element
constexpr std::size_t kSlot = sizeof(vornik::ChildElement);

constexpr std::size_t SlotsPerSlab() { return (vornik::memory::kSlabBytes - kFirstSlot) / kSlot; }

}  // namespace

// element, real (held in the node), text header, short text bytes ("text 1234" and its
// NUL), pointer, slab bytes, slots per slab, generation bytes per slot, cursor bytes
extern "C" __attribute__((section(".vsizes"), used))
const std::uint32_t vornik_record_sizes[9] = {
    kSlot, sizeof(double), sizeof(std::size_t), 10, sizeof(void*),
    static_cast<std::uint32_t>(vornik::memory::kSlabBytes), SlotsPerSlab(), kGenerationBytes,
    sizeof(vornik::Cursor)};

#if defined(__linux__)
#include <malloc.h>

#include <cstdlib>
#include <initializer_list>

int main() {
  std::printf("element %u real %u text_header %u short_text %u pointer %u slab %u slots %u "
              "generation %u cursor %u\n",
              vornik_record_sizes[0], vornik_record_sizes[1], vornik_record_sizes[2],
              vornik_record_sizes[3], vornik_record_sizes[4], vornik_record_sizes[5],
              vornik_record_sizes[6], vornik_record_sizes[7], vornik_record_sizes[8]);
  // glibc's chunk for each request: the usable size plus its one size word.
  std::printf("glibc_chunk");
  for (std::uint32_t request : {vornik_record_sizes[0], vornik_record_sizes[1],
                                vornik_record_sizes[2], vornik_record_sizes[3]}) {
    void* p = std::malloc(request);
    std::printf(" %zu", malloc_usable_size(p) + sizeof(std::size_t));
    std::free(p);
  }
  std::printf("\n");
  return 0;
}
#else
int main() { return 0; }
#endif

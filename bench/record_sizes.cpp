// The sizes behind the computed memory table: the records a node's storage is made of,
// for the platform this file is compiled for. The table lives in its own section, so
// that scripts/bench.sh can read it straight from a cross-compiled object file (Windows)
// without running anything; the Linux build also runs main, which adds what glibc
// actually hands out for each request.
#include <cstdint>
#include <cstdio>

#include "store/store.h"

// element, real (held in the node), text header, short text bytes ("text 1234" and its NUL), pointer
extern "C" __attribute__((section(".vsizes"), used))
const std::uint32_t vornik_record_sizes[5] = {
    sizeof(vornik::ChildElement), sizeof(double), sizeof(std::size_t), 10, sizeof(void*)};

#if defined(__linux__)
#include <malloc.h>

#include <cstdlib>
#include <initializer_list>

int main() {
  std::printf("element %u real %u text_header %u short_text %u pointer %u\n",
              vornik_record_sizes[0], vornik_record_sizes[1], vornik_record_sizes[2],
              vornik_record_sizes[3], vornik_record_sizes[4]);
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

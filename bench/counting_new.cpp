// Replaces the global allocation operators with counting ones, so that a benchmark can
// report how many allocations and releases Vornik (linked in) and the allocation floor
// make per node. The counters are plain integers: the suite runs on one thread.
#include <cstdlib>
#include <new>

#include "counting_new.h"

namespace bench {
AllocCounts g_allocCounts;
}

void* operator new(std::size_t size) {
  ++bench::g_allocCounts.allocations;
  bench::g_allocCounts.bytes += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  if (!p) return;
  ++bench::g_allocCounts.releases;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

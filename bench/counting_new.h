// Counts of the allocations made through the global operator new and released through
// operator delete since the program started (see counting_new.cpp).
#ifndef VORNIK_BENCH_COUNTING_NEW_H
#define VORNIK_BENCH_COUNTING_NEW_H

#include <cstdint>

namespace bench {

struct AllocCounts {
  std::uint64_t allocations = 0;
  std::uint64_t releases = 0;
  std::uint64_t bytes = 0;
};

extern AllocCounts g_allocCounts;

}  // namespace bench

#endif

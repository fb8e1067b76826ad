// The sizes of the suite's workloads, shared by every library's patterns so that each
// does exactly the same amount of work.
#ifndef VORNIK_BENCH_WORKLOAD_H
#define VORNIK_BENCH_WORKLOAD_H

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// Numbers of children under one node for the walking and destroying patterns.
inline constexpr std::int64_t kSweep[] = {1000, 2000, 5000, 10000, 20000, 40000, 80000};
// Patterns whose cost per call grows with n on some library stop here for it, so that
// the whole run stays within a few minutes.
inline constexpr std::int64_t kQuadraticCap = 40000;

// The balanced tree: a container node with kFanout children, each with kFanout
// children, kDepth levels deep: 10 + 100 + ... + 10^6 = 1,111,110 nodes below the
// container, every one holding a real (or, for the memory of texts, a short text).
inline constexpr int kFanout = 10;
inline constexpr int kDepth = 6;
inline constexpr std::int64_t kBalancedNodes = 1111110;

// Texts: kTextNodes children of one node, each set to a short text and read back.
inline constexpr std::int64_t kTextNodes = 10000;
// Moves: kSubtrees subtrees of kSubtreeSize nodes each moved to another node and back.
inline constexpr std::int64_t kSubtrees = 1000;
inline constexpr std::int64_t kSubtreeSize = 10;

// The short texts of the text pattern: "text 0" ... "text 9999".
const char* ShortText(std::int64_t i);

// Records how many calls (of the pattern's unit operation) one iteration makes, for
// the report's time per call.
inline void SetCalls(benchmark::State& state, std::int64_t calls) {
  state.counters["calls"] = static_cast<double>(calls);
  state.SetItemsProcessed(state.iterations() * calls);
}

}  // namespace bench

#endif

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

// Depth-first walks by index. walk_depth_first: kDepthFirstSweep children of one node,
// each with kLeaves children of its own. walk_big_subtrees: kBigSubtrees children of one
// node, each the top of a subtree of 1 + kSubtreeLists * (1 + kSubtreeListLeaves) nodes:
// 1 + 9 * 11 = 100.
inline constexpr std::int64_t kDepthFirstSweep[] = {10000, 20000, 40000, 80000,
                                                    160000, 320000, 640000};
inline constexpr std::int64_t kLeaves = 3;
inline constexpr std::int64_t kBigSubtrees = 10000;
inline constexpr std::int64_t kSubtreeLists = 9;
inline constexpr std::int64_t kSubtreeListLeaves = 10;
// Where reaching a child by index walks the list, the depth-first walk stops here.
inline constexpr std::int64_t kDepthFirstCap = 10000;

// Lists read in step: kInStepLists lists sharing kInStepTotal children (each list
// kInStepTotal / L), read at position i of every list, then i + 1 of every list, ...
inline constexpr std::int64_t kInStepLists[] = {1, 32, 33, 256, 1024};
inline constexpr std::int64_t kInStepTotal[] = {40000, 1000000};
// Where reaching a child by index walks the list, lists longer than this are not read.
inline constexpr std::int64_t kInStepCap = 1250;

// The document of the copy pattern (the records document of save and load): kRecords records, each a text with
// kRecordFields reals below it, each with kFieldLeaves leaves alternately a real and a
// short text: 1,000 * (1 + 9 + 90) = 100,000 nodes below one container.
inline constexpr std::int64_t kRecords = 1000;
inline constexpr std::int64_t kRecordFields = 9;
inline constexpr std::int64_t kFieldLeaves = 10;
inline constexpr std::int64_t kDocumentNodes = kRecords * (1 + kRecordFields * (1 + kFieldLeaves));

// The short texts of the text pattern: "text 0" ... "text 9999".
const char* ShortText(std::int64_t i);

// What the process holds at one moment, in bytes: the C heap's chunks in use (chunk
// headers included), the heap's own size (everything it has taken from the system,
// free chunks included) and the process's resident pages.
struct Footprint {
  double inUse;
  double heap;
  double resident;
};

Footprint Measure();

// Registers the list patterns (list_bench.cpp).
void RegisterListPatterns();
// Registers the path patterns (path_bench.cpp).
void RegisterPathPatterns();

// Registers the patterns of the JSON writer (json_bench.cpp).
void RegisterJsonPatterns();
// Registers the patterns of the ordinary JSON documents (json_document_bench.cpp).
void RegisterJsonDocumentPatterns();

// Records how many calls (of the pattern's unit operation) one iteration makes, for
// the report's time per call.
inline void SetCalls(benchmark::State& state, std::int64_t calls) {
  state.counters["calls"] = static_cast<double>(calls);
  state.SetItemsProcessed(state.iterations() * calls);
}

}  // namespace bench

#endif

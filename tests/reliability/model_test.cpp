// The library against the reference model over long seeded runs of random calls of all
// exports, on live handles, the root and handles that cannot name a node.
// VORNIK_MODEL_SEED and VORNIK_MODEL_CALLS replay one sequence (e.g. one a failure
// printed) with the given number of calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linked.h"

namespace {

// The sequences the Windows host programs replay too: seeds 1, 2, ... of this length.
constexpr std::uint64_t kCallsPerSeed = 131072;
constexpr unsigned kCompareEvery = 256;

struct Replay {
  bool set = false;
  std::uint64_t seed = 0;
  std::uint64_t calls = kCallsPerSeed;
};

Replay FromEnvironment() {
  Replay r;
  if (const char* seed = std::getenv("VORNIK_MODEL_SEED")) {
    r.set = true;
    r.seed = std::strtoull(seed, nullptr, 10);
  }
  if (const char* calls = std::getenv("VORNIK_MODEL_CALLS")) r.calls = std::strtoull(calls, nullptr, 10);
  return r;
}

void RunSeeds(std::uint64_t firstSeed, int seeds, const model::Faults* faults, const char* label) {
  const model::Api api = reliability::LinkedApi();
  Replay replay = FromEnvironment();
  model::RunFigures figures;
  std::string failure;
  if (replay.set) {
    EXPECT_TRUE(model::Run(api, replay.seed, replay.calls, kCompareEvery, faults, &figures, &failure))
        << failure;
  } else {
    for (int i = 0; i < seeds; ++i) {
      if (!model::Run(api, firstSeed + i, kCallsPerSeed, kCompareEvery, faults, &figures, &failure)) {
        ADD_FAILURE() << failure;
        break;
      }
    }
  }
  std::printf("[ model    ] %s: %llu calls compared, %llu whole-tree comparisons, %llu calls with a "
              "failed allocation, largest tree %zu nodes, fingerprint %016llx\n",
              label, static_cast<unsigned long long>(figures.calls),
              static_cast<unsigned long long>(figures.treeComparisons),
              static_cast<unsigned long long>(figures.failedAllocations), figures.largestTree,
              static_cast<unsigned long long>(figures.fingerprint));
}

// Seeds 1 to 8: 1,048,576 calls, the first of them the ones the Windows hosts replay.
TEST(Model, AgreesOverAMillionRandomCalls) { RunSeeds(1, 8, nullptr, "random calls"); }

// Trees of tens of thousands of nodes, texts of a few KB among the values: long lists,
// deep walks by index, many slabs, and handles of removed nodes held back over many
// creations. The Windows hosts replay the same sequence.
TEST(Model, AgreesOnTreesOfTensOfThousandsOfNodes) {
  const model::Api api = reliability::LinkedApi();
  model::RunFigures figures;
  std::string failure;
  EXPECT_TRUE(model::Run(api, 5001, 200000, kCompareEvery, nullptr, &figures, &failure, 30000)) << failure;
  EXPECT_GE(figures.largestTree, 20000u);
  std::printf("[ model    ] large trees: %llu calls compared, largest tree %zu nodes, fingerprint %016llx\n",
              static_cast<unsigned long long>(figures.calls), figures.largestTree,
              static_cast<unsigned long long>(figures.fingerprint));
}

// Other seeds with about one call in 32 running out of memory: a refused call changes
// nothing, and the model, which does not apply it, must still agree afterwards.
TEST(Model, AgreesWhenAllocationsFail) {
  RunSeeds(1001, 2, reliability::LinkedFaults(), "random calls, failing allocations");
}

}  // namespace

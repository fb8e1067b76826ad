// The reference-model check as a host program: loads the shipped library by path, as a
// host does, and replays the seeded call sequences of the native model test against it
// (seed 1 onwards; a prefix of the same sequences when fewer calls are asked for).
// Usage: vornik_model_host LIBRARY [SEEDS [CALLS-PER-SEED [FIRST-SEED [TREE-SIZE]]]]
// TREE-SIZE is the size the generated calls keep the tree near (100 by default).
// Prints the figures; exits 1 on the first divergence, with its seed and step.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host_api.h"
#include "model.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIBRARY [SEEDS [CALLS-PER-SEED [FIRST-SEED [TREE-SIZE]]]]\n", argv[0]);
    return 2;
  }
  const unsigned long long seeds = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const unsigned long long calls = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 131072;
  const unsigned long long firstSeed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  const unsigned long long treeSize = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 100;
  (void)host_ordinal;

  host_api loaded;
  if (host_load(&loaded, argv[1]) != 0) {
    std::fprintf(stderr, "cannot load %s with all %d functions\n", argv[1], VORNIK_EXPORT_COUNT);
    return 2;
  }
  model::Api api;
#define FROM_LOADED(ordinal, name, result, kind, parameters, arguments) api.name = loaded.name;
  VORNIK_EXPORTS(FROM_LOADED)
#undef FROM_LOADED

  // The same comparison interval as the native test, so the sequences are the same.
  const unsigned kCompareEvery = 256;
  model::RunFigures figures;
  std::string failure;
  const std::clock_t start = std::clock();
  bool ok = true;
  for (unsigned long long i = 0; i < seeds && ok; ++i)
    ok = model::Run(api, firstSeed + i, calls, kCompareEvery, nullptr, &figures, &failure,
                    static_cast<std::size_t>(treeSize));
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  if (!ok) std::fprintf(stderr, "divergence: %s\n", failure.c_str());
  std::printf("model host (%d-bit): %llu calls compared over seeds %llu..%llu, %llu whole-tree "
              "comparisons, largest tree %zu nodes, fingerprint %016llx, %.1f s\n",
              static_cast<int>(sizeof(void*) * 8), static_cast<unsigned long long>(figures.calls),
              firstSeed, firstSeed + seeds - 1, static_cast<unsigned long long>(figures.treeComparisons),
              figures.largestTree, static_cast<unsigned long long>(figures.fingerprint), seconds);
  if (host_unload(&loaded) != 0) {
    std::fprintf(stderr, "unload failed\n");
    return 1;
  }
  return ok ? 0 : 1;
}

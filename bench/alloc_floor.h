// The allocation floor: the allocations and releases that the library's own algorithms
// make for a workload, in the same number, sizes and order, with no tree around them.
#ifndef VORNIK_BENCH_ALLOC_FLOOR_H
#define VORNIK_BENCH_ALLOC_FLOOR_H

#include <benchmark/benchmark.h>

#include <cstdint>

#include "counting_new.h"

namespace bench {

// Registers the floor's benchmarks under the library name "floor".
void RegisterAllocationFloor();

// Adds counters for the allocations and releases made since `start`, per unit of work
// (node created, text set) over all iterations.
void ReportAllocations(benchmark::State& state, const AllocCounts& start, std::int64_t units);

}  // namespace bench

#endif

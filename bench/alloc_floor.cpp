// The allocation floor (see alloc_floor.h). Each step below makes exactly the heap
// requests that the matching operation of the library's algorithms makes:
//
//   create    a temporary real cell (the value 0), the prototype's copy of it, the new
//             element's copy of it and the element; then the prototype's cell and the
//             temporary are released.
//   set real  the old cell is released, a new cell is made.
//   set text  a temporary text (one NUL byte, released, then length + 1 bytes); the old
//             payload released; a Text record made empty (one byte), then given
//             length + 1 bytes (the byte released); the temporary's bytes released.
//   destroy   per node, after its descendants: the value's payload, then the element.
//
// The elements' and texts' sizes are the library's own records. Pointers are kept in
// flat arrays prepared before timing starts; the balanced tree's release order (each
// node after its descendants, children in order) is a precomputed permutation.
#include "alloc_floor.h"

#include <cstring>
#include <new>
#include <vector>

#include "store/store.h"
#include "workload.h"

namespace bench {

void ReportAllocations(benchmark::State& state, const AllocCounts& start, std::int64_t units) {
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(units);
  if (total == 0) return;
  state.counters["allocs_per_unit"] = static_cast<double>(g_allocCounts.allocations - start.allocations) / total;
  state.counters["releases_per_unit"] = static_cast<double>(g_allocCounts.releases - start.releases) / total;
  state.counters["bytes_per_unit"] = static_cast<double>(g_allocCounts.bytes - start.bytes) / total;
}

namespace {

// What one node holds in the floor: its element and its value's payload.
struct Slot {
  void* element;
  void* payload;
};

// Keeps the compiler from dropping an allocation whose memory is never read.
template <class T>
T* Kept(T* p) {
  benchmark::DoNotOptimize(p);
  return p;
}

Slot Create() {
  double* temporary = Kept(new double(0.0));
  double* prototype = Kept(new double(*temporary));
  double* cell = Kept(new double(*prototype));
  void* element = Kept(::operator new(sizeof(vornik::ChildElement)));
  delete prototype;
  delete temporary;
  return {element, cell};
}

void SetReal(Slot& slot, double x) {
  delete static_cast<double*>(slot.payload);
  slot.payload = Kept(new double(x));
}

void Release(const Slot& slot) {
  delete static_cast<double*>(slot.payload);
  ::operator delete(slot.element);
}

char* CopyOfText(const char* source) {
  char* bytes = Kept(new char[1]);
  bytes[0] = '\0';
  delete[] bytes;
  const std::size_t length = std::strlen(source);
  bytes = Kept(new char[length + 1]);
  std::memcpy(bytes, source, length + 1);
  return bytes;
}

// A text payload: the record (its one pointer) and its bytes.
struct TextPayload {
  char** record;
};

void SetText(TextPayload& payload, const char* text) {
  char* temporary = CopyOfText(text);
  if (payload.record) {
    delete[] * payload.record;
    ::operator delete(payload.record);
  }
  payload.record = Kept(static_cast<char**>(::operator new(sizeof(vornik::Text))));
  *payload.record = CopyOfText(temporary);
  delete[] temporary;
}

template <bool kFromLast>
void DestroyOneByOne(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<Slot> slots(static_cast<std::size_t>(n));
  for (auto _ : state) {
    state.PauseTiming();
    for (Slot& s : slots) s = Create();
    state.ResumeTiming();
    for (std::int64_t i = 0; i < n; ++i) Release(slots[kFromLast ? n - 1 - i : i]);
  }
  SetCalls(state, n);
}

void BuildWalkDestroy(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<Slot> slots(static_cast<std::size_t>(n));
  for (auto _ : state) {
    Slot container = Create();
    for (Slot& s : slots) s = Create();
    for (std::int64_t i = n - 1; i >= 0; --i) Release(slots[i]);
    Release(container);
  }
  SetCalls(state, n);
}

// Slots in creation order (the container first, then depth first, each node before
// its children) and the release order over them.
struct BalancedShape {
  std::vector<std::uint32_t> releaseOrder;

  BalancedShape() {
    releaseOrder.reserve(kBalancedNodes + 1);
    std::uint32_t next = 0;
    Visit(next, 0);
  }
  // Creates slot numbers in preorder; appends each after its descendants.
  void Visit(std::uint32_t& next, int level) {
    const std::uint32_t self = next++;
    if (level < kDepth)
      for (int i = 0; i < kFanout; ++i) Visit(next, level + 1);
    releaseOrder.push_back(self);
  }
};

// The same two passes as the library's balanced pattern (tree_bench.cpp).
void BalancedPass(std::vector<Slot>& slots, const BalancedShape& shape) {
  slots[0] = Create();  // the container keeps the real 0 it was made with
  double x = 0.0;
  for (std::size_t i = 1; i < slots.size(); ++i) {
    slots[i] = Create();
    SetReal(slots[i], x);
    x += 1.0;
  }
  for (std::uint32_t i : shape.releaseOrder) Release(slots[i]);
}

template <bool kRecycled>
void Balanced(benchmark::State& state) {
  static const BalancedShape shape;
  std::vector<Slot> slots(static_cast<std::size_t>(kBalancedNodes + 1));
  if (kRecycled) BalancedPass(slots, shape);
  const AllocCounts start = g_allocCounts;
  for (auto _ : state) BalancedPass(slots, shape);
  SetCalls(state, kBalancedNodes);
  ReportAllocations(state, start, kBalancedNodes);
}

void Texts(benchmark::State& state) {
  std::vector<TextPayload> payloads(static_cast<std::size_t>(kTextNodes), TextPayload{nullptr});
  for (std::int64_t i = 0; i < kTextNodes; ++i) SetText(payloads[i], ShortText(i));
  const AllocCounts start = g_allocCounts;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kTextNodes; ++i) SetText(payloads[i], ShortText(i));
  }
  SetCalls(state, kTextNodes);
  ReportAllocations(state, start, kTextNodes);
  for (TextPayload& p : payloads) {
    delete[] * p.record;
    ::operator delete(p.record);
  }
}

}  // namespace

void RegisterAllocationFloor() {
  auto sweep = [](benchmark::internal::Benchmark* b) {
    for (std::int64_t n : kSweep) b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->MinTime(0.05);
  };
  sweep(benchmark::RegisterBenchmark("destroy_last/floor", DestroyOneByOne<true>));
  sweep(benchmark::RegisterBenchmark("destroy_first/floor", DestroyOneByOne<false>));
  benchmark::RegisterBenchmark("build_walk_destroy/floor", BuildWalkDestroy)
      ->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(0.2);
  benchmark::RegisterBenchmark("balanced/floor", Balanced<false>)
      ->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("balanced_recycled/floor", Balanced<true>)
      ->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("texts/floor", Texts)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
}

}  // namespace bench

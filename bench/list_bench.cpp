// Long lists: the patterns a host's loop makes over one node's n children (n = 10,000
// to 1,000,000), timed per step, Vornik only. Each step is a few calls at a position
// far from both ends of the list (from n / 4 on), where walking from an end costs the
// most; list_walk, a plain walk step by index, is what the others are held against.
//
// A measurement (one iteration) is kListSteps steps, or fewer where they take longer
// than kStepBudget: today a step of some patterns walks the list, which takes
// milliseconds at n = 1,000,000; the steps taken are counted, and the time is per step
// taken. The patterns that destroy, insert or move children change the list as they
// go: a list, built untimed, serves n / 4 steps, and is built again when they are used
// up. Names read list_<pattern>/vornik/n.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vornik.h"
#include "workload.h"

namespace bench {

namespace {

constexpr std::int64_t kListSizes[] = {10000, 100000, 1000000};
constexpr std::int64_t kListSteps = 2000;
constexpr std::chrono::milliseconds kStepBudget{200};
// The chain of moves: N leaves, each moved under the one before it.
constexpr std::int64_t kChainSizes[] = {10000, 40000};
// Where the steps start, and the kept handles "near the front".
constexpr std::int64_t kNearFront = 10;

double BuildList(std::int64_t n) {
  const double c = VornikCreate(0);
  for (std::int64_t i = 0; i < n; ++i) VornikCreate(c);
  return c;
}

// Takes steps step(0), step(1), ... up to kListSteps of them, and fewer once they took
// kStepBudget (the clock is read after steps 1, 2, 4, 8, ... and every 256th, so that a
// fast step does not pay for it). Answers the number of steps taken.
template <class Step>
std::int64_t TakeSteps(Step step) {
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t k = 0; k < kListSteps; ++k) {
    step(k);
    if (((k & (k + 1)) == 0 || (k & 255) == 255) &&
        std::chrono::steady_clock::now() - start > kStepBudget)
      return k + 1;
  }
  return kListSteps;
}

// Time per step: `steps` taken in all over the run's iterations.
void SetSteps(benchmark::State& state, std::int64_t steps) {
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["calls"] = iterations > 0 ? static_cast<double>(steps) / iterations : 0;
  state.SetItemsProcessed(steps);
}

// The handles of `c`'s children at positions from .. from + count - 1.
std::vector<double> Handles(double c, std::int64_t from, std::int64_t count) {
  std::vector<double> h;
  h.reserve(static_cast<std::size_t>(count));
  for (double node = VornikGetChild(c, static_cast<double>(from));
       node != 0 && static_cast<std::int64_t>(h.size()) < count; node = VornikGetNext(node))
    h.push_back(node);
  return h;
}

// A list for the patterns that change it: built and set up (`setup(c)`, untimed) on
// construction, and built again by `Need` when the next kListSteps steps would pass
// its n / 4.
template <class Setup>
struct ChangingList {
  std::int64_t n;
  Setup setup;
  double c = 0;
  std::int64_t done = 0;  // steps taken on this list

  ChangingList(std::int64_t size, Setup s) : n(size), setup(s) { Fresh(); }
  ChangingList(const ChangingList&) = delete;
  ChangingList& operator=(const ChangingList&) = delete;
  ~ChangingList() {
    if (c != 0) VornikDestroy(c);
  }
  void Fresh() {
    if (c != 0) VornikDestroy(c);
    c = BuildList(n);
    done = 0;
    setup(c);
  }
  void Need(benchmark::State& state) {
    if (done + kListSteps <= n / 4) return;
    state.PauseTiming();
    Fresh();
    state.ResumeTiming();
  }
};

// 1. Walk by index from n / 4, destroying the child 5 ahead at each step.
void DestroyAhead(benchmark::State& state) {
  const std::int64_t n = state.range(0), start = n / 4;
  ChangingList list(n, [start](double c) { VornikGetChild(c, static_cast<double>(start)); });
  std::int64_t steps = 0;
  for (auto _ : state) {
    list.Need(state);
    const double c = list.c, from = static_cast<double>(start + list.done);
    const std::int64_t taken = TakeSteps([c, from](std::int64_t k) {
      const double i = from + static_cast<double>(k);
      benchmark::DoNotOptimize(VornikGetChild(c, i));
      VornikDestroy(VornikGetChild(c, i + 5));
    });
    list.done += taken;
    steps += taken;
  }
  SetSteps(state, steps);
}

// 2. Destroy a kept handle near the front (the child at position kNearFront), then read
// the child at the middle position n / 2.
void DestroyFrontReadMiddle(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const auto middle = static_cast<double>(n / 2);
  std::vector<double> front;
  ChangingList list(n, [&](double c) {
    front = Handles(c, kNearFront, n / 4);
    VornikGetChild(c, middle);
  });
  std::int64_t steps = 0;
  for (auto _ : state) {
    list.Need(state);
    const double c = list.c;
    const double* kept = front.data() + list.done;
    const std::int64_t taken = TakeSteps([c, kept, middle](std::int64_t k) {
      VornikDestroy(kept[k]);
      benchmark::DoNotOptimize(VornikGetChild(c, middle));
    });
    list.done += taken;
    steps += taken;
  }
  SetSteps(state, steps);
}

// 3. Walk by VornikGetNext from n / 2, asking each child's VornikGetIndex, and destroy a
// kept handle near the front at each step.
void IndexWalkDestroyFront(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<double> front;
  double at = 0;
  ChangingList list(n, [&](double c) {
    front = Handles(c, kNearFront, n / 4);
    at = VornikGetChild(c, static_cast<double>(n / 2));
    VornikGetIndex(at);
  });
  std::int64_t steps = 0;
  for (auto _ : state) {
    list.Need(state);
    const double* kept = front.data() + list.done;
    const std::int64_t taken = TakeSteps([&at, kept](std::int64_t k) {
      benchmark::DoNotOptimize(VornikGetIndex(at));
      VornikDestroy(kept[k]);
      at = VornikGetNext(at);
    });
    list.done += taken;
    steps += taken;
  }
  SetSteps(state, steps);
}

// 4. Walk by VornikGetNext from n / 4, asking each child's VornikGetIndex, and move the
// child 100 places behind to the end of another node's children at each step. The
// child walked to keeps position n / 4 throughout, which is checked at the end.
void IndexWalkMoveBehind(benchmark::State& state) {
  const std::int64_t n = state.range(0), start = n / 4, behind = 100;
  std::vector<double> kept;  // the children from start - behind on, in order
  double at = 0, other = 0;
  ChangingList list(n, [&](double c) {
    if (other != 0) VornikDestroy(other);
    other = VornikCreate(0);
    kept = Handles(c, start - behind, n / 4 + behind);
    at = kept[behind];
    VornikGetIndex(at);
  });
  std::int64_t steps = 0;
  for (auto _ : state) {
    list.Need(state);
    const double* moved = kept.data() + list.done;
    const std::int64_t taken = TakeSteps([&at, moved, other](std::int64_t k) {
      benchmark::DoNotOptimize(VornikGetIndex(at));
      VornikCaptureChild(other, moved[k]);
      at = VornikGetNext(at);
    });
    list.done += taken;
    steps += taken;
  }
  if (VornikGetIndex(at) != static_cast<double>(start)) state.SkipWithError("the walk lost its place");
  VornikDestroy(other);
  SetSteps(state, steps);
}

// 5. Walk by index from n / 4, inserting a new child at position 5 at each step. Each
// insertion moves the walked children one place on, so the walk reads every second
// position: the child after the one it read before.
void InsertFront(benchmark::State& state) {
  const std::int64_t n = state.range(0), start = n / 4;
  ChangingList list(n, [start](double c) { VornikGetChild(c, static_cast<double>(start)); });
  std::int64_t steps = 0;
  for (auto _ : state) {
    list.Need(state);
    const double c = list.c, from = static_cast<double>(start + 2 * list.done);
    const std::int64_t taken = TakeSteps([c, from](std::int64_t k) {
      benchmark::DoNotOptimize(VornikGetChild(c, from + 2 * static_cast<double>(k)));
      VornikInsertChild(c, 5);
    });
    list.done += taken;
    steps += taken;
  }
  SetSteps(state, steps);
}

// Walks positions lo = start .. hi = start + kListSteps - 1 of an unchanged list, up
// to hi, down to lo, up again..., continuing each iteration where the last one stopped,
// so that no step jumps; `read` does one step at position i.
template <class Read>
void WalkSteps(benchmark::State& state, std::int64_t start, Read read) {
  const std::int64_t lo = start, hi = start + kListSteps - 1;
  std::int64_t at = lo, direction = 1, steps = 0;
  for (auto _ : state) {
    steps += TakeSteps([&](std::int64_t) {
      read(static_cast<double>(at));
      if (at + direction < lo || at + direction > hi) direction = -direction;
      at += direction;
    });
  }
  SetSteps(state, steps);
}

// 6. Two positions of one list read in step: child i and child i + n / 2, from n / 4.
void TwoPositions(benchmark::State& state) {
  const std::int64_t n = state.range(0), start = n / 4;
  const double c = BuildList(n), half = static_cast<double>(n / 2);
  VornikGetChild(c, static_cast<double>(start));
  VornikGetChild(c, static_cast<double>(start) + half);
  WalkSteps(state, start, [c, half](double i) {
    benchmark::DoNotOptimize(VornikGetChild(c, i));
    benchmark::DoNotOptimize(VornikGetChild(c, i + half));
  });
  VornikDestroy(c);
}

// 7. The child at a random position, each step another. `kScattered`: on a list whose
// children were first given random values and sorted by them, so that neighbours in
// the list lie far apart in memory, as in a list built by inserts everywhere: what a
// read costs when it must walk part of a run of the index, a cache miss a step.
template <bool kScattered>
void RandomChild(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const double c = BuildList(n);
  constexpr std::size_t kRing = 1 << 16;  // more positions than the cache could keep warm
  std::vector<double> positions(kRing);
  std::mt19937_64 random(7);
  if (kScattered) {
    for (double child = VornikGetChild(c, 0); child != 0; child = VornikGetNext(child))
      VornikSetReal(child, static_cast<double>(random() >> 11));
    VornikSortChildren(c, 1, -1);
  }
  std::uniform_int_distribution<std::int64_t> position(0, n - 1);
  for (double& p : positions) p = static_cast<double>(position(random));
  // One untimed read in the middle first, as the other patterns' set-up makes: a long
  // list's first far read walks it once to index it, which is not a step's cost.
  benchmark::DoNotOptimize(VornikGetChild(c, static_cast<double>(n / 2)));
  std::size_t next = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    steps += TakeSteps([&](std::int64_t) {
      benchmark::DoNotOptimize(VornikGetChild(c, positions[next++ % kRing]));
    });
  }
  VornikDestroy(c);
  SetSteps(state, steps);
}

// 8. The reference: a plain walk step by index, from n / 4.
void Walk(benchmark::State& state) {
  const std::int64_t n = state.range(0), start = n / 4;
  const double c = BuildList(n);
  VornikGetChild(c, static_cast<double>(start));
  WalkSteps(state, start, [c](double i) { benchmark::DoNotOptimize(VornikGetChild(c, i)); });
  VornikDestroy(c);
}

// 9. A chain of N leaves made by moves: leaf j moved under leaf j - 1, for j = 1 .. N - 1,
// so that each move goes one level deeper than the one before. Per move; the leaves
// are made and the chain destroyed untimed.
void ChainMoves(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<double> leaf(static_cast<std::size_t>(n));
  for (auto _ : state) {
    state.PauseTiming();
    const double c = VornikCreate(0);
    for (double& h : leaf) h = VornikCreate(c);
    state.ResumeTiming();
    for (std::size_t j = 1; j < leaf.size(); ++j) VornikCaptureChild(leaf[j - 1], leaf[j]);
    state.PauseTiming();
    if (VornikGetParent(leaf.back()) != leaf[leaf.size() - 2] || VornikChilds(c) != 1)
      state.SkipWithError("the chain is not one");
    VornikDestroy(c);
    state.ResumeTiming();
  }
  SetCalls(state, n - 1);
}

}  // namespace

void RegisterListPatterns() {
  using Pattern = void (*)(benchmark::State&);
  const std::pair<const char*, Pattern> patterns[] = {
      {"list_destroy_ahead", DestroyAhead},
      {"list_destroy_front_read_middle", DestroyFrontReadMiddle},
      {"list_index_destroy_front", IndexWalkDestroyFront},
      {"list_index_move_behind", IndexWalkMoveBehind},
      {"list_insert_front", InsertFront},
      {"list_two_positions", TwoPositions},
      {"list_random", RandomChild<false>},
      {"list_random_scattered", RandomChild<true>},
      {"list_walk", Walk},
  };
  // Today's code may take milliseconds a step at n = 1,000,000: one iteration then
  // exceeds the minimum time, and the measurement stops there.
  for (auto [name, fn] : patterns) {
    auto* b = benchmark::RegisterBenchmark((std::string(name) + "/vornik").c_str(), fn);
    for (std::int64_t n : kListSizes) b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->MinTime(0.05);
  }
  auto* b = benchmark::RegisterBenchmark("list_chain_moves/vornik", ChainMoves);
  for (std::int64_t n : kChainSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->MinTime(0.05);
}

}  // namespace bench

// Paths: what one segment of VornikFindPath costs, beside the calls a host would make for
// the same step without it. A key among the members of an object of n = 1,000 (a random
// one each step: half the members compared on average), against VornikFindChild of the
// key and VornikGetChild of the member's value; a position in an array of n = 1,000,000,
// random or walked in order from n / 4, against VornikGetChild of it; and n = 100
// segments "/0" down a chain as deep, against n calls of VornikGetChild, per segment.
// Every path is written before the timing starts, so a step is one call. Names read
// path_<pattern>/vornik/n; the `_by_calls` patterns are the calls without a path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vornik.h"
#include "workload.h"

namespace bench {

namespace {

constexpr std::int64_t kMembers = 1000;
constexpr std::int64_t kElements = 1000000;
constexpr std::int64_t kChainDepth = 100;
constexpr std::size_t kRing = 1 << 16;  // more steps than the cache could keep warm

constexpr double kArray = 6, kObject = 7;

double MakeKind(double parent, double kind) {
  const double h = VornikCreate(parent);
  VornikSetKind(h, kind);
  return h;
}

std::string Key(std::int64_t i) { return "key " + std::to_string(i); }

// An object of n members "key 0" ... "key n-1", each with a real value.
double BuildObject(std::int64_t n) {
  const double object = MakeKind(0, kObject);
  for (std::int64_t i = 0; i < n; ++i) {
    const double member = VornikCreate(object);
    VornikSetString(member, Key(i).c_str());
    VornikSetReal(VornikCreate(member), static_cast<double>(i));
  }
  return object;
}

double BuildArray(std::int64_t n) {
  const double array = MakeKind(0, kArray);
  for (std::int64_t i = 0; i < n; ++i) VornikCreate(array);
  return array;
}

// kRing random numbers below n, the same on every run.
std::vector<std::int64_t> RandomBelow(std::int64_t n) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> below(0, n - 1);
  std::vector<std::int64_t> out(kRing);
  for (std::int64_t& x : out) x = below(random);
  return out;
}

// Steps `step(k)` for k = 0, 1, ... over the run, per step.
template <class Step>
void Steps(benchmark::State& state, Step step) {
  std::size_t k = 0;
  for (auto _ : state) step(k++ % kRing);
  state.SetItemsProcessed(state.iterations());
}

// A random member's value by its key: "/key 517".
void KeyByPath(benchmark::State& state) {
  const double object = BuildObject(state.range(0));
  std::vector<std::string> paths;
  for (std::int64_t i : RandomBelow(state.range(0))) paths.push_back("/" + Key(i));
  Steps(state, [&](std::size_t k) { benchmark::DoNotOptimize(VornikFindPath(object, paths[k].c_str())); });
  if (VornikGetReal(VornikFindPath(object, paths[0].c_str())) != static_cast<double>(RandomBelow(state.range(0))[0]))
    state.SkipWithError("the path found another member");
  VornikDestroy(object);
}

void KeyByCalls(benchmark::State& state) {
  const double object = BuildObject(state.range(0));
  std::vector<std::string> keys;
  for (std::int64_t i : RandomBelow(state.range(0))) keys.push_back(Key(i));
  Steps(state, [&](std::size_t k) {
    benchmark::DoNotOptimize(VornikGetChild(VornikFindChild(object, keys[k].c_str(), 0), 0));
  });
  VornikDestroy(object);
}

// A random element by its position: "/381204". One untimed read in the middle first, as
// the list patterns make: a long list's first far read indexes it.
template <bool kByPath>
void RandomPosition(benchmark::State& state) {
  const double array = BuildArray(state.range(0));
  benchmark::DoNotOptimize(VornikGetChild(array, static_cast<double>(state.range(0) / 2)));
  std::vector<std::string> paths;
  std::vector<double> positions;
  for (std::int64_t i : RandomBelow(state.range(0))) {
    paths.push_back("/" + std::to_string(i));
    positions.push_back(static_cast<double>(i));
  }
  if (kByPath)
    Steps(state, [&](std::size_t k) { benchmark::DoNotOptimize(VornikFindPath(array, paths[k].c_str())); });
  else
    Steps(state, [&](std::size_t k) { benchmark::DoNotOptimize(VornikGetChild(array, positions[k])); });
  VornikDestroy(array);
}

// The elements in order from n / 4, one position further each step: the list's cursor
// answers each in a step.
template <bool kByPath>
void WalkPositions(benchmark::State& state) {
  const std::int64_t start = state.range(0) / 4;
  const double array = BuildArray(state.range(0));
  std::vector<std::string> paths;
  std::vector<double> positions;
  for (std::size_t k = 0; k < kRing; ++k) {
    paths.push_back("/" + std::to_string(start + static_cast<std::int64_t>(k)));
    positions.push_back(static_cast<double>(start + static_cast<std::int64_t>(k)));
  }
  benchmark::DoNotOptimize(VornikGetChild(array, positions[0]));
  if (kByPath)
    Steps(state, [&](std::size_t k) { benchmark::DoNotOptimize(VornikFindPath(array, paths[k].c_str())); });
  else
    Steps(state, [&](std::size_t k) { benchmark::DoNotOptimize(VornikGetChild(array, positions[k])); });
  VornikDestroy(array);
}

// Down a chain of n records, each the only child of the one above: one path of n
// segments, or n calls; the time is per segment.
template <bool kByPath>
void DownAChain(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const double top = VornikCreate(0);
  double bottom = top;
  std::string path;
  for (std::int64_t i = 0; i < n; ++i) {
    bottom = VornikCreate(bottom);
    path += "/0";
  }
  for (auto _ : state) {
    if (kByPath) {
      benchmark::DoNotOptimize(VornikFindPath(top, path.c_str()));
    } else {
      double at = top;
      for (std::int64_t i = 0; i < n; ++i) at = VornikGetChild(at, 0);
      benchmark::DoNotOptimize(at);
    }
  }
  if (VornikFindPath(top, path.c_str()) != bottom) state.SkipWithError("the path missed the bottom");
  VornikDestroy(top);
  SetCalls(state, n);
}

}  // namespace

void RegisterPathPatterns() {
  using Pattern = void (*)(benchmark::State&);
  const std::pair<const char*, std::pair<Pattern, std::int64_t>> patterns[] = {
      {"path_key", {KeyByPath, kMembers}},
      {"path_key_by_calls", {KeyByCalls, kMembers}},
      {"path_random_position", {RandomPosition<true>, kElements}},
      {"path_random_position_by_calls", {RandomPosition<false>, kElements}},
      {"path_walk", {WalkPositions<true>, kElements}},
      {"path_walk_by_calls", {WalkPositions<false>, kElements}},
      {"path_chain", {DownAChain<true>, kChainDepth}},
      {"path_chain_by_calls", {DownAChain<false>, kChainDepth}},
  };
  for (auto [name, pattern] : patterns)
    benchmark::RegisterBenchmark((std::string(name) + "/vornik").c_str(), pattern.first)
        ->Arg(pattern.second)
        ->Unit(benchmark::kNanosecond);
}

}  // namespace bench

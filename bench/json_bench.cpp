// Writing ordinary JSON: VornikSaveJSON of a small generated document, with no layout
// and with two spaces a level, beside VornikSave of the same tree, per node written.
//
//   json_save/vornik/0      VornikSaveJSON(document, 0)
//   json_save/vornik/2      VornikSaveJSON(document, 2)
//   json_save/vornik/tree   VornikSave(document): the tree format of the same nodes
//
// The document is an array of kEvents small objects of the shapes of an event list:
//   {"id":17,"name":"text 17","price":0.17,"tags":["text 34","text 35"],"open":true,"note":null}
// each 1 + 6 members + 6 values + 2 elements = 15 nodes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/kinds.h"
#include "vornik.h"
#include "workload.h"

namespace bench {
namespace {

inline constexpr std::int64_t kEvents = 1000;
inline constexpr std::int64_t kEventNodes = 15;

// A new last child of `parent` of a kind with no payload.
double MakeKind(double parent, vornik::ValueKind kind) {
  const double h = VornikCreate(parent);
  VornikSetKind(h, static_cast<int>(kind));
  return h;
}

double Member(double object, const char* key) {
  const double member = VornikCreate(object);
  VornikSetString(member, key);
  return member;
}

double Events() {
  const double events = MakeKind(0, vornik::ValueKind::Array);
  for (std::int64_t k = 0; k < kEvents; ++k) {
    const double event = MakeKind(events, vornik::ValueKind::Object);
    VornikSetReal(VornikCreate(Member(event, "id")), static_cast<double>(k));
    VornikSetString(VornikCreate(Member(event, "name")), ShortText(k));
    VornikSetReal(VornikCreate(Member(event, "price")), static_cast<double>(k) / 100);
    const double tags = MakeKind(Member(event, "tags"), vornik::ValueKind::Array);
    VornikSetString(VornikCreate(tags), ShortText(2 * k));
    VornikSetString(VornikCreate(tags), ShortText(2 * k + 1));
    MakeKind(Member(event, "open"), k % 3 ? vornik::ValueKind::True : vornik::ValueKind::False);
    MakeKind(Member(event, "note"), vornik::ValueKind::Null);
  }
  return events;
}

// `indent` 0 to 8: VornikSaveJSON with that layout; -1: VornikSave.
void SaveEvents(benchmark::State& state, int indent) {
  if (VornikChilds(0) != 0) {
    state.SkipWithError("the root is not empty");
    return;
  }
  const double events = Events();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const char* text = indent < 0 ? VornikSave(events) : VornikSaveJSON(events, indent);
    if (!text) {
      state.SkipWithError("nothing saved");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
  const char* text = indent < 0 ? VornikSave(events) : VornikSaveJSON(events, indent);
  if (text) bytes = std::string(text).size();
  if (indent == 0 && text &&
      std::string(text).rfind("[{\"id\":0,\"name\":\"text 0\",\"price\":0,\"tags\":[\"text 0\",\"text 1\"],"
                              "\"open\":false,\"note\":null},{\"id\":1,",
                              0) != 0)
    state.SkipWithError("the document was not written as JSON");
  VornikFree(0);
  state.counters["saved_bytes"] = static_cast<double>(bytes);
  SetCalls(state, 1 + kEvents * kEventNodes);
}

}  // namespace

void RegisterJsonPatterns() {
  benchmark::RegisterBenchmark("json_save/vornik/0", SaveEvents, 0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("json_save/vornik/2", SaveEvents, 2)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("json_save/vornik/tree", SaveEvents, -1)->Unit(benchmark::kMicrosecond);
}

}  // namespace bench

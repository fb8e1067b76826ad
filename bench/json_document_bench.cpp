// Ordinary JSON read and written by every library from the same text: the three
// documents of json_documents.h, each loaded into a library's own tree and saved back
// from it, and the memory each tree takes per JSON value.
//
//   json_load_<document>/<library>    the text read into a new tree (released untimed);
//   json_save_<document>/<library>    that tree written as text, with no whitespace;
//   memory_json_<document>/<library>  what one loaded tree adds to the process.
//
// Libraries: vornik (VornikLoadJSON, and VornikSaveJSON where the library has it), rapidjson (Parse with
// kParseFullPrecisionFlag, Writer), cjson (cJSON_Parse, cJSON_PrintUnformatted),
// simdjson (its DOM parser, reading only: a read-only tree, the floor for reading),
// yyjson (yyjson_read and yyjson_doc_mut_copy: a mutable tree as Vornik's is;
// yyjson_mut_write) and yyjson_read (yyjson_read alone, its read-only tree). Times are
// per JSON value (keys not counted), so that documents compare.
#include <malloc.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "adapters.h"
#include "json_documents.h"
#include "workload.h"

#ifdef VORNIK_BENCH_YYJSON
#include <yyjson.h>
#endif

namespace bench {

namespace {

// simdjson's DOM, read by one parser kept for the process, as simdjson is meant to be
// used: a parse reuses the parser's buffers, and the tree it answers lives in them until
// the next parse. The text comes with simdjson's padding after it (see JsonText), so the
// parse reads it where it is.
struct SimdjsonLib {
  static constexpr const char* kName = "simdjson";
  using Loaded = simdjson::dom::element;
  static simdjson::dom::parser& Parser() {
    static simdjson::dom::parser parser;
    return parser;
  }
  static bool Load(const std::string& text, Loaded& loaded) {
    return Parser().parse(text).get(loaded) == simdjson::SUCCESS;
  }
  static void DeleteLoaded(Loaded&) {}
};

#ifdef VORNIK_BENCH_YYJSON
// yyjson's mutable document: the text read into its read-only document, which is copied
// into a mutable one and released; writing allocates the text, which is freed.
struct YyjsonLib {
  static constexpr const char* kName = "yyjson";
  using Loaded = yyjson_mut_doc*;
  static bool Load(const std::string& text, Loaded& loaded) {
    yyjson_doc* doc = yyjson_read(text.data(), text.size(), 0);
    loaded = doc ? yyjson_doc_mut_copy(doc, nullptr) : nullptr;
    yyjson_doc_free(doc);
    return loaded != nullptr;
  }
  static std::size_t Save(Loaded doc) {
    std::size_t size = 0;
    char* text = yyjson_mut_write(doc, 0, &size);
    std::free(text);
    return text ? size : 0;
  }
  static std::string SavedText(Loaded doc) {
    std::size_t size = 0;
    char* text = yyjson_mut_write(doc, 0, &size);
    std::string copy(text ? text : "", text ? size : 0);
    std::free(text);
    return copy;
  }
  static void DeleteLoaded(Loaded& doc) { yyjson_mut_doc_free(doc); }
};

// yyjson's read-only document alone.
struct YyjsonReadLib {
  static constexpr const char* kName = "yyjson_read";
  using Loaded = yyjson_doc*;
  static bool Load(const std::string& text, Loaded& loaded) {
    loaded = yyjson_read(text.data(), text.size(), 0);
    return loaded != nullptr;
  }
  static void DeleteLoaded(Loaded& doc) { yyjson_doc_free(doc); }
};
#endif

// The document's text, with room for simdjson's padding past its end (which no other
// library reads).
const std::string& JsonText(JsonShape shape) {
  static std::string texts[std::size(kJsonShapes)];
  std::string& text = texts[static_cast<std::size_t>(shape)];
  if (text.empty()) {
    const std::string& made = GetJsonDocument(shape).text;
    text = made;
    text.reserve(made.size() + simdjson::SIMDJSON_PADDING);
  }
  return text;
}

// The document as RapidJSON reads it with full precision: what every save must give back.
const rapidjson::Document& Reference(JsonShape shape) {
  static rapidjson::Document docs[std::size(kJsonShapes)];
  rapidjson::Document& doc = docs[static_cast<std::size_t>(shape)];
  if (doc.IsNull()) doc.Parse<rapidjson::kParseFullPrecisionFlag>(JsonText(shape).c_str());
  return doc;
}

void Counters(benchmark::State& state, const JsonDocumentText& doc) {
  state.counters["text_bytes"] = static_cast<double>(doc.text.size());
  state.counters["values"] = static_cast<double>(doc.values);
  state.counters["keys"] = static_cast<double>(doc.keys);
  if (doc.reals) state.counters["digits_per_real"] = static_cast<double>(doc.realDigits) / doc.reals;
  state.counters["escapes"] = static_cast<double>(doc.escapes);
}

// Vornik's documents go in the root, which must start empty.
bool RootEmpty(benchmark::State& state) {
  if (VornikChilds(0) == 0) return true;
  state.SkipWithError("the root is not empty");
  return false;
}

template <class L>
void JsonLoad(benchmark::State& state, JsonShape shape) {
  const std::string& text = JsonText(shape);
  if (!RootEmpty(state)) return;
  for (auto _ : state) {
    typename L::Loaded loaded{};
    if (!L::Load(text, loaded)) {
      state.SkipWithError("the text did not load");
      break;
    }
    state.PauseTiming();
    L::DeleteLoaded(loaded);
    state.ResumeTiming();
  }
  Counters(state, GetJsonDocument(shape));
  SetCalls(state, GetJsonDocument(shape).values);
  // simdjson chooses its kernel for the processor at run time: say which it chose.
  if constexpr (std::is_same_v<L, SimdjsonLib>) state.SetLabel(simdjson::get_active_implementation()->name());
}

// The tree is loaded untimed. `same_text`: 1 when the save wrote the very text read;
// `same_values`: 1 when what it wrote reads back (by RapidJSON, with full precision) as
// the document's values (cJSON's writer, which keeps 15 digits where they read back
// within a relative 2^-52, does not). Vornik's must, or the pattern fails.
template <class L>
void JsonSave(benchmark::State& state, JsonShape shape) {
  const std::string& text = JsonText(shape);
  if (!RootEmpty(state)) return;
  typename L::Loaded loaded{};
  if (!L::Load(text, loaded)) {
    state.SkipWithError("the text did not load");
    return;
  }
  for (auto _ : state)
    if (L::Save(loaded) == 0) state.SkipWithError("nothing saved");
  const std::string saved = L::SavedText(loaded);
  L::DeleteLoaded(loaded);
  rapidjson::Document reread;
  reread.Parse<rapidjson::kParseFullPrecisionFlag>(saved.c_str());
  const bool same = !reread.HasParseError() && reread == Reference(shape);
  if (!same && std::is_same_v<L, VornikJsonLib>)
    state.SkipWithError("the saved text does not read back as the document's values");
  state.counters["same_values"] = same ? 1 : 0;
  Counters(state, GetJsonDocument(shape));
  state.counters["saved_bytes"] = static_cast<double>(saved.size());
  state.counters["same_text"] = saved == GetJsonDocument(shape).text ? 1 : 0;
  SetCalls(state, GetJsonDocument(shape).values);
}

// One tree loaded, and what it added per value: `resident_bytes_per_value` (resident
// pages: the measure that sees every library's memory, Vornik's slabs among it, which
// do not come from the C heap), `inuse_bytes_per_value` (the C heap's chunks in use) and
// `heap_bytes_per_value` (the heap's growth). The text is made beforehand, and a text of
// one value is loaded and released first, so that what a library sets up once for the
// process is not counted. The heap's free pages are given back (malloc_trim) before the
// load and after it, so that the resident pages added are those the tree holds: not
// free chunks made resident before (the text's making leaves some) and used again, nor
// scratch freed by the load. Run once in a process of its own (scripts/bench.sh runs
// every memory_* pattern so).
template <class L>
void JsonMemory(benchmark::State& state, JsonShape shape) {
  const std::string& text = JsonText(shape);
  if (!RootEmpty(state)) return;
  const double values = static_cast<double>(GetJsonDocument(shape).values);
  {
    std::string one = "[0]";
    one.reserve(one.size() + simdjson::SIMDJSON_PADDING);
    typename L::Loaded loaded{};
    if (L::Load(one, loaded)) L::DeleteLoaded(loaded);
  }
  for (auto _ : state) {
    malloc_trim(0);
    const Footprint before = Measure();
    typename L::Loaded loaded{};
    if (!L::Load(text, loaded)) {
      state.SkipWithError("the text did not load");
      break;
    }
    malloc_trim(0);
    const Footprint after = Measure();
    state.counters["inuse_bytes_per_value"] = (after.inUse - before.inUse) / values;
    state.counters["heap_bytes_per_value"] = (after.heap - before.heap) / values;
    state.counters["resident_bytes_per_value"] = (after.resident - before.resident) / values;
    L::DeleteLoaded(loaded);
  }
  Counters(state, GetJsonDocument(shape));
  SetCalls(state, GetJsonDocument(shape).values);
}

// Whether the library writes its tree as text.
template <class L, class = void>
struct Saves : std::false_type {};
template <class L>
struct Saves<L, std::void_t<decltype(L::Save(std::declval<typename L::Loaded&>()))>> : std::true_type {};

template <class L>
void Register() {
  for (JsonShape shape : kJsonShapes) {
    const std::string suffix = std::string(JsonShapeName(shape)) + "/" + L::kName;
    benchmark::RegisterBenchmark(("json_load_" + suffix).c_str(), JsonLoad<L>, shape)
        ->Unit(benchmark::kMillisecond)->MinTime(0.1);
    if constexpr (Saves<L>::value)
      benchmark::RegisterBenchmark(("json_save_" + suffix).c_str(), JsonSave<L>, shape)
          ->Unit(benchmark::kMillisecond)->MinTime(0.1);
    benchmark::RegisterBenchmark(("memory_json_" + suffix).c_str(), JsonMemory<L>, shape)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
  }
}

}  // namespace

void RegisterJsonDocumentPatterns() {
  Register<VornikJsonLib>();
  Register<RapidJsonFullLib>();
  Register<CJsonLib>();
  Register<SimdjsonLib>();
#ifdef VORNIK_BENCH_YYJSON
  Register<YyjsonLib>();
  Register<YyjsonReadLib>();
#else
  std::fprintf(stderr, "vornik_bench: yyjson's patterns are left out: its source was not found beside the project "
                       "(../shared/peers/yyjson-0.12.0)\n");
#endif
}

}  // namespace bench

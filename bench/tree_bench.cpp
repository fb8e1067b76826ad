// The workload patterns, each a template over a library adapter (adapters.h), and the
// suite's main, which registers every pattern for every library that can do it.
// Benchmark names read pattern/library/n; scripts/bench.sh turns the JSON results into
// times per call, ratios and the plot.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "adapters.h"
#include "documents.h"
#include "workload.h"

namespace bench {

const char* ShortText(std::int64_t i) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (std::int64_t k = 0; k < kTextNodes; ++k) t.push_back("text " + std::to_string(k));
    return t;
  }();
  return texts[static_cast<std::size_t>(i % kTextNodes)].c_str();
}

Footprint Measure() {
  const struct mallinfo2 info = mallinfo2();
  long pages = 0, residentPages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
    std::fclose(statm);
  }
  return {static_cast<double>(info.uordblks + info.hblkhd),
          static_cast<double>(info.arena + info.hblkhd),
          static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE))};
}

namespace {

template <class L>
typename L::Node BuildChildren(std::int64_t n) {
  typename L::Node c = L::NewContainer();
  typename L::Builder b(c);
  for (std::int64_t i = 0; i < n; ++i) b.Append();
  return c;
}

// Visits every child in order: by index where the library has it, else by siblings.
template <class L>
void VisitAll(typename L::Node c, std::int64_t n) {
  if constexpr (L::kByIndex) {
    for (std::int64_t i = 0; i < n; ++i)
      benchmark::DoNotOptimize(L::ChildAt(c, static_cast<std::uint32_t>(i)));
  } else {
    for (auto child = L::First(c); child; child = L::Next(child)) benchmark::DoNotOptimize(child);
  }
}

// ---- Walking n children of one node ----

// Child i for i = 0 .. n-1, or n-1 .. 0 when kDown.
template <class L, bool kDown>
void WalkIndex(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  typename L::Node c = BuildChildren<L>(n);
  for (auto _ : state) {
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t i = kDown ? n - 1 - k : k;
      benchmark::DoNotOptimize(L::ChildAt(c, static_cast<std::uint32_t>(i)));
    }
  }
  L::DeleteContainer(c);
  SetCalls(state, n);
}

// Two lists walked in step, as a host's nested or interleaved loops do: child i of the
// first node, then child i of the second. Each list keeps its own position.
template <class L>
void WalkTwoInStep(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  typename L::Node a = BuildChildren<L>(n / 2);
  typename L::Node b = BuildChildren<L>(n / 2);
  for (auto _ : state) {
    for (std::int64_t i = 0; i < n / 2; ++i) {
      benchmark::DoNotOptimize(L::ChildAt(a, static_cast<std::uint32_t>(i)));
      benchmark::DoNotOptimize(L::ChildAt(b, static_cast<std::uint32_t>(i)));
    }
  }
  L::DeleteContainer(a);
  L::DeleteContainer(b);
  SetCalls(state, n);
}

template <class L>
void WalkSiblings(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  typename L::Node c = BuildChildren<L>(n);
  for (auto _ : state) {
    for (auto child = L::First(c); child; child = L::Next(child)) benchmark::DoNotOptimize(child);
  }
  L::DeleteContainer(c);
  SetCalls(state, n);
}

// ---- Destroying n children one by one ----

template <class L, bool kFromLast>
void DestroyOneByOne(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    typename L::Node c = BuildChildren<L>(n);
    state.ResumeTiming();
    for (std::int64_t i = 0; i < n; ++i) L::Remove(c, kFromLast ? L::Last(c) : L::First(c));
    state.PauseTiming();
    L::DeleteContainer(c);
    state.ResumeTiming();
  }
  SetCalls(state, n);
}

// ---- Build n children, walk them, destroy them from the last: all timed ----

template <class L>
void BuildWalkDestroy(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    typename L::Node c = BuildChildren<L>(n);
    VisitAll<L>(c, n);
    for (std::int64_t i = 0; i < n; ++i) L::Remove(c, L::Last(c));
    L::DeleteContainer(c);
  }
  SetCalls(state, n);
}

// ---- The balanced tree: build with a real in every node, read all, destroy ----

template <class L>
void BuildLevel(typename L::Node parent, int depth, double& next) {
  typename L::Builder b(parent);
  for (int i = 0; i < kFanout; ++i) {
    typename L::Node child = b.Append();
    L::SetReal(child, next);
    next += 1.0;
    if (depth > 1) BuildLevel<L>(child, depth - 1, next);
  }
}

template <class L>
double ReadAll(typename L::Node parent) {
  double sum = 0.0;
  if constexpr (L::kBySibling) {
    for (auto child = L::First(parent); child; child = L::Next(child))
      sum += L::GetReal(child) + ReadAll<L>(child);
  } else {
    const std::uint32_t n = L::Count(parent);
    for (std::uint32_t i = 0; i < n; ++i) {
      typename L::Node child = L::ChildAt(parent, i);
      sum += L::GetReal(child) + ReadAll<L>(child);
    }
  }
  return sum;
}

// kRecycled false: one pass on the heap as the process found it (scripts/bench.sh runs
// it in a fresh process with the heap's pages already touched), the way a program
// builds its first tree. kRecycled true: a pass to warm up, then timed passes on the
// memory the previous pass released, wherever the allocator hands it out again.
template <class L, bool kRecycled>
void Balanced(benchmark::State& state) {
  const double expected = static_cast<double>(kBalancedNodes) * (kBalancedNodes - 1) / 2;
  if (kRecycled) {
    typename L::Node c = L::NewContainer();
    double next = 0.0;
    BuildLevel<L>(c, kDepth, next);
    L::DeleteContainer(c);
  }
  for (auto _ : state) {
    typename L::Node c = L::NewContainer();
    double next = 0.0;
    BuildLevel<L>(c, kDepth, next);
    if (ReadAll<L>(c) != expected) state.SkipWithError("the tree read back wrong reals");
    L::DeleteContainer(c);
  }
  SetCalls(state, kBalancedNodes);
}

// ---- Memory: what one balanced tree adds to the process ----

// The balanced tree again, every node holding a short text instead of a real.
template <class L>
void BuildTextLevel(typename L::Node parent, int depth, std::int64_t& next) {
  typename L::Builder b(parent);
  for (int i = 0; i < kFanout; ++i) {
    typename L::Node child = b.AppendText();
    L::SetText(child, ShortText(next));
    ++next;
    if (depth > 1) BuildTextLevel<L>(child, depth - 1, next);
  }
}

// Builds the balanced tree of reals (kTexts false) or of short texts once and reports
// what it added per node: `inuse_bytes_per_node` (the heap's chunks in use, headers
// included), `heap_bytes_per_node` (the heap's growth: memory it took from the system,
// free gaps between chunks included) and `resident_bytes_per_node` (resident pages).
// Only the first tree of a process shows the heap's growth, so scripts/bench.sh runs
// each of these once, in a process of its own, with no pages touched beforehand.
template <class L, bool kTexts>
void Memory(benchmark::State& state) {
  for (auto _ : state) {
    const Footprint before = Measure();
    typename L::Node c = L::NewContainer();
    if constexpr (kTexts) {
      std::int64_t next = 0;
      BuildTextLevel<L>(c, kDepth, next);
    } else {
      double next = 0.0;
      BuildLevel<L>(c, kDepth, next);
    }
    const Footprint after = Measure();
    const double nodes = static_cast<double>(kBalancedNodes);
    state.counters["inuse_bytes_per_node"] = (after.inUse - before.inUse) / nodes;
    state.counters["heap_bytes_per_node"] = (after.heap - before.heap) / nodes;
    state.counters["resident_bytes_per_node"] = (after.resident - before.resident) / nodes;
    if constexpr (kTexts) L::ReleaseTexts(c);
    L::DeleteContainer(c);
  }
  SetCalls(state, kBalancedNodes);
}

// ---- Texts: set a short text in each of n nodes and read it back ----

template <class L>
void Texts(benchmark::State& state) {
  typename L::Node c = L::NewContainer();
  std::vector<typename L::Node> nodes;
  {
    typename L::Builder b(c);
    for (std::int64_t i = 0; i < kTextNodes; ++i) nodes.push_back(b.AppendText());
  }
  // Every node holds its text before counting starts, so each set replaces a text.
  for (std::int64_t i = 0; i < kTextNodes; ++i) L::SetText(nodes[i], ShortText(i));
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kTextNodes; ++i) {
      L::SetText(nodes[i], ShortText(i));
      benchmark::DoNotOptimize(L::GetText(nodes[i])[0]);
    }
  }
  SetCalls(state, kTextNodes);
  L::ReleaseTexts(c);
  L::DeleteContainer(c);
}

// ---- Moves: kSubtrees subtrees to another node's end and back ----

template <class L>
void Moves(benchmark::State& state) {
  typename L::Node a = L::NewContainer();
  typename L::Node b = L::NewContainer();
  {
    typename L::Builder top(a);
    for (std::int64_t i = 0; i < kSubtrees; ++i) {
      typename L::Builder sub(top.Append());
      for (std::int64_t k = 1; k < kSubtreeSize; ++k) sub.Append();
    }
  }
  for (auto _ : state) {
    typename L::Builder toB(b);
    for (std::int64_t i = 0; i < kSubtrees; ++i) toB.Adopt(a, L::First(a));
    typename L::Builder toA(a);
    for (std::int64_t i = 0; i < kSubtrees; ++i) toA.Adopt(b, L::First(b));
  }
  SetCalls(state, 2 * kSubtrees);
  L::DeleteContainer(a);
  L::DeleteContainer(b);
}

// ---- Depth-first walks: every node of a tree, as a host printing it goes ----

// Visits every node below `parent`, depth first, the way a host printing the tree
// would: by the number of children and the child at each index (Vornik, GNode, cJSON),
// or by sibling links where there is no index (pugixml). Answers the nodes visited.
template <class L>
std::int64_t DepthFirst(typename L::Node parent) {
  std::int64_t visited = 0;
  if constexpr (L::kByIndex) {
    const std::uint32_t n = L::Count(parent);
    for (std::uint32_t i = 0; i < n; ++i) {
      typename L::Node child = L::ChildAt(parent, i);
      benchmark::DoNotOptimize(child);
      visited += 1 + DepthFirst<L>(child);
    }
  } else {
    for (auto child = L::First(parent); child; child = L::Next(child))
      visited += 1 + DepthFirst<L>(child);
  }
  return visited;
}

// A container with `n` children, each with `lists` children, each with `leaves` children
// (none where 0).
template <class L>
typename L::Node BuildShape(std::int64_t n, std::int64_t lists, std::int64_t leaves) {
  typename L::Node c = L::NewContainer();
  typename L::Builder top(c);
  for (std::int64_t i = 0; i < n; ++i) {
    typename L::Builder middle(top.Append());
    for (std::int64_t k = 0; k < lists; ++k) {
      typename L::Builder bottom(middle.Append());
      for (std::int64_t j = 0; j < leaves; ++j) bottom.Append();
    }
  }
  return c;
}

// The first walk of a tree is timed on its own (`first_walk_ns_per_node`): on Vornik it
// gives each list read in its middle a cursor. The timed walks come after it.
template <class L>
void WalkTree(benchmark::State& state, typename L::Node c, std::int64_t nodes) {
  const auto start = std::chrono::steady_clock::now();
  if (DepthFirst<L>(c) != nodes) state.SkipWithError("the walk missed nodes");
  const std::chrono::duration<double, std::nano> first = std::chrono::steady_clock::now() - start;
  state.counters["first_walk_ns_per_node"] = first.count() / static_cast<double>(nodes);
  for (auto _ : state)
    if (DepthFirst<L>(c) != nodes) state.SkipWithError("the walk missed nodes");
  L::DeleteContainer(c);
  SetCalls(state, nodes);
}

// n children of one node, each with kLeaves children: time per visited node.
template <class L>
void WalkDepthFirst(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  WalkTree<L>(state, BuildShape<L>(n, kLeaves, 0), n * (1 + kLeaves));
}

// kBigSubtrees children of one node, each with a subtree of 100 nodes whose own lists
// are read in their middles between two steps of the long list.
template <class L>
void WalkBigSubtrees(benchmark::State& state) {
  WalkTree<L>(state, BuildShape<L>(kBigSubtrees, kSubtreeLists, kSubtreeListLeaves),
              kBigSubtrees * (1 + kSubtreeLists * (1 + kSubtreeListLeaves)));
}

// ---- Lists read in step: position i of every list, then i + 1 of every list ----

// L lists of `total` / L children each, all children of one container. kInterleaved
// false: each list built in turn, so that the children read at one step lie L places
// apart in memory; true: the lists built in step too (child i of every list, then
// i + 1), so that they lie side by side, and what is left is the cost of each call.
// By index where the library has it; pugixml's host keeps each list's current node and
// steps it to its next sibling.
template <class L, bool kInterleaved>
void WalkListsInStep(benchmark::State& state) {
  const std::int64_t lists = state.range(0);
  const std::int64_t m = state.range(1) / lists;
  typename L::Node c = kInterleaved ? BuildShape<L>(lists, 0, 0) : BuildShape<L>(lists, m, 0);
  std::vector<typename L::Node> list;
  for (auto child = L::First(c); child; child = L::Next(child)) list.push_back(child);
  if (kInterleaved) {
    std::vector<typename L::Builder> builders(list.begin(), list.end());
    for (std::int64_t i = 0; i < m; ++i)
      for (auto& b : builders) b.Append();
  }
  for (auto _ : state) {
    if constexpr (L::kByIndex) {
      for (std::int64_t i = 0; i < m; ++i)
        for (typename L::Node l : list)
          benchmark::DoNotOptimize(L::ChildAt(l, static_cast<std::uint32_t>(i)));
    } else {
      std::vector<typename L::Node> at;
      for (typename L::Node l : list) at.push_back(L::First(l));
      for (std::int64_t i = 0; i < m; ++i)
        for (auto& node : at) {
          benchmark::DoNotOptimize(node);
          node = L::Next(node);
        }
    }
  }
  L::DeleteContainer(c);
  SetCalls(state, lists * m);
}

// ---- Copy: a deep copy of a tree of 100,000 reals and short texts ----

// The document below a new container (the records document of the save and load
// patterns, built by each library's own calls): kRecords records, each a short text with
// kRecordFields reals below it (whole numbers), each with kFieldLeaves leaves,
// alternately a real with two decimals (k / 100) and a short text.
template <class L>
typename L::Node BuildDocument() {
  typename L::Node c = L::NewDocumentContainer();
  std::int64_t k = 0;
  for (std::int64_t r = 0; r < kRecords; ++r) {
    typename L::Node record = L::AddText(c, ShortText(r));
    for (std::int64_t f = 0; f < kRecordFields; ++f) {
      typename L::Node field = L::AddReal(record, static_cast<double>(f * 1000 + r));
      for (std::int64_t j = 0; j < kFieldLeaves; ++j, ++k) {
        if (j % 2 == 0)
          L::AddReal(field, static_cast<double>(k) / 100);
        else
          L::AddText(field, ShortText(k));
      }
    }
  }
  return c;
}

template <class L>
void DeleteDocument(typename L::Node c) {
  if constexpr (std::is_same_v<L, GNodeLib>)
    L::DeleteCopy(c);  // frees the texts, then the nodes
  else
    L::DeleteContainer(c);
}

// ---- Save and load: the four documents (documents.h), each library with its own tree ----

// Counters every save and load reports: `text_bytes`, the text the library reads;
// `digits_per_real`, the mean significant digits of the document's reals in their
// shortest form (that the reals document's reals are long ones).
void DocumentCounters(benchmark::State& state, const Document& doc, const std::string& text) {
  state.counters["text_bytes"] = static_cast<double>(text.size());
  double digits = 0, reals = 0;
  for (const DocumentValue& v : doc.values)
    if (!v.isText) {
      digits += ShortestDigits(v.real);
      ++reals;
    }
  if (reals > 0) state.counters["digits_per_real"] = digits / reals;
}

// Vornik's documents go in the root, which must start empty; the peers need nothing.
template <class L>
bool RootEmpty(benchmark::State& state) {
  if constexpr (std::is_same_v<L, VornikLib> || std::is_same_v<L, VornikJsonLib>) {
    if (VornikChilds(0) != 0) {
      state.SkipWithError("the root is not empty");
      return false;
    }
  }
  return true;
}

// The document as the library writes it, from the tree its load of the document's text
// made; the tree is made untimed. `saved_bytes`: what the save wrote; `same_text`: 1
// when that is the very text the library read.
template <class L>
void SaveDocument(benchmark::State& state, DocumentKind kind) {
  const Document& doc = GetDocument(kind);
  const std::string text = L::DocumentText(doc);
  if (!RootEmpty<L>(state)) return;
  typename L::Loaded loaded{};
  if (!L::Load(text, loaded)) {
    state.SkipWithError("the document did not load");
    return;
  }
  for (auto _ : state)
    if (L::Save(loaded) == 0) state.SkipWithError("nothing saved");
  const std::string saved = L::SavedText(loaded);
  L::DeleteLoaded(loaded);
  DocumentCounters(state, doc, text);
  state.counters["saved_bytes"] = static_cast<double>(saved.size());
  state.counters["same_text"] = saved == text ? 1 : 0;
  SetCalls(state, static_cast<std::int64_t>(doc.Nodes()));
}

// The document's text read into a new tree of the library's own. Releasing the tree is
// untimed, and reported apart (`free_ns_per_node`).
template <class L>
void LoadDocument(benchmark::State& state, DocumentKind kind) {
  const Document& doc = GetDocument(kind);
  const std::string text = L::DocumentText(doc);
  if (!RootEmpty<L>(state)) return;
  double freeNs = 0;
  for (auto _ : state) {
    typename L::Loaded loaded{};
    if (!L::Load(text, loaded)) {
      state.SkipWithError("the text did not load");
      break;
    }
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    L::DeleteLoaded(loaded);
    freeNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  const double nodes = static_cast<double>(doc.Nodes());
  DocumentCounters(state, doc, text);
  if (state.iterations() > 0)
    state.counters["free_ns_per_node"] = freeNs / static_cast<double>(state.iterations()) / nodes;
  SetCalls(state, static_cast<std::int64_t>(doc.Nodes()));
}

// ---- Reading ordinary JSON: VornikLoadJSON of a small generated document, beside
// VornikLoad of the same tree ----

// A settings-and-records document of `records` objects, as ordinary JSON and as the
// text format's text of the same tree (each array, object, true, false and null a node
// of the same place holding the real 0 there, since the text format writes values, not
// kinds), with its number of nodes (members' keys among them).
struct JsonDocument {
  std::string json;
  std::string tree;
  std::int64_t nodes = 0;
};

JsonDocument MakeJsonDocument(int records) {
  JsonDocument d;
  // A node: a leaf in JSON spelled `json`, in the text format `tree`.
  auto leaf = [&d](const std::string& json, const std::string& tree) {
    d.json += json;
    d.tree += "[" + tree + "]";
    ++d.nodes;
  };
  auto open = [&d](char bracket) {
    d.json += bracket;
    d.tree += "[0";
    ++d.nodes;
  };
  auto close = [&d](char bracket) {
    d.json += bracket;
    d.tree += "]";
  };
  // A member: its key's node, then its value's, which `value` writes.
  auto member = [&d](bool first, const char* key, auto value) {
    d.json += std::string(first ? "" : ",") + "\"" + key + "\":";
    d.tree += std::string(",[\"") + key + "\",";
    ++d.nodes;
    value();
    d.tree += "]";
  };
  open('[');
  for (int i = 0; i < records; ++i) {
    d.json += i ? "," : "";
    d.tree += ",";
    open('{');
    const std::string id = std::to_string(1000 + i), price = std::to_string(i % 97) + "." + std::to_string(10 + i % 90);
    const std::string name = "\"item " + std::to_string(i) + " caf\\u00e9\"";
    member(true, "id", [&] { leaf(id, id); });
    member(false, "name", [&] { leaf(name, name); });
    member(false, "price", [&] { leaf(price, price); });
    member(false, "active", [&] { leaf(i % 3 ? "true" : "false", "0"); });
    member(false, "note", [&] { leaf("null", "0"); });
    member(false, "tags", [&] {
      open('[');
      for (const char* tag : {"\"red\"", "\"large\"", "\"sale\""}) {
        d.json += tag[1] == 'r' ? "" : ",";
        d.tree += ",";
        leaf(tag, tag);
      }
      close(']');
    });
    member(false, "size", [&] {
      open('{');
      member(true, "w", [&] { leaf("1.5", "1.5"); });
      member(false, "h", [&] { leaf("-0.25", "-0.25"); });
      close('}');
    });
    close('}');
  }
  close(']');
  return d;
}

// json_small/vornik: VornikLoadJSON of the document; json_small_as_tree/vornik: VornikLoad
// of the same tree in the text format. Time per node; the tree is freed
// untimed.
void LoadJsonRecords(benchmark::State& state, bool json) {
  static const JsonDocument doc = MakeJsonDocument(200);
  const std::string& text = json ? doc.json : doc.tree;
  if (VornikChilds(0) != 0) {
    state.SkipWithError("the root is not empty");
    return;
  }
  for (auto _ : state) {
    const bool loaded = json ? VornikLoadJSON(0, text.c_str(), 0) != 0 : VornikLoad(0, text.c_str()) == 1;
    state.PauseTiming();
    if (!loaded || VornikChilds(0) != 1) state.SkipWithError("the text did not load");
    VornikFree(0);
    state.ResumeTiming();
  }
  state.counters["text_bytes"] = static_cast<double>(text.size());
  SetCalls(state, doc.nodes);
}

// ---- Writing one real: VornikSave of a node with kRealLeaves children, each holding
// the same real, per real written ----

inline constexpr int kRealLeaves = 100;

void WriteReal(benchmark::State& state, double x) {
  const double c = VornikCreate(0);
  for (int i = 0; i < kRealLeaves; ++i) VornikSetReal(VornikCreate(c), x);
  for (auto _ : state)
    if (!VornikSave(c)) state.SkipWithError("nothing saved");
  std::string expected = "[0";
  for (int i = 0; i < kRealLeaves; ++i) {
    expected += ",[";
    AppendReal(expected, x);
    expected += ']';
  }
  expected += ']';
  if (expected != VornikSave(c)) state.SkipWithError("the real was not written in its shortest form");
  VornikDestroy(c);
  SetCalls(state, kRealLeaves);
}

// A deep copy of the document; the copy is released untimed.
template <class L>
void CopyDocument(benchmark::State& state) {
  typename L::Node c = BuildDocument<L>();
  for (auto _ : state) {
    typename L::Node copy = L::Copy(c);
    state.PauseTiming();
    if (!copy) state.SkipWithError("nothing copied");
    else L::DeleteCopy(copy);
    state.ResumeTiming();
  }
  DeleteDocument<L>(c);
  SetCalls(state, kDocumentNodes);
}

// ---- Memory: what walking every list of the balanced tree adds ----

// Vornik only: builds the balanced tree of reals, then reads every list by index from
// its first child to its last, so that each of the 111,111 lists gets a cursor of its
// own, and reports the heap's growth over the walk per list walked
// (`heap_bytes_per_list`, `inuse_bytes_per_list`).
template <class L>
void MemoryWalked(benchmark::State& state) {
  const double lists = static_cast<double>((kBalancedNodes - 1) / kFanout + 1);
  for (auto _ : state) {
    typename L::Node c = L::NewContainer();
    double next = 0.0;
    BuildLevel<L>(c, kDepth, next);
    const Footprint before = Measure();
    if (DepthFirst<L>(c) != kBalancedNodes) state.SkipWithError("the walk missed nodes");
    const Footprint after = Measure();
    state.counters["inuse_bytes_per_list"] = (after.inUse - before.inUse) / lists;
    state.counters["heap_bytes_per_list"] = (after.heap - before.heap) / lists;
    state.counters["lists"] = lists;
    L::DeleteContainer(c);
  }
  SetCalls(state, kBalancedNodes);
}

// ---- Registration ----

void Sweep(benchmark::internal::Benchmark* b, std::int64_t cap) {
  for (std::int64_t n : kSweep)
    if (n <= cap) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->MinTime(0.05);
}

// Registers every pattern for library L. `slowIndex` and `slowLast` say whether
// reaching a child by index, or the last child, walks the list on L: such patterns
// stop at kQuadraticCap.
template <class L>
void RegisterLibrary(bool slowIndex, bool slowLast) {
  const std::string lib = L::kName;
  const std::int64_t big = kSweep[std::size(kSweep) - 1];
  const std::int64_t indexCap = slowIndex ? kQuadraticCap : big;
  const std::int64_t lastCap = slowLast ? kQuadraticCap : big;
  auto reg = [&lib](const char* pattern, void (*fn)(benchmark::State&)) {
    return benchmark::RegisterBenchmark((std::string(pattern) + "/" + lib).c_str(), fn);
  };
  if constexpr (L::kByIndex) {
    Sweep(reg("walk_index", WalkIndex<L, false>), indexCap);
    Sweep(reg("walk_index_down", WalkIndex<L, true>), indexCap);
    if (!slowIndex) Sweep(reg("walk_two_in_step", WalkTwoInStep<L>), big);
  }
  if constexpr (L::kHasNext) Sweep(reg("walk_siblings", WalkSiblings<L>), big);
  Sweep(reg("destroy_last", DestroyOneByOne<L, true>), lastCap);
  Sweep(reg("destroy_first", DestroyOneByOne<L, false>), big);
  reg("build_walk_destroy", BuildWalkDestroy<L>)
      ->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(0.2);
  reg("balanced", Balanced<L, false>)->Unit(benchmark::kMillisecond)->Iterations(1);
  reg("balanced_recycled", Balanced<L, true>)->Unit(benchmark::kMillisecond)->Iterations(3);
  reg("memory_reals", Memory<L, false>)->Unit(benchmark::kMillisecond)->Iterations(1);
  reg("memory_texts", Memory<L, true>)->Unit(benchmark::kMillisecond)->Iterations(1);
  reg("texts", Texts<L>)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
  reg("moves", Moves<L>)->Unit(benchmark::kMicrosecond)->MinTime(0.1);

  // Where reaching a child by index walks the list, one walk of these trees takes a
  // large part of a second: two repetitions a process instead of the run's five.
  {
    auto* b = reg("walk_depth_first", WalkDepthFirst<L>);
    for (std::int64_t n : kDepthFirstSweep)
      if (!slowIndex || n <= kDepthFirstCap) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->MinTime(0.05);
    if (slowIndex) b->Repetitions(2);
  }
  {
    auto* b = reg("walk_big_subtrees", WalkBigSubtrees<L>);
    b->Unit(benchmark::kMillisecond)->MinTime(0.05);
    if (slowIndex) b->Repetitions(2);
  }
  for (auto [pattern, fn] : {std::pair{"walk_lists_in_step", WalkListsInStep<L, false>},
                             std::pair{"walk_lists_in_step_interleaved", WalkListsInStep<L, true>}}) {
    // Built in step, the lists only change where their children lie in memory: that
    // matters to the libraries whose call costs a step or two, not to those that walk.
    if (slowIndex && std::string(pattern) != "walk_lists_in_step") continue;
    auto* b = reg(pattern, fn);
    for (std::int64_t total : kInStepTotal)
      for (std::int64_t lists : kInStepLists)
        if (!slowIndex || (total == kInStepTotal[0] && total / lists <= kInStepCap))
          b->Args({lists, total});
    b->Unit(benchmark::kMillisecond)->MinTime(0.05);
  }
  reg("copy", CopyDocument<L>)->Unit(benchmark::kMillisecond)->MinTime(0.1);
  if constexpr (std::is_same_v<L, VornikLib>)
    reg("memory_walked", MemoryWalked<L>)->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Registers save_<document>/<library> and load_<document>/<library> for each document;
// `save` false: load only (RapidJSON's default flags change its reading only).
template <class L>
void RegisterDocuments(bool save) {
  for (DocumentKind kind : kDocumentKinds) {
    const std::string suffix = std::string(DocumentName(kind)) + "/" + L::kName;
    if (save)
      benchmark::RegisterBenchmark(("save_" + suffix).c_str(), SaveDocument<L>, kind)
          ->Unit(benchmark::kMillisecond)->MinTime(0.1);
    benchmark::RegisterBenchmark(("load_" + suffix).c_str(), LoadDocument<L>, kind)
        ->Unit(benchmark::kMillisecond)->MinTime(0.1);
  }
}

// write_real/vornik/<the real as VornikSave writes it>.
void RegisterWriteReal() {
  const double reals[] = {1, 0.1, 5e-324, 1.7976931348623157e+308, 1e300, 1e-300,
                          2.2250738585072014e-308};
  for (double x : reals) {
    std::string name = "write_real/vornik/";
    AppendReal(name, x);
    benchmark::RegisterBenchmark(name.c_str(), WriteReal, x)
        ->Unit(benchmark::kMicrosecond)->MinTime(0.05);
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  // The C heap, glibc's own, the same for every library, with one change: every block
  // comes from the one heap and memory released is kept there, so the kernel's cost of
  // handing out fresh pages is no part of any library's work. VORNIK_BENCH_PREFAULT_MB
  // touches that many megabytes once, before any benchmark, for the same reason.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_MAX, 0);
  if (const char* megabytes = std::getenv("VORNIK_BENCH_PREFAULT_MB")) {
    const std::size_t bytes = static_cast<std::size_t>(std::atol(megabytes)) << 20;
    if (char* block = static_cast<char*>(std::malloc(bytes))) {
      std::memset(block, 1, bytes);
      benchmark::DoNotOptimize(block);
      std::free(block);
    }
  }
  RegisterLibrary<VornikLib>(false, false);
  RegisterLibrary<GNodeLib>(true, true);
  RegisterLibrary<PugiLib>(false, false);
  RegisterLibrary<CJsonLib>(true, false);
  RegisterDocuments<VornikLib>(true);
  RegisterDocuments<RapidJsonFullLib>(true);
  RegisterDocuments<RapidJsonDefaultLib>(false);
  RegisterDocuments<CJsonLib>(true);
  RegisterDocuments<PugiLib>(true);
  RegisterWriteReal();
  benchmark::RegisterBenchmark("json_small/vornik", LoadJsonRecords, true)
      ->Unit(benchmark::kMicrosecond)->MinTime(0.1);
  benchmark::RegisterBenchmark("json_small_as_tree/vornik", LoadJsonRecords, false)
      ->Unit(benchmark::kMicrosecond)->MinTime(0.1);
  // load_json_<document>/vornik: the documents' text, which RapidJSON's and cJSON's
  // load patterns read, read by VornikLoadJSON.
  for (DocumentKind kind : kDocumentKinds)
    benchmark::RegisterBenchmark(("load_json_" + std::string(DocumentName(kind)) + "/vornik").c_str(),
                                 LoadDocument<VornikJsonLib>, kind)
        ->Unit(benchmark::kMillisecond)->MinTime(0.1);
  RegisterListPatterns();
  RegisterPathPatterns();
  RegisterJsonPatterns();
  RegisterJsonDocumentPatterns();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

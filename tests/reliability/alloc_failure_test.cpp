// Every allocation an export makes can fail: the one place where running out of memory
// is tried. For each export, each fixture tree and each
// argument, the k-th allocation of the call is made to fail for every k up to the
// number the call makes. The call must refuse, the whole tree (shape, values, lent text
// pointers) must read back as before, the live bytes and blocks must be back at their
// level, and the same call must then work. Calls that make no allocation must work with
// every allocation failing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "linked.h"
#include "tree/linked_tree.h"

namespace {

using model::Call;
using model::Export;

// A fixture tree, built in order: each entry hangs under an earlier one (-1: the root).
// `kind`: a kind with no payload (3 to 7) given after the value, or 0.
struct Entry {
  int parent;
  bool text;
  double real;
  const char* chars;
  int kind = 0;
};
struct Fixture {
  const char* name;
  std::vector<Entry> entries;
};

const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> fixtures = {
      {"root empty", {}},
      {"a leaf with a real", {{-1, false, 4.5, nullptr}}},
      {"a leaf with a text", {{-1, true, 0, "text before"}}},
      {"a leaf with the empty text", {{-1, true, 0, ""}}},
      {"a node with children and grandchildren",
       {{-1, false, 1, nullptr},   // 0
        {0, true, 0, "b"},         // 1
        {1, false, -2, nullptr},   // 2
        {1, true, 0, "grandchild"},  // 3
        {0, false, 3, nullptr},    // 4
        {4, true, 0, ""},          // 5
        {-1, true, 0, "sibling"}}},  // 6
      {"a chain four deep",
       {{-1, true, 0, "top"}, {0, false, 1, nullptr}, {1, true, 0, "third"}, {2, false, -0.0, nullptr}}},
      {"a list of seven with its cursor in the middle",
       {{-1, true, 0, "list"}, {0, false, 0, nullptr}, {0, true, 0, "1"}, {0, false, 2, nullptr},
        {0, true, 0, "3"}, {0, false, 4, nullptr}, {0, true, 0, "5"}, {0, false, 6, nullptr}}},
      {"an object whose members hold every kind",
       {{-1, false, 0, nullptr, 7},        // 0 {}
        {0, true, 0, "name"},              // 1
        {1, true, 0, "Ada"},               // 2
        {0, true, 0, "tags"},              // 3
        {3, false, 0, nullptr, 6},         // 4 []
        {4, false, 0, nullptr, 4},         // 5 false
        {4, true, 0, "x", 5},              // 6 true, its text released
        {0, true, 0, "note"},              // 7
        {7, false, 0, nullptr, 3},         // 8 null
        {8, false, 1, nullptr}}},          // 9 a child of a null
  };
  return fixtures;
}

// Builds a fixture in the library and the model; returns the handles in entry order.
// Afterwards every text has been lent (so its pointer is checked from then on) and each
// list's cursor stands at its middle child.
std::vector<double> Build(const model::Api& api, model::Tree& tree, const Fixture& f) {
  api.Free(0);
  tree.Clear();
  std::vector<double> handles;
  std::string why;
  for (const Entry& e : f.entries) {
    double parent = e.parent < 0 ? 0 : handles[e.parent];
    Call create = model::MakeCall(model::kCreate, parent);
    model::Result made = model::Perform(api, create);
    EXPECT_TRUE(tree.Apply(create, made, false, &why)) << why;
    handles.push_back(made.number);
    Call set = e.text ? model::MakeCall(model::kSetString, made.number, 0, e.chars)
                      : model::MakeCall(model::kSetReal, made.number, e.real);
    EXPECT_TRUE(tree.Apply(set, model::Perform(api, set), false, &why)) << why;
    if (e.kind) {
      Call kind = model::MakeCall(model::kSetKind, made.number, e.kind);
      EXPECT_TRUE(tree.Apply(kind, model::Perform(api, kind), false, &why)) << why;
    }
  }
  EXPECT_TRUE(tree.Matches(api, &why)) << why;
  handles.insert(handles.begin(), 0.0);  // the root
  for (double h : handles) {
    double count = api.Childs(h);
    if (count > 2) api.GetChild(h, static_cast<double>(static_cast<int>(count / 2)));
  }
  handles.erase(handles.begin());
  return handles;
}

// A call named by fixture positions, so it can be made again on a fresh build.
enum TextChoice {
  kNoText, kNull, kEmpty, kShort, kLong, kOwn, kOther, kNodeText, kTreeText, kLongTreeText, kKindsText,
  kJsonText, kLongJsonText, kRefusedJsonText
};
struct Variant {
  Export what;
  int a;  // -1: the root, else an entry
  int b;  // CaptureChild's and CaptureChildAt's child, CopyNode's new parent (-1: the root); SortChildren's order
  double number;  // an index, SetReal's value, SetZeroIsRoot's switch, SetKind's kind; an index < 0 means "count - |index|"
  TextChoice text;
};

std::vector<Variant> Variants(const Fixture& f) {
  std::vector<Variant> out;
  const int n = static_cast<int>(f.entries.size());
  // The exports whose arguments are no more than a node, from the table: each is called
  // on every node. The others' calls follow, with the values worth trying.
  std::vector<Export> nodeOnly;
  for (int e = 0; e < model::kExportCount; ++e) {
    const auto arguments = model::Arguments(static_cast<Export>(e));
    if (arguments.count == 0 || (arguments.count == 1 && model::IsHandle(arguments.first->kind)))
      nodeOnly.push_back(static_cast<Export>(e));
  }
  // The setting 0 is the root kept as it is, which every fixture is built in.
  out.push_back({model::kSetZeroIsRoot, -1, 0, 1, kNoText});
  for (int a = -1; a < n; ++a) {
    for (Export e : nodeOnly) out.push_back({e, a, 0, 0, kNoText});
    // A find from the middle asks the list for a cursor; a sort by a field reads each
    // child's list without one.
    for (double from : {0.0, 1.0, -1.0}) out.push_back({model::kFindChild, a, 0, from, kShort});
    // So does a path through the middle of a list; a path's check and its keys take none.
    for (double position : {0.0, 1.0, -1.0}) out.push_back({model::kFindPath, a, 0, position, kNoText});
    for (double by : {-1.0, 0.0, 1.0}) {
      out.push_back({model::kSortChildren, a, 1, by, kNoText});
      out.push_back({model::kSortChildren, a, -1, by, kNoText});
    }
    for (double index : {0.0, 1.5, -1.0, -0.0})
      out.push_back({model::kGetChild, a, 0, index, kNoText});
    for (double value : {2.5, -0.0, model::FromBits(0x7FF8000000000001ull)})
      out.push_back({model::kSetReal, a, 0, value, kNoText});
    for (TextChoice t : {kNull, kEmpty, kShort, kLong, kOwn, kOther})
      out.push_back({model::kSetString, a, 0, 0, t});
    for (double kind : {3.0, 6.0, 7.0, 2.0}) out.push_back({model::kSetKind, a, 0, kind, kNoText});
    for (int b = -1; b < n; ++b) {
      out.push_back({model::kCaptureChild, a, b, 0, kNoText});
      out.push_back({model::kCaptureChildAt, a, b, 0, kNoText});
      out.push_back({model::kCaptureChildAt, a, b, -1.0, kNoText});
      out.push_back({model::kCopyNode, a, b, 0, kNoText});
    }
    for (double index : {0.0, 1.0, -1.0}) out.push_back({model::kInsertChild, a, 0, index, kNoText});
    for (TextChoice t : {kNull, kNodeText, kTreeText, kLongTreeText, kKindsText})
      out.push_back({model::kLoad, a, 0, 0, t});
    // A JSON value read with every flag, and a text refused late.
    for (double flags : {0.0, 3.0})
      for (TextChoice t : {kJsonText, kLongJsonText, kRefusedJsonText}) out.push_back({model::kLoadJSON, a, 0, flags, t});
    for (double indent : {0.0, 3.0}) out.push_back({model::kSaveJSON, a, 0, indent, kNoText});
  }
  return out;
}

Call Resolve(const model::Api& api, const Variant& v, const std::vector<double>& handles) {
  static const std::string longText(1000, 'x');
  static const std::string longTree = [] {
    std::string t = "[null";
    for (int i = 0; i < 40; ++i) t += ",[\"" + std::string(100, static_cast<char>('a' + i % 26)) + "\",[1.5],[2]]";
    return t + "]";
  }();
  auto handle = [&](int i) { return i < 0 ? 0.0 : handles[i]; };
  double a = handle(v.a);
  switch (v.what) {
    case model::kCaptureChild:
    case model::kCopyNode: return model::MakeCall(v.what, a, handle(v.b));
    case model::kCaptureChildAt: {
      double index = v.number;
      if (std::signbit(index) && index != 0) index += api.Childs(a) + 1;  // -1: one past the end
      return model::MakeCallAt(a, handle(v.b), index);
    }
    case model::kGetChild:
    case model::kInsertChild: {
      double index = v.number;
      if (std::signbit(index) && index != 0) index += api.Childs(a) + 1;  // -1: one past the end
      return model::MakeCall(v.what, a, index);
    }
    case model::kLoad: {
      const char* text = v.text == kNodeText ? "[\"loaded\",[1],[\"x\",[2]]]"
                         : v.text == kTreeText ? "[null,[3],[\"\\u00e9\"]]"
                         : v.text == kLongTreeText ? longTree.c_str()
                         : v.text == kKindsText ? "[{},[\"k\",[[ ],[true],[null,[\"x\"]]]],[false]]" : nullptr;
      return model::MakeCall(v.what, a, 0, text);
    }
    case model::kLoadJSON: {
      static const std::string longJson = [] {
        std::string t = "[";
        for (int i = 0; i < 40; ++i)
          t += std::string(i ? "," : "") + "{\"k\\u00e9" + std::to_string(i) + "\":\"" + std::string(100, static_cast<char>('a' + i % 26)) +
               "\\n\",\"n\":[1.5,true,null,{}]}";
        return t + "]";
      }();
      const char* text = v.text == kJsonText ? "{\"a\": [1, \"\\u00e9\", false], \"b\": {\"c\": null}}"
                         : v.text == kLongJsonText ? longJson.c_str()
                                                   : "[\"a text long enough for a block of its own\", {\"k\": [1, 2, x]}]";
      return model::MakeCall(v.what, a, v.number, text);
    }
    case model::kSetReal:
    case model::kSetKind: return model::MakeCall(v.what, a, v.number);
    case model::kSaveJSON: return model::MakeCall(v.what, a, v.number);
    case model::kFindChild: {
      double from = v.number;
      if (std::signbit(from) && from != 0) from += api.Childs(a) + 1;  // -1: the count
      return model::MakeFind(a, "1", from);
    }
    case model::kSortChildren: return model::MakeSort(a, v.b, v.number);
    case model::kFindPath: {
      // A path to the child at the position, and on to its first child.
      static std::string path;
      double position = v.number;
      if (std::signbit(position) && position != 0) position += api.Childs(a);  // -1: the last child
      path = "/" + std::to_string(static_cast<long long>(position)) + "/0";
      return model::MakeCall(v.what, a, 0, path.c_str());
    }
    case model::kSetZeroIsRoot: return model::MakeCall(v.what, v.number);
    case model::kSetString: {
      const char* text = nullptr;
      switch (v.text) {
        case kEmpty: text = ""; break;
        case kShort: text = "new text"; break;
        case kLong: text = longText.c_str(); break;
        case kOwn: text = api.GetString(a); break;
        case kOther:
          for (double h : handles)
            if (h != a && api.GetString(h)) text = api.GetString(h);
          break;
        default: break;
      }
      return model::MakeCall(v.what, a, 0, text);
    }
    default: return model::MakeCall(v.what, a);
  }
}

// Every export of the table is among the calls tried: a new export without its
// variants fails here.
TEST(AllocationFailure, EveryExportIsTried) {
  bool tried[model::kExportCount] = {};
  for (const Fixture& f : Fixtures())
    for (const Variant& v : Variants(f)) tried[v.what] = true;
  for (int e = 0; e < model::kExportCount; ++e)
    EXPECT_TRUE(tried[e]) << "Vornik" << model::ExportName(static_cast<Export>(e)) << " has no variant";
}

TEST(AllocationFailure, EveryAllocationOfEveryExportOnEveryFixture) {
  const model::Api api = reliability::LinkedApi();
  model::Tree tree(&api);
  std::string why;
  std::size_t points = 0, calls = 0, callsWithoutAllocation = 0;
  std::size_t pointsPerExport[model::kExportCount] = {};

  for (const Fixture& f : Fixtures()) {
    for (const Variant& v : Variants(f)) {
      ++calls;
      for (std::size_t k = 1;; ++k) {
        std::vector<double> handles = Build(api, tree, f);
        Call c = Resolve(api, v, handles);
        SCOPED_TRACE(std::string(f.name) + ": " + model::Describe(c) + ", failing allocation " +
                     std::to_string(k));
        const std::size_t bytes = failing_alloc::LiveBytes();
        const std::size_t blocks = failing_alloc::LiveBlocks();
        const std::size_t refused = failing_alloc::Refused();
        failing_alloc::ResetMade();
        model::Result got;
        {
          failing_alloc::Armed armed(k);
          got = model::Perform(api, c);
        }
        const std::size_t made = failing_alloc::Made();
        const bool failed = failing_alloc::Refused() != refused;
        EXPECT_EQ(failed, made >= k);
        // Tree and model agree after the call: unchanged when it ran out of memory,
        // changed as the model says when it did not.
        ASSERT_TRUE(tree.Apply(c, got, failed, &why)) << why;
        ASSERT_TRUE(tree.Matches(api, &why)) << why;
        if (!failed) {
          if (k == 1) ++callsWithoutAllocation;
          break;  // the call made fewer than k allocations: all of them are covered
        }
        ++points;
        ++pointsPerExport[c.what];
        EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
        EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
        // Later calls work: a node is made and given a text, as the model says.
        Call create = model::MakeCall(model::kCreate, 0);
        model::Result created = model::Perform(api, create);
        ASSERT_TRUE(tree.Apply(create, created, false, &why)) << why;
        Call set = model::MakeCall(model::kSetString, created.number, 0, "after");
        ASSERT_TRUE(tree.Apply(set, model::Perform(api, set), false, &why)) << why;
        ASSERT_TRUE(tree.Matches(api, &why)) << why;
      }
    }
  }
  api.Free(0);
  std::printf("[ alloc    ] %zu calls on %zu fixtures; %zu allocation points failed and covered "
              "(Create %zu, SetReal %zu, SetString %zu, other exports %zu); %zu calls made no "
              "allocation and worked with every allocation failing\n",
              calls, Fixtures().size(), points, pointsPerExport[model::kCreate],
              pointsPerExport[model::kSetReal], pointsPerExport[model::kSetString],
              points - pointsPerExport[model::kCreate] - pointsPerExport[model::kSetReal] -
                  pointsPerExport[model::kSetString],
              callsWithoutAllocation);
}

// A save builds its text in steps: out of memory at any of them, it is refused and the
// text lent before stays readable and unchanged; the save works once memory is back.
// The empty text and the escape come first, so that pieces of no length are written
// after a refused block.
class SaveRunningOutOfMemory : public LinkedTree {};

TEST_F(SaveRunningOutOfMemory, RefusedAtEveryAllocationAndTheTextLentBeforeStays) {
  const char* text = "a text of some length, written many times over";
  MakeText(0, "");
  MakeText(0, "\n");
  std::string expected = "[null,[\"\"],[\"\\n\"]";
  for (int i = 0; i < 2000; ++i) MakeText(0, text), expected += std::string(",[\"") + text + "\"]";
  expected += ",[1.5]]";
  Make(0, 1.5);
  const char* lent = VornikSave(VornikGetChild(0, 2002));
  ASSERT_STREQ(lent, "[1.5]");
  std::size_t k = 1;
  for (;; ++k) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    const std::size_t heap = failing_alloc::LiveHeapBytes();
    failing_alloc::ResetMade();
    const char* saved;
    {
      failing_alloc::Armed armed(k);
      saved = VornikSave(0);
    }
    if (failing_alloc::Made() < k) {
      ASSERT_NE(saved, nullptr);
      EXPECT_EQ(saved, expected);
      break;
    }
    EXPECT_EQ(saved, nullptr);
    EXPECT_LE(failing_alloc::LiveHeapBytes(), heap);  // a block kept for the next save may go
    EXPECT_STREQ(lent, "[1.5]");
  }
  EXPECT_GE(k, 3u);  // the text grows in steps
  EXPECT_EQ(VornikChilds(0), 2003);
}

// The same for a JSON text, laid out and not: refused with "memory ran out" at every
// allocation, the JSON text lent before and the tree format's text kept.
TEST_F(SaveRunningOutOfMemory, JsonRefusedAtEveryAllocationAndTheTextsLentBeforeStay) {
  const char* text = "a text of some length, written many times over";
  for (int i = 0; i < 2000; ++i) MakeText(0, text);
  Make(0, 1.5);
  const char* lentJson = VornikSaveJSON(VornikGetChild(0, 2000), 0);
  ASSERT_STREQ(lentJson, "1.5");
  const char* lentTree = VornikSave(VornikGetChild(0, 2000));
  ASSERT_STREQ(lentTree, "[1.5]");
  for (int indent : {0, 4}) {
    std::string expected = "[";
    for (int i = 0; i < 2000; ++i) expected += std::string(i ? "," : "") + (indent ? "\n    \"" : "\"") + text + "\"";
    expected += indent ? ",\n    1.5\n]" : ",1.5]";
    std::size_t k = 1;
    for (;; ++k) {
      SCOPED_TRACE("indent " + std::to_string(indent) + ", failing allocation " + std::to_string(k));
      const std::size_t heap = failing_alloc::LiveHeapBytes();
      failing_alloc::ResetMade();
      const char* saved;
      {
        failing_alloc::Armed armed(k);
        saved = VornikSaveJSON(0, indent);
      }
      if (failing_alloc::Made() < k) {
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved, expected);
        lentJson = saved;
        break;
      }
      EXPECT_EQ(saved, nullptr);
      EXPECT_STREQ(VornikGetError(), "memory ran out");
      EXPECT_LE(failing_alloc::LiveHeapBytes(), heap);
      EXPECT_STREQ(lentTree, "[1.5]");
      EXPECT_STREQ(lentJson, "1.5");
    }
    EXPECT_GE(k, 3u);
    if (indent == 0) lentJson = VornikSaveJSON(VornikGetChild(0, 2000), 0);
  }
}

}  // namespace

// Input that names nothing, as one table against every export: handles that
// cannot name a node in every handle position, indexes that name no position, and null
// and empty texts. Every refused call must answer with the refusal result and leave
// the tree, its values and its lent text pointers as they were.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bad_handles.h"
#include "linked_handles.h"
#include "linked.h"

namespace {

using model::Call;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The bad handles that name no node in this process, of every kind, derived from a
// live one.
std::vector<bad_handle_case> BadHandles(double live) {
  return linked::BadHandlesHere(linked::EveryKindFrom(live));
}

// Every handle position of every export, the other arguments valid.
struct Slot {
  const char* name;
  Call (*make)(double bad, double live, double child);
};
const Slot kSlots[] = {
    {"CaptureChild new parent", [](double h, double, double c) { return model::MakeCall(model::kCaptureChild, h, c); }},
    {"CaptureChild child", [](double h, double l, double) { return model::MakeCall(model::kCaptureChild, l, h); }},
    {"Childs", [](double h, double, double) { return model::MakeCall(model::kChilds, h); }},
    {"Create", [](double h, double, double) { return model::MakeCall(model::kCreate, h); }},
    {"Destroy", [](double h, double, double) { return model::MakeCall(model::kDestroy, h); }},
    {"Free", [](double h, double, double) { return model::MakeCall(model::kFree, h); }},
    {"GetChild", [](double h, double, double) { return model::MakeCall(model::kGetChild, h, 0); }},
    {"GetParent", [](double h, double, double) { return model::MakeCall(model::kGetParent, h); }},
    {"GetReal", [](double h, double, double) { return model::MakeCall(model::kGetReal, h); }},
    {"GetString", [](double h, double, double) { return model::MakeCall(model::kGetString, h); }},
    {"GetType", [](double h, double, double) { return model::MakeCall(model::kGetType, h); }},
    {"SetReal", [](double h, double, double) { return model::MakeCall(model::kSetReal, h, 1.5); }},
    {"SetString", [](double h, double, double) { return model::MakeCall(model::kSetString, h, 0, "x"); }},
    {"SetString, null text", [](double h, double, double) { return model::MakeCall(model::kSetString, h, 0, nullptr); }},
    {"SetString, empty text", [](double h, double, double) { return model::MakeCall(model::kSetString, h, 0, ""); }},
    {"CaptureChildAt new parent", [](double h, double, double c) { return model::MakeCallAt(h, c, 0); }},
    {"CaptureChildAt child", [](double h, double l, double) { return model::MakeCallAt(l, h, 0); }},
    {"CopyNode node", [](double h, double l, double) { return model::MakeCall(model::kCopyNode, h, l); }},
    {"CopyNode new parent", [](double h, double l, double) { return model::MakeCall(model::kCopyNode, l, h); }},
    {"GetIndex", [](double h, double, double) { return model::MakeCall(model::kGetIndex, h); }},
    {"GetNext", [](double h, double, double) { return model::MakeCall(model::kGetNext, h); }},
    {"GetPrevious", [](double h, double, double) { return model::MakeCall(model::kGetPrevious, h); }},
    {"InsertChild", [](double h, double, double) { return model::MakeCall(model::kInsertChild, h, 0); }},
    {"Load", [](double h, double, double) { return model::MakeCall(model::kLoad, h, 0, "[1,[2]]"); }},
    {"Load, a whole tree", [](double h, double, double) { return model::MakeCall(model::kLoad, h, 0, "[null,[1]]"); }},
    {"Save", [](double h, double, double) { return model::MakeCall(model::kSave, h); }},
    {"FindChild", [](double h, double, double) { return model::MakeFind(h, "second", 0); }},
    {"SortChildren", [](double h, double, double) { return model::MakeSort(h, 1, -1); }},
    {"SortChildren by a field", [](double h, double, double) { return model::MakeSort(h, -1, 0); }},
};

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    api.Free(0);
    tree.Clear();
    // root: [live "kept" [child 2.5, second "second"], other 7]
    live = Add(0, "kept");
    child = Add(live, nullptr, 2.5);
    Add(live, "second");
    Add(0, nullptr, 7);
    ASSERT_TRUE(tree.Matches(api, &why)) << why;  // lends every text
  }
  void TearDown() override { api.Free(0); }

  double Add(double parent, const char* text, double real = 0) {
    std::string why;
    Call create = model::MakeCall(model::kCreate, parent);
    model::Result made = model::Perform(api, create);
    EXPECT_TRUE(tree.Apply(create, made, false, &why)) << why;
    Call set = text ? model::MakeCall(model::kSetString, made.number, 0, text)
                    : model::MakeCall(model::kSetReal, made.number, real);
    EXPECT_TRUE(tree.Apply(set, model::Perform(api, set), false, &why)) << why;
    return made.number;
  }

  // Makes the call, which must be refused, and checks the whole tree is as before.
  void ExpectRefusedAndNothingChanged(const Call& c) {
    SCOPED_TRACE(model::Describe(c));
    std::string why;
    const std::size_t bytes = failing_alloc::LiveBytes();
    model::Result got = model::Perform(api, c);
    EXPECT_TRUE(model::IsRefusal(c, got));
    EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
    EXPECT_TRUE(tree.Matches(api, &why)) << why;
  }

  const model::Api api = reliability::LinkedApi();
  model::Tree tree{&api};
  double live = 0, child = 0;
};

TEST_F(BadInput, HandlesThatCannotNameANodeInEveryPositionOfEveryExport) {
  for (const bad_handle_case& bad : BadHandles(live)) {
    SCOPED_TRACE(bad.name);
    for (const Slot& slot : kSlots) {
      SCOPED_TRACE(slot.name);
      ExpectRefusedAndNothingChanged(slot.make(bad.handle, live, child));
    }
  }
}

// The root, where an export does not take it, is refused the same way.
TEST_F(BadInput, TheRootWhereItIsNotAccepted) {
  for (double root : {0.0, -0.0}) {
    for (const Call& c : {model::MakeCall(model::kCaptureChild, live, root),
                          model::MakeCall(model::kDestroy, root),
                          model::MakeCall(model::kGetParent, root),
                          model::MakeCall(model::kGetReal, root),
                          model::MakeCall(model::kGetString, root),
                          model::MakeCall(model::kGetType, root),
                          model::MakeCall(model::kSetReal, root, 1),
                          model::MakeCall(model::kSetString, root, 0, "x"),
                          model::MakeCallAt(live, root, 0),
                          model::MakeCall(model::kCopyNode, root, live),
                          model::MakeCall(model::kCopyNode, root, 0),
                          model::MakeCall(model::kGetIndex, root),
                          model::MakeCall(model::kGetNext, root),
                          model::MakeCall(model::kGetPrevious, root)})
      ExpectRefusedAndNothingChanged(c);
  }
}

TEST_F(BadInput, IndexesThatNameNoPosition) {
  const double indexes[] = {-0.5, -1, 4294967296.0, 4294967297.0, kNaN, kInf, -kInf, 2, 2.5, 1e300};
  for (double parent : {0.0, live, child}) {
    for (double index : indexes) {
      ExpectRefusedAndNothingChanged(model::MakeCall(model::kGetChild, parent, index));
      // GetChild's count (2) is a place to insert or move to; one past it is not.
      const double past = index == 2 || index == 2.5 ? index + 1 : index;
      ExpectRefusedAndNothingChanged(model::MakeCall(model::kInsertChild, parent, past));
      ExpectRefusedAndNothingChanged(model::MakeCallAt(parent, parent == 0 ? live : child, past));
      ExpectRefusedAndNothingChanged(model::MakeFind(parent, "kept", past));
    }
  }
}

// A sort's order and key arguments that are neither 1 nor -1, nor -1 or a position.
TEST_F(BadInput, SortArgumentsThatNameNoOrder) {
  for (double parent : {0.0, live}) {
    for (double order : {0.0, -0.0, 2.0, 0.5, -1.5, kNaN, kInf, -kInf})
      ExpectRefusedAndNothingChanged(model::MakeSort(parent, order, -1));
    for (double by : {-2.0, -0.5, 0.5, 4294967296.0, kNaN, kInf, -kInf, 1e300})
      ExpectRefusedAndNothingChanged(model::MakeSort(parent, 1, by));
  }
}

// A null text, and texts that are not one node, load nothing.
TEST_F(BadInput, TextsThatAreNotOneNode) {
  for (double parent : {0.0, live, child}) {
    for (const char* text : {static_cast<const char*>(nullptr), "", "[]", "[1,2]", "{}", "[null,[1],]", "[\"\\ud800\"]"})
      ExpectRefusedAndNothingChanged(model::MakeCall(model::kLoad, parent, 0, text));
    ExpectRefusedAndNothingChanged(model::MakeFind(parent, nullptr, 0));
  }
}

// Null and empty texts are not refusals on a live node: both store the empty text.
TEST_F(BadInput, NullAndEmptyTextsStoreTheEmptyText) {
  std::string why;
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    for (double node : {live, child}) {
      Call c = model::MakeCall(model::kSetString, node, 0, text);
      ASSERT_TRUE(tree.Apply(c, model::Perform(api, c), false, &why)) << why;
      EXPECT_STREQ(api.GetString(node), "");
      ASSERT_TRUE(tree.Matches(api, &why)) << why;
    }
  }
}

// A refused SetString or FindChild does not read its text: one that points at an
// unreadable page is safe with a handle that names nothing or a position past the end.
TEST_F(BadInput, RefusedSetStringDoesNotReadTheText) {
  const long page = sysconf(_SC_PAGESIZE);
  void* unreadable = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(unreadable, MAP_FAILED);
  const char* text = static_cast<const char*>(unreadable);
  for (const bad_handle_case& bad : BadHandles(live)) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(VornikSetString(bad.handle, text), 0);
    EXPECT_EQ(VornikFindChild(bad.handle, text, 0), 0);
    EXPECT_EQ(VornikFindChild(live, text, 3), 0);  // past the end
  }
  EXPECT_EQ(VornikSetString(0, text), 0);
  std::string why;
  EXPECT_TRUE(tree.Matches(api, &why)) << why;
  munmap(unreadable, page);
}

}  // namespace

// The root's own handle and the setting that makes 0 name no node, through the linked
// exports: the handle is one fixed real that every call taking the root takes as 0,
// that every call refusing the root refuses with its reason, and that no node ever
// has; with 0 not the root, a miss passed on names nothing, and the root's children
// name it by its handle.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "boundary/handle.h"
#include "store/names.h"
#include "tree/linked_tree.h"
#include "tree/tree.h"
#include "vornik.h"

namespace {

constexpr double kRoot = 4503599627370495.0;  // 2^52 - 1, as the documents give it

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Error() { return VornikGetError(); }

// A handle result by the node it names: its position among its siblings; -2 for none.
double At(double handle) { return handle == 0 ? -2 : VornikGetIndex(handle); }

class Root : public LinkedTree {};

TEST_F(Root, ItsHandleIsOneFixedRealInEveryLoad) {
  EXPECT_TRUE(SameBits(VornikGetRoot(), kRoot));
  EXPECT_EQ(Error(), "");
  EXPECT_EQ(vornik::kRootHandle, vornik::ArgumentBits(kRoot));
  EXPECT_EQ(vornik::names::kRootName, (std::uint64_t{1} << 52) - 1);
  // After VornikFree(0), in the other setting, and as a new load starts (the library's
  // teardown standing in for an unload).
  Make(0, 1);
  VornikFree(0);
  EXPECT_TRUE(SameBits(VornikGetRoot(), kRoot));
  VornikSetZeroIsRoot(0);
  EXPECT_TRUE(SameBits(VornikGetRoot(), kRoot));
  vornik::tree::ReleaseAll(&vornik::RootNode);
  vornik::SetZeroIsRoot(true);
  EXPECT_TRUE(SameBits(VornikGetRoot(), kRoot));
  // A refused call before it leaves no sentence after it.
  EXPECT_EQ(VornikDestroy(0), 0);
  VornikGetRoot();
  EXPECT_EQ(Error(), "");
}

// No node is ever given the root's handle, nor found by it: slabs filled to their last
// slot, released and handed out again.
TEST_F(Root, NoNodeEverHasItsHandle) {
  for (int round = 0; round < 3; ++round) {
    const double list = VornikCreate(0);
    for (int i = 0; i < 70000; ++i) ASSERT_FALSE(SameBits(VornikCreate(list), kRoot)) << i;
    EXPECT_EQ(VornikChilds(kRoot), 1);
    EXPECT_EQ(VornikGetChild(kRoot, 0), list);
    EXPECT_EQ(VornikGetParent(list), 0);
    EXPECT_EQ(VornikGetType(kRoot), 0);
    VornikFree(0);
  }
}

// Each call that takes the root, with the root's handle in it, does what it does with 0:
// its result (a handle compared by the node it names) and the tree after it, in both
// settings.
TEST_F(Root, ItsHandleIsTakenWhereverZeroIsTaken) {
  struct Case {
    const char* name;
    std::function<double(double root, double a, double b)> call;  // a, b: two nodes
  };
  const std::vector<Case> cases = {
      {"CaptureChild", [](double r, double, double b) { return VornikCaptureChild(r, VornikGetChild(b, 0)); }},
      {"CaptureChildAt", [](double r, double, double b) { return VornikCaptureChildAt(r, VornikGetChild(b, 0), 1); }},
      {"Childs", [](double r, double, double) { return VornikChilds(r); }},
      {"Create", [](double r, double, double) { return At(VornikCreate(r)); }},
      {"Free", [](double r, double, double) { return VornikFree(r); }},
      {"GetChild", [](double r, double, double) { return At(VornikGetChild(r, 1)); }},
      {"CopyNode", [](double r, double a, double) { return At(VornikCopyNode(a, r)); }},
      {"InsertChild", [](double r, double, double) { return At(VornikInsertChild(r, 1)); }},
      {"Load", [](double r, double, double) { return VornikLoad(r, "[null,[1],[\"x\",[2]]]"); }},
      {"Save", [](double r, double, double) { return static_cast<double>(std::string(VornikSave(r)).size()); }},
      {"FindChild", [](double r, double, double) { return At(VornikFindChild(r, "b", 0)); }},
      {"SortChildren", [](double r, double, double) { return VornikSortChildren(r, -1, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // root: [a 1: [a0 "a0"], b "b": [b0 3]]
    auto build = [] {
      const double a = Make(0, 1);
      MakeText(a, "a0");
      const double b = MakeText(0, "b");
      Make(b, 3);
      return std::vector<double>{a, b};
    };
    Empty();
    std::vector<double> n = build();
    const double byZero = c.call(0, n[0], n[1]);
    const std::string afterZero = Saved(0);
    for (const double zeroIsRoot : {1.0, 0.0}) {
      SCOPED_TRACE(zeroIsRoot);
      Empty();
      n = build();
      VornikSetZeroIsRoot(zeroIsRoot);
      EXPECT_TRUE(SameBits(c.call(kRoot, n[0], n[1]), byZero));
      EXPECT_EQ(Error(), "");
      EXPECT_EQ(Saved(kRoot), afterZero);
    }
  }
}

// Each call that refuses the root refuses its handle as it refuses 0, for the reason of
// its argument, in both settings; nothing changes.
TEST_F(Root, ItsHandleIsRefusedWhereverZeroIsRefused) {
  struct Case {
    const char* name;
    std::function<bool(double root, double node)> refused;
    const char* sentence;  // after "the <argument> argument is the root, which "
  };
  const std::vector<Case> cases = {
      {"Destroy", [](double r, double) { return VornikDestroy(r) == 0; }, "node|cannot be destroyed"},
      {"GetParent", [](double r, double) { return VornikGetParent(r) == 0; }, "node|has no parent"},
      {"GetReal", [](double r, double) { return VornikGetReal(r) == 0; }, "node|holds no value"},
      {"GetString", [](double r, double) { return VornikGetString(r) == nullptr; }, "node|holds no value"},
      {"GetType", [](double r, double) { return VornikGetType(r) == 0; }, "node|holds no value"},
      {"SetReal", [](double r, double) { return VornikSetReal(r, 2) == 0; }, "node|holds no value"},
      {"SetString", [](double r, double) { return VornikSetString(r, "x") == 0; }, "node|holds no value"},
      {"CaptureChild", [](double r, double n) { return VornikCaptureChild(n, r) == 0; }, "child|cannot be moved"},
      {"CaptureChildAt", [](double r, double n) { return VornikCaptureChildAt(n, r, 0) == 0; },
       "child|cannot be moved"},
      {"CopyNode", [](double r, double n) { return VornikCopyNode(r, n) == 0; }, "node|cannot be copied"},
      {"GetIndex", [](double r, double) { return VornikGetIndex(r) == -1; }, "node|has no siblings"},
      {"GetNext", [](double r, double) { return VornikGetNext(r) == 0; }, "node|has no siblings"},
      {"GetPrevious", [](double r, double) { return VornikGetPrevious(r) == 0; }, "node|has no siblings"},
  };
  for (const Case& c : cases) {
    const std::string words = c.sentence;
    const std::string argument = words.substr(0, words.find('|')), why = words.substr(words.find('|') + 1);
    for (const double zeroIsRoot : {1.0, 0.0}) {
      SCOPED_TRACE(std::string(c.name) + (zeroIsRoot == 1 ? "" : ", 0 not the root"));
      Empty();
      const double node = Make(0, 1);
      Make(node, 2);
      const std::string before = Saved(0);
      // 0 as today while it is the root; the root's handle the same reason in either.
      EXPECT_TRUE(c.refused(0, node));
      EXPECT_EQ(Error(), "the " + argument + " argument is 0, the root, which " + why);
      VornikSetZeroIsRoot(zeroIsRoot);
      EXPECT_TRUE(c.refused(kRoot, node));
      EXPECT_EQ(Error(), "the " + argument + " argument is the root, which " + why);
      EXPECT_EQ(Saved(kRoot), before);
    }
  }
}

// With 0 not the root, the typo that emptied the tree is refused, and so is every other
// 0 passed where the root was taken; a miss still answers 0; the root's children name
// it by its handle. Set back, 0 is the root again.
TEST_F(Root, ZeroNamesNoNodeWhileItIsNotTheRoot) {
  const double inventory = MakeText(0, "inventory");
  const double sword = MakeText(inventory, "sword");
  const std::string tree = Saved(0);
  ASSERT_EQ(VornikSetZeroIsRoot(0), 1);
  EXPECT_EQ(Error(), "");

  const double typo = VornikFindChild(kRoot, "inventroy", 0);
  EXPECT_EQ(typo, 0);
  EXPECT_EQ(Error(), "");  // a miss, not a refusal
  EXPECT_EQ(VornikFree(typo), 0);
  EXPECT_EQ(Error(), "the node argument is 0, which names no node after VornikSetZeroIsRoot(0)");
  EXPECT_EQ(Saved(kRoot), tree);

  struct Refusal {
    const char* name;
    std::function<bool()> refused;
    const char* argument;
  };
  const std::vector<Refusal> refusals = {
      {"Childs", [] { return VornikChilds(0) == 0; }, "node"},
      {"Create", [] { return VornikCreate(-0.0) == 0; }, "parent"},
      {"GetChild", [] { return VornikGetChild(0, 0) == 0; }, "node"},
      {"InsertChild", [] { return VornikInsertChild(0, 0) == 0; }, "parent"},
      {"Load", [] { return VornikLoad(0, "[1]") == 0; }, "parent"},
      {"Save", [] { return VornikSave(0) == nullptr; }, "node"},
      {"FindChild", [] { return VornikFindChild(0, "inventory", 0) == 0; }, "parent"},
      {"SortChildren", [] { return VornikSortChildren(0, 1, -1) == 0; }, "parent"},
      {"CaptureChild", [=] { return VornikCaptureChild(0, sword) == 0; }, "new parent"},
      {"CaptureChildAt", [=] { return VornikCaptureChildAt(0, sword, 0) == 0; }, "new parent"},
      {"CopyNode", [=] { return VornikCopyNode(sword, 0) == 0; }, "new parent"},
      // Where the root was refused, 0 is now no node rather than the root.
      {"Destroy", [] { return VornikDestroy(0) == 0; }, "node"},
      {"GetParent", [] { return VornikGetParent(0) == 0; }, "node"},
      {"SetReal", [] { return VornikSetReal(-0.0, 1) == 0; }, "node"},
      {"CaptureChild's child", [=] { return VornikCaptureChild(inventory, 0) == 0; }, "child"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(Error(), std::string("the ") + r.argument + " argument is 0, which names no node after VornikSetZeroIsRoot(0)");
    EXPECT_EQ(Saved(kRoot), tree);
  }

  // Results that name the root name it by its handle; misses are 0.
  EXPECT_TRUE(SameBits(VornikGetParent(inventory), kRoot));
  EXPECT_EQ(Error(), "");
  EXPECT_EQ(VornikGetParent(sword), inventory);
  EXPECT_EQ(VornikGetNext(inventory), 0);
  EXPECT_EQ(VornikGetPrevious(sword), 0);
  EXPECT_EQ(VornikFindChild(inventory, "shield", 0), 0);
  EXPECT_EQ(VornikGetChild(kRoot, 0), inventory);
  const double potion = VornikCreate(kRoot);
  EXPECT_TRUE(SameBits(VornikGetParent(potion), kRoot));
  EXPECT_EQ(VornikCaptureChild(kRoot, sword), 1);
  EXPECT_TRUE(SameBits(VornikGetParent(sword), kRoot));

  // Set back: 0 is the root, and the root's children answer 0 for their parent again.
  ASSERT_EQ(VornikSetZeroIsRoot(1), 1);
  EXPECT_EQ(VornikChilds(0), 3);
  EXPECT_EQ(Error(), "");
  EXPECT_TRUE(SameBits(VornikGetParent(sword), 0.0));
  EXPECT_EQ(VornikDestroy(0), 0);
  EXPECT_EQ(Error(), "the node argument is 0, the root, which cannot be destroyed");
}

// The setting takes 0 or 1 only (-0 is 0); anything else is refused and changes
// nothing, whichever setting holds.
TEST_F(Root, TheSettingTakesZeroOrOne) {
  const double bad[] = {2, -1, 0.5, 1.5, -0.5, 1e300, 4294967297.0, kRoot,
                        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (const double setting : {1.0, 0.0}) {
    SCOPED_TRACE(setting);
    ASSERT_EQ(VornikSetZeroIsRoot(setting), 1);
    for (const double yes : bad) {
      SCOPED_TRACE(yes);
      EXPECT_EQ(VornikSetZeroIsRoot(yes), 0);
      EXPECT_EQ(Error(), "the yes argument is neither 0 nor 1");
      VornikChilds(0);
      EXPECT_EQ(Error(), setting == 1 ? "" : "the node argument is 0, which names no node after VornikSetZeroIsRoot(0)");
    }
  }
  EXPECT_EQ(VornikSetZeroIsRoot(1), 1);
  EXPECT_EQ(VornikSetZeroIsRoot(-0.0), 1);
  EXPECT_EQ(VornikCreate(0), 0);
  EXPECT_EQ(VornikSetZeroIsRoot(1), 1);
  EXPECT_NE(VornikCreate(0), 0);
}

}  // namespace

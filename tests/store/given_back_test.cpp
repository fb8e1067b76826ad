// Memory the library gives back through the exports: the slabs of a large tree once it
// goes, and everything a refused load or copy took, from each state a host can be in.
// (The store's own tests count the slabs kept back and check the names of slabs given
// back; the host tests measure the process's memory on every build.)
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "common/failing_alloc.h"
#include "tree/linked_tree.h"
#include "store/memory.h"
#include "store/store.h"
#include "tree/tree.h"
#include "vornik.h"

namespace {

// Empty slabs the store may keep: up to 1 MiB once more than 16 MiB were empty.
constexpr std::size_t kKeptSlabs = (std::size_t{1} << 20) / vornik::memory::kSlabBytes;
// Records of two nodes each, enough for about 24 MiB of slabs.
constexpr int kRecords = static_cast<int>((std::size_t{24} << 20) / sizeof(vornik::ChildElement) / 2);

class GivenBack : public LinkedTree {
 protected:
  // The states a host can be in when it calls: the first call after a load (a store
  // taken down and never used since), after VornikFree(0), and with a tree of its own.
  struct State {
    const char* name;
    void (*enter)();
  };
  static constexpr State kStates[] = {
      {"the first call after a load", [] { vornik::tree::ReleaseAll(&vornik::RootNode); }},
      {"after VornikFree(0)", [] { VornikFree(0); }},
      {"with a tree", [] {
         VornikFree(0);
         const double a = VornikCreate(0);
         VornikSetString(VornikCreate(a), "kept");
         VornikCreate(0);
       }},
  };

  // A text of kRecords records below one top node, each a real with a text below it;
  // refused at its very end when `broken`.
  static std::string Records(bool broken) {
    std::string text = "[null,[0";
    text.reserve(16 * static_cast<std::size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) text += ",[1.5,[\"text\"]]";
    text += broken ? "]," : "]]";
    return text;
  }
};

// A refused load, however much it read, leaves the library holding exactly what it held
// before: every slab it made, and the table's room for them, go back.
TEST_F(GivenBack, ARefusedLoadLeavesNothingHeld) {
  const std::string text = Records(true);
  for (const State& state : kStates) {
    SCOPED_TRACE(state.name);
    state.enter();
    const std::string before = Snapshot();
    const std::size_t bytes = failing_alloc::LiveBytes();
    const std::size_t blocks = failing_alloc::LiveBlocks();
    EXPECT_EQ(VornikLoad(0, text.c_str()), 0);
    EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
    EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
    EXPECT_TRUE(Snapshot() == before) << "the tree changed";
    EXPECT_STREQ(vornik::CheckInvariants(), nullptr);
  }
  // The store works on: the whole text loads.
  EXPECT_EQ(VornikLoad(0, Records(false).c_str()), 1);
  EXPECT_EQ(VornikChilds(VornikGetChild(0, VornikChilds(0) - 1)), kRecords);
}

// A copy refused for want of memory, near its end or earlier, leaves the library
// holding what it held before.
TEST_F(GivenBack, ARefusedCopyLeavesNothingHeld) {
  for (const State& state : kStates) {
    SCOPED_TRACE(state.name);
    state.enter();
    ASSERT_EQ(VornikLoad(0, Records(false).c_str()), 1);
    const double top = VornikGetChild(0, VornikChilds(0) - 1);
    failing_alloc::ResetMade();
    const double copy = VornikCopyNode(top, 0);
    ASSERT_NE(copy, 0);
    const std::size_t allocations = failing_alloc::Made();
    VornikDestroy(copy);
    for (std::size_t k : {allocations - allocations / 10, allocations / 2, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << "failing allocation " << k << " of " << allocations);
      const std::string before = Saved(0);  // the handles are the load's tests' part
      const std::size_t bytes = failing_alloc::LiveBytes();
      const std::size_t blocks = failing_alloc::LiveBlocks();
      {
        failing_alloc::Armed armed(k);
        EXPECT_EQ(VornikCopyNode(top, 0), 0);
      }
      EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
      EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
      EXPECT_TRUE(Saved(0) == before) << "the tree changed";
      EXPECT_STREQ(vornik::CheckInvariants(), nullptr);
    }
  }
}

// A large tree's slabs go back when it goes, by VornikFree(0) or VornikDestroy, but for
// the 1 MiB kept; the handles of its nodes stay refused.
TEST_F(GivenBack, ALargeTreesSlabsGoBackWithIt) {
  for (const State& state : kStates) {
    SCOPED_TRACE(state.name);
    for (bool destroy : {false, true}) {
      state.enter();
      const std::size_t slabs = failing_alloc::LiveSlabs();
      ASSERT_EQ(VornikLoad(0, Records(false).c_str()), 1);
      const double top = VornikGetChild(0, VornikChilds(0) - 1);
      const double inside = VornikGetChild(VornikGetChild(top, 7), 1);
      ASSERT_GT(failing_alloc::LiveSlabs(), slabs + 16 * kKeptSlabs);
      if (destroy)
        EXPECT_EQ(VornikDestroy(top), 1);
      else
        VornikFree(0);
      EXPECT_LE(failing_alloc::LiveSlabs(), slabs + kKeptSlabs);
      EXPECT_EQ(VornikGetType(top), 0);
      EXPECT_EQ(VornikGetType(inside), 0);
      EXPECT_STREQ(vornik::CheckInvariants(), nullptr);
    }
  }
}

}  // namespace

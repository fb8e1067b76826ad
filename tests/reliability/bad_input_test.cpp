// Texts at the boundary that the table-driven bad-argument test cannot tell apart by
// result alone: null and empty texts stored as the empty text, and a text pointer that
// a refused call must not even read. (Every bad value of every argument kind in every
// export is tried by bad_arguments_test.cpp.)
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "boundary/bad_handles.h"
#include "boundary/linked_handles.h"
#include "common/failing_alloc.h"
#include "linked.h"

namespace {

using model::Call;

// The bad handles that name no node in this process, of every kind, derived from a
// live one.
std::vector<bad_handle_case> BadHandles(double live) {
  return linked::BadHandlesHere(linked::EveryKindFrom(live));
}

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

  const model::Api api = reliability::LinkedApi();
  model::Tree tree{&api};
  double live = 0, child = 0;
};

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

// A refused SetString, FindChild or LoadJSON does not read its text: one that points at an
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
    EXPECT_EQ(VornikLoadJSON(bad.handle, text, 0), 0);
  }
  for (double flags : {4.0, -1.0, 0.5, std::nan("")}) EXPECT_EQ(VornikLoadJSON(live, text, flags), 0);
  EXPECT_EQ(VornikSetString(0, text), 0);
  std::string why;
  EXPECT_TRUE(tree.Matches(api, &why)) << why;
  munmap(unreadable, page);
}

// A JSON array ten million deep loads, with no recursion, as one chain of Array nodes,
// and frees; refused at its very end, it leaves the memory as it was.
TEST(JsonDepth, TenMillionDeepLoadsAndFrees) {
  const std::size_t depth = 10000000;
  std::string text(depth, '[');
  text += std::string(depth, ']');
  VornikFree(0);
  const double top = VornikLoadJSON(0, text.c_str(), 0);
  ASSERT_NE(top, 0) << VornikGetError();
  EXPECT_EQ(VornikGetType(top), 6);
  EXPECT_EQ(VornikChilds(top), 1);
  EXPECT_EQ(VornikFree(0), 1);
  EXPECT_EQ(VornikChilds(0), 0);
  text.back() = '}';
  const std::size_t heap = failing_alloc::LiveHeapBytes();
  EXPECT_EQ(VornikLoadJSON(0, text.c_str(), 0), 0);
  EXPECT_EQ(std::string(VornikGetError()), "byte 19999999 (line 1, column 20000000): expected ',' or ']'");
  EXPECT_EQ(failing_alloc::LiveHeapBytes(), heap);
  EXPECT_EQ(VornikChilds(0), 0);
}

}  // namespace

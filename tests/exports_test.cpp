// The tree operations through the twelve exports, linked into the test: creating and
// walking, values, removal, moving, handle resolution and running out of memory.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bad_handles.h"
#include "linked_handles.h"
#include "failing_alloc.h"
#include "store/slots.h"
#include "vornik.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Tree : public ::testing::Test {
 protected:
  void SetUp() override { VornikFree(0); }
  void TearDown() override { VornikFree(0); }

  static double Make(double parent, double value) {
    double h = VornikCreate(parent);
    VornikSetReal(h, value);
    return h;
  }
  static double MakeText(double parent, const char* text) {
    double h = VornikCreate(parent);
    VornikSetString(h, text);
    return h;
  }
  static std::vector<double> Children(double node) {
    std::vector<double> out;
    for (double i = 0; i < VornikChilds(node); ++i) out.push_back(VornikGetChild(node, i));
    return out;
  }
  // Walks the whole subtree: every child's parent is the node it was found under and
  // the count matches the walk. Returns the number of nodes below `node`.
  static std::size_t CheckedSize(double node) {
    std::size_t total = 0;
    double n = VornikChilds(node);
    for (double i = 0; i < n; ++i) {
      double child = VornikGetChild(node, i);
      EXPECT_NE(child, 0);
      EXPECT_EQ(VornikGetParent(child), node);
      total += 1 + CheckedSize(child);
    }
    EXPECT_EQ(VornikGetChild(node, n), 0);
    return total;
  }
};

// ---- Creating and walking ----

TEST_F(Tree, FreshRootIsEmpty) {
  EXPECT_EQ(VornikChilds(0), 0);
  EXPECT_EQ(VornikGetChild(0, 0), 0);
  EXPECT_EQ(VornikGetParent(0), 0);
  EXPECT_EQ(VornikGetParent(-0.0), 0);
}

TEST_F(Tree, CreateAndWalk) {
  double a = VornikCreate(0);
  ASSERT_NE(a, 0);
  EXPECT_GT(a, 0);
  EXPECT_EQ(a, std::floor(a));
  EXPECT_EQ(VornikChilds(0), 1);
  EXPECT_EQ(VornikGetChild(0, 0), a);
  EXPECT_EQ(VornikGetParent(a), 0);
  EXPECT_EQ(VornikChilds(a), 0);
  EXPECT_EQ(VornikGetType(a), 1);
  EXPECT_TRUE(SameBits(VornikGetReal(a), 0.0));

  double b = VornikCreate(a), c = VornikCreate(a);
  EXPECT_EQ(Children(a), (std::vector<double>{b, c}));
  EXPECT_EQ(VornikGetParent(b), a);
  EXPECT_EQ(VornikGetParent(c), a);
  EXPECT_EQ(VornikChilds(0), 1);  // direct children only
  EXPECT_EQ(VornikGetChild(0, 1), 0);

  double d = VornikCreate(-0.0);
  EXPECT_EQ(Children(0), (std::vector<double>{a, d}));
  EXPECT_EQ(Children(a), (std::vector<double>{b, c}));  // earlier handles unchanged
}

TEST_F(Tree, GetChildIndexes) {
  double a = VornikCreate(0);
  double b = VornikCreate(a), c = VornikCreate(a);
  struct Case {
    double index;
    double expected;
  };
  const Case cases[] = {
      {0, b},     {1, c},          {2, 0},          {1.99, c},          {0.5, b},
      {-0.0, b},  {-0.5, 0},       {-1, 0},         {4294967296.0, 0},  {4294967297.0, 0},
      {kInf, 0},  {-kInf, 0},      {kNaN, 0},       {1e300, 0},         {4294967295.0, 0},
  };
  for (const Case& t : cases) EXPECT_EQ(VornikGetChild(a, t.index), t.expected) << t.index;
}

TEST_F(Tree, WalkingByIndexInEveryOrderGivesTheSameChildren) {
  std::vector<double> kids;
  for (int i = 0; i < 100; ++i) kids.push_back(Make(0, i));
  for (int i = 99; i >= 0; --i) EXPECT_EQ(VornikGetChild(0, i), kids[i]);
  for (int i = 0; i < 100; i += 7) EXPECT_EQ(VornikGetChild(0, i), kids[i]);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(VornikGetChild(0, (i * 37) % 100), kids[(i * 37) % 100]);
  // Nested walks of several lists keep one cursor per list.
  for (int i = 0; i < 10; ++i) VornikCreate(kids[i]), VornikCreate(kids[i]);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(VornikGetChild(0, i), kids[i]);
    EXPECT_EQ(VornikGetParent(VornikGetChild(kids[i], 1)), kids[i]);
  }
}

// ---- Values ----

TEST_F(Tree, RealsAreStoredUnchanged) {
  double n = VornikCreate(0);
  const double reals[] = {0.0,  -0.0, 1.5,  -2.25, 1e308, -1e308, 4.9e-324, -4.9e-324,
                          2.2250738585072009e-308, kInf, -kInf,
                          std::numeric_limits<double>::max()};
  for (double x : reals) {
    EXPECT_EQ(VornikSetReal(n, x), 1);
    EXPECT_EQ(VornikGetType(n), 1);
    EXPECT_TRUE(SameBits(VornikGetReal(n), x)) << x;
    EXPECT_EQ(VornikGetString(n), nullptr);
  }
  EXPECT_EQ(VornikSetReal(n, kNaN), 1);
  EXPECT_TRUE(std::isnan(VornikGetReal(n)));
}

TEST_F(Tree, TextsAreCopiedInAndLentOut) {
  double n = VornikCreate(0);
  char buffer[32] = "host text";
  EXPECT_EQ(VornikSetString(n, buffer), 1);
  std::memset(buffer, 'x', sizeof buffer - 1);
  const char* lent = VornikGetString(n);
  ASSERT_NE(lent, nullptr);
  EXPECT_STREQ(lent, "host text");
  EXPECT_NE(lent, buffer);
  EXPECT_EQ(VornikGetType(n), 2);
  EXPECT_EQ(VornikGetReal(n), 0);
  EXPECT_EQ(VornikGetString(n), lent);

  // Passing back the lent pointer, or a pointer into it.
  EXPECT_EQ(VornikSetString(n, lent), 1);
  EXPECT_STREQ(VornikGetString(n), "host text");
  EXPECT_EQ(VornikSetString(n, VornikGetString(n) + 5), 1);
  EXPECT_STREQ(VornikGetString(n), "text");

  struct Case {
    const char* text;
    const char* stored;
  };
  const Case cases[] = {{nullptr, ""}, {"", ""}, {"a\0b", "a"}, {"\xff\x80 bytes", "\xff\x80 bytes"}};
  for (const Case& c : cases) {
    EXPECT_EQ(VornikSetString(n, c.text), 1);
    EXPECT_EQ(VornikGetType(n), 2);
    ASSERT_NE(VornikGetString(n), nullptr);
    EXPECT_STREQ(VornikGetString(n), c.stored);
  }
  EXPECT_EQ(VornikSetReal(n, 2), 1);
  EXPECT_EQ(VornikGetString(n), nullptr);
}

TEST_F(Tree, EveryByteAndLongTextsRoundTrip) {
  double n = VornikCreate(0);
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(VornikSetString(n, all.c_str()), 1);
  EXPECT_EQ(std::string(VornikGetString(n)), all);

  std::string big(3u << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(VornikSetString(n, big.c_str()), 1);
  EXPECT_EQ(std::string(VornikGetString(n)), big);
}

TEST_F(Tree, LentTextSurvivesOtherCallsAndMoves) {
  double a = VornikCreate(0), b = VornikCreate(0);
  double n = MakeText(a, "kept");
  const char* lent = VornikGetString(n);
  double m = MakeText(b, "other");
  VornikSetString(m, "again");
  VornikCreate(n);
  EXPECT_EQ(VornikCaptureChild(b, n), 1);
  EXPECT_EQ(VornikCaptureChild(n, a), 1);  // an ancestor moves too
  EXPECT_EQ(VornikFree(a), 1);
  VornikDestroy(m);
  EXPECT_EQ(VornikGetString(n), lent);
  EXPECT_STREQ(lent, "kept");
}

TEST_F(Tree, RootHoldsNoValue) {
  EXPECT_EQ(VornikSetReal(0, 5), 0);
  EXPECT_EQ(VornikSetReal(-0.0, 5), 0);
  EXPECT_EQ(VornikSetString(0, "x"), 0);
  EXPECT_EQ(VornikSetString(0, nullptr), 0);
  EXPECT_EQ(VornikGetType(0), 0);
  EXPECT_EQ(VornikGetReal(0), 0);
  EXPECT_EQ(VornikGetString(0), nullptr);
}

// ---- Removing ----

TEST_F(Tree, DestroyClosesUpSiblings) {
  struct Case {
    const char* name;
    std::vector<int> destroyed;
    std::vector<int> left;
  };
  const Case cases[] = {
      {"first", {0}, {1, 2, 3}},
      {"middle", {1}, {0, 2, 3}},
      {"last", {3}, {0, 1, 2}},
      {"all from the last", {3, 2, 1, 0}, {}},
      {"all from the first", {0, 1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VornikFree(0);
    double parent = VornikCreate(0);
    std::vector<double> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(Make(parent, i));
    for (int i : c.destroyed) EXPECT_EQ(VornikDestroy(kids[i]), 1);
    std::vector<double> expected;
    for (int i : c.left) expected.push_back(kids[i]);
    EXPECT_EQ(Children(parent), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(VornikGetReal(expected[i]), c.left[i]);
    EXPECT_EQ(VornikGetChild(parent, expected.size()), 0);
  }
}

TEST_F(Tree, DestroyTakesTheSubtreeAndRefusesTheRoot) {
  double a = VornikCreate(0), b = VornikCreate(0);
  double g = VornikCreate(VornikCreate(a));
  VornikCreate(g);
  MakeText(g, "deep");
  EXPECT_EQ(VornikDestroy(0), 0);
  EXPECT_EQ(VornikDestroy(-0.0), 0);
  EXPECT_EQ(VornikChilds(0), 2);
  EXPECT_EQ(VornikDestroy(a), 1);
  EXPECT_EQ(Children(0), std::vector<double>{b});
  EXPECT_EQ(CheckedSize(0), 1u);
}

TEST_F(Tree, FreeEmptiesAndKeepsTheNode) {
  double before = VornikCreate(0);
  double a = MakeText(0, "a");
  double after = VornikCreate(0);
  VornikCreate(VornikCreate(a));
  VornikCreate(a);
  const char* text = VornikGetString(a);
  EXPECT_EQ(VornikFree(a), 1);
  EXPECT_EQ(VornikChilds(a), 0);
  EXPECT_EQ(VornikGetString(a), text);
  EXPECT_EQ(VornikGetParent(a), 0);
  EXPECT_EQ(Children(0), (std::vector<double>{before, a, after}));
  EXPECT_EQ(VornikFree(a), 1);       // nothing left
  EXPECT_EQ(VornikFree(after), 1);   // a leaf
  double fresh = VornikCreate(a);
  EXPECT_EQ(VornikGetChild(a, 0), fresh);

  EXPECT_EQ(VornikFree(0), 1);
  EXPECT_EQ(VornikChilds(0), 0);
  EXPECT_EQ(VornikFree(0), 1);       // an empty root
  double first = VornikCreate(0);
  EXPECT_EQ(VornikGetChild(0, 0), first);
}

// ---- Moving ----

TEST_F(Tree, CaptureRefusals) {
  double a = Make(0, 1), b = Make(0, 2);
  double x = Make(a, 10), y = Make(a, 11);
  struct Case {
    const char* name;
    double newParent, child;
  };
  const Case cases[] = {
      {"child 0", b, 0},        {"child -0", b, -0.0},  {"root as both", 0, 0},
      {"root child to root", 0, a}, {"present parent, not last", a, x},
      {"present parent, last", a, y}, {"itself", a, a},  {"itself, deeper", x, x},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VornikCaptureChild(c.newParent, c.child), 0);
    EXPECT_EQ(Children(0), (std::vector<double>{a, b}));
    EXPECT_EQ(Children(a), (std::vector<double>{x, y}));
    EXPECT_EQ(CheckedSize(0), 4u);
  }
}

TEST_F(Tree, CaptureMovesWithTheSubtree) {
  // root: [a [x [g]] [y]], [b], [c [k]]
  double a = Make(0, 1), b = Make(0, 2), c = Make(0, 3);
  double x = Make(a, 10), y = Make(a, 11), g = Make(x, 100), k = Make(c, 30);
  EXPECT_EQ(VornikCaptureChild(c, a), 1);
  EXPECT_EQ(Children(0), (std::vector<double>{b, c}));
  EXPECT_EQ(Children(c), (std::vector<double>{k, a}));  // after existing children
  EXPECT_EQ(Children(a), (std::vector<double>{x, y}));
  EXPECT_EQ(VornikGetParent(a), c);
  EXPECT_EQ(VornikGetParent(g), x);

  EXPECT_EQ(VornikCaptureChild(0, x), 1);  // a deeper node to the root
  EXPECT_EQ(Children(0), (std::vector<double>{b, c, x}));
  EXPECT_EQ(VornikGetParent(x), 0);
  EXPECT_EQ(Children(a), std::vector<double>{y});
  EXPECT_EQ(CheckedSize(0), 7u);
  for (auto [h, v] : {std::pair{a, 1.0}, {b, 2.0}, {c, 3.0}, {x, 10.0}, {y, 11.0}, {g, 100.0}, {k, 30.0}})
    EXPECT_EQ(VornikGetReal(h), v);
}

TEST_F(Tree, CaptureUnderOwnChildHandsChildrenUp) {
  // root: [s], [n [x [xc]] [y]], [t]
  double s = Make(0, 1), n = Make(0, 2), t = Make(0, 3);
  double x = Make(n, 10), y = Make(n, 11), xc = Make(x, 12);
  EXPECT_EQ(VornikCaptureChild(x, n), 1);
  // root: [s], [t], [x [xc] [n]], [y]
  EXPECT_EQ(Children(0), (std::vector<double>{s, t, x, y}));
  EXPECT_EQ(Children(x), (std::vector<double>{xc, n}));
  EXPECT_EQ(VornikChilds(n), 0);
  EXPECT_EQ(VornikGetParent(x), 0);
  EXPECT_EQ(VornikGetReal(n), 2);
  EXPECT_EQ(CheckedSize(0), 6u);
}

TEST_F(Tree, CaptureUnderGrandchild) {
  // root: [top [n [q [g]] [r]]]
  double top = Make(0, 1);
  double n = Make(top, 2);
  double q = Make(n, 3), r = Make(n, 4);
  double g = Make(q, 5);
  EXPECT_EQ(VornikCaptureChild(g, n), 1);
  // root: [top [q [g [n]]] [r]]
  EXPECT_EQ(Children(top), (std::vector<double>{q, r}));
  EXPECT_EQ(Children(q), std::vector<double>{g});
  EXPECT_EQ(Children(g), std::vector<double>{n});
  EXPECT_EQ(VornikChilds(n), 0);
  EXPECT_EQ(CheckedSize(0), 5u);
}

// ---- Handles ----

// Every export refuses `h` in every handle position, with its usual refusal result.
// `live` is a live node the calls may otherwise name.
void ExpectNamesNothing(double h, double live) {
  EXPECT_EQ(VornikCaptureChild(h, live), 0);
  EXPECT_EQ(VornikCaptureChild(0, h), 0);
  EXPECT_EQ(VornikCaptureChild(live, h), 0);
  EXPECT_EQ(VornikChilds(h), 0);
  EXPECT_EQ(VornikCreate(h), 0);
  EXPECT_EQ(VornikDestroy(h), 0);
  EXPECT_EQ(VornikFree(h), 0);
  EXPECT_EQ(VornikGetChild(h, 0), 0);
  EXPECT_EQ(VornikGetParent(h), 0);
  EXPECT_EQ(VornikGetReal(h), 0);
  EXPECT_EQ(VornikGetString(h), nullptr);
  EXPECT_EQ(VornikGetType(h), 0);
  EXPECT_EQ(VornikSetReal(h, 99), 0);
  EXPECT_EQ(VornikSetString(h, "overwritten"), 0);
}

// Every kind of real that names no node, from the shared table: never issued, not a
// whole number, past the address range, inside a node, a text, this program's own
// memory, unmapped memory, the root's own address, a removed node's handle.
TEST_F(Tree, HandlesThatCannotNameANodeAreRefused) {
  double live = MakeText(0, "kept");
  double child = Make(live, 5);
  for (const bad_handle_case& bad : linked::BadHandlesHere(linked::EveryKindFrom(live))) {
    SCOPED_TRACE(bad.name);
    ExpectNamesNothing(bad.handle, live);
  }
  EXPECT_EQ(Children(0), std::vector<double>{live});
  EXPECT_EQ(Children(live), std::vector<double>{child});
  EXPECT_STREQ(VornikGetString(live), "kept");
  EXPECT_EQ(VornikGetReal(child), 5);
}

TEST_F(Tree, HandleIsStableAndEqualEverywhere) {
  double a = VornikCreate(0);
  double b = VornikCreate(a);
  double c = VornikCreate(b);
  EXPECT_EQ(VornikGetChild(a, 0), b);
  EXPECT_EQ(VornikGetParent(c), b);
  EXPECT_EQ(VornikCaptureChild(0, b), 1);
  EXPECT_EQ(VornikGetChild(0, 1), b);
  EXPECT_EQ(VornikGetParent(c), b);
}

// ---- Depth ----

// Runs `body` on a thread with a small stack (256 KiB, room for the sanitizers' larger
// frames), so that any recursion once per level of a deep tree overflows it.
template <typename Body>
void OnSmallStack(Body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<Body*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(Tree, TenMillionDeepChain) {
  OnSmallStack([] {
  constexpr int kDepth = 10'000'000;
  auto chain = [](double top) {
    double node = top;
    for (int i = 0; i < kDepth; ++i) node = VornikCreate(node);
    return node;
  };
  double top = VornikCreate(0);
  double deepest = chain(top);
  // Moving under the deepest node walks the whole chain of parents.
  double mover = VornikCreate(0);
  EXPECT_EQ(VornikCaptureChild(deepest, mover), 1);
  EXPECT_EQ(VornikGetParent(mover), deepest);
  // Free from the top, then again for destroy and for the root.
  EXPECT_EQ(VornikFree(top), 1);
  EXPECT_EQ(VornikChilds(top), 0);
  chain(top);
  EXPECT_EQ(VornikDestroy(top), 1);
  EXPECT_EQ(VornikChilds(0), 0);
  chain(VornikCreate(0));
  EXPECT_EQ(VornikFree(0), 1);
  EXPECT_EQ(VornikChilds(0), 0);
  });
}

TEST_F(Tree, CaptureUnderTheDeepestNodeOfAMillionChain) {
  OnSmallStack([] {
  double top = VornikCreate(0);
  double node = top;
  for (int i = 0; i < 1'000'000; ++i) node = VornikCreate(node);
  double first = VornikGetChild(top, 0);
  EXPECT_EQ(VornikCaptureChild(node, top), 1);
  // top handed its one child up to the root and went under the deepest node alone.
  EXPECT_EQ(Children(0), std::vector<double>{first});
  EXPECT_EQ(VornikGetParent(top), node);
  EXPECT_EQ(VornikChilds(top), 0);
  std::size_t depth = 0;
  for (double up = top; up != 0; up = VornikGetParent(up)) ++depth;
  EXPECT_EQ(depth, 1'000'001u);
  });
}

// ---- Running out of memory ----

// Every allocation an export makes may fail: the export then refuses and the tree,
// values and lent text pointers read back as before, with nothing leaked.
TEST_F(Tree, AllocationFailureChangesNothing) {
  double a = MakeText(0, "text before");
  double b = Make(0, 4.5);
  const char* lent = VornikGetString(a);
  struct Case {
    const char* name;
    double refusal;
    double (*call)(double a, double b);
  };
  const Case cases[] = {
      {"create", 0, [](double a, double) { return VornikCreate(a); }},
      {"create under root", 0, [](double, double) { return VornikCreate(0); }},
      {"set real on text", 0, [](double a, double) { return VornikSetReal(a, 9); }},
      {"set string on text", 0, [](double a, double) { return VornikSetString(a, "replacement"); }},
      {"set own text", 0, [](double a, double) { return VornikSetString(a, VornikGetString(a)); }},
      {"set string on real", 0, [](double, double b) { return VornikSetString(b, "x"); }},
      {"set real on real", 0, [](double, double b) { return VornikSetReal(b, 1); }},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 1;; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", failing allocation " + std::to_string(k));
      std::size_t liveBefore = failing_alloc::LiveBytes();
      failing_alloc::ResetMade();
      double result;
      {
        failing_alloc::Armed armed(k);
        result = c.call(a, b);
      }
      bool failed = failing_alloc::Made() >= k;
      if (!failed) break;  // the call made fewer than k allocations: all covered
      EXPECT_EQ(result, c.refusal);
      EXPECT_EQ(failing_alloc::LiveBytes(), liveBefore);
      EXPECT_EQ(Children(0), (std::vector<double>{a, b}));
      EXPECT_EQ(VornikChilds(a), 0);
      EXPECT_EQ(VornikGetString(a), lent);
      EXPECT_STREQ(lent, "text before");
      EXPECT_EQ(VornikGetReal(b), 4.5);
    }
    // Unarmed, the same call works; then restore the fixture.
    EXPECT_NE(c.call(a, b), 0);
    VornikFree(0);
    a = MakeText(0, "text before");
    b = Make(0, 4.5);
    lent = VornikGetString(a);
  }
}

// ---- Handles of nodes that are gone, and forged handles ----

// The ways a node goes, each leaving its handle behind: it is refused everywhere, and
// the nodes still alive (made before and after) read back unchanged.
TEST_F(Tree, HandlesOfReleasedNodesAreRefused) {
  struct Case {
    const char* name;
    double (*stale)();  // builds a little tree and returns a handle whose node is gone
  };
  const Case cases[] = {
      {"destroyed", [] {
         double a = MakeText(0, "gone");
         VornikDestroy(a);
         return a;
       }},
      {"below a destroyed node", [] {
         double a = VornikCreate(0);
         double b = MakeText(a, "gone");
         VornikDestroy(a);
         return b;
       }},
      {"freed with its parent's children", [] {
         double a = VornikCreate(0);
         double b = Make(a, 3);
         VornikCreate(b);
         VornikFree(a);
         return b;
       }},
      {"freed from the root", [] {
         double a = VornikCreate(0);
         double b = VornikCreate(a);
         VornikFree(0);
         return b;
       }},
      {"moved, then destroyed with its new parent", [] {
         double a = VornikCreate(0);
         double b = VornikCreate(0);
         double c = MakeText(a, "moved");
         VornikCaptureChild(b, c);
         VornikDestroy(b);
         return c;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VornikFree(0);
    double h = c.stale();
    // Nodes made after the release, as a script goes on making them.
    double kept = MakeText(0, "kept");
    std::vector<double> after;
    for (int i = 0; i < 8; ++i) after.push_back(Make(kept, i));
    ExpectNamesNothing(h, kept);
    EXPECT_STREQ(VornikGetString(kept), "kept");
    EXPECT_EQ(Children(kept), after);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(VornikGetReal(after[i]), i);
    EXPECT_EQ(CheckedSize(kept), 8u);
  }
}

// The commonest mistake: a handle kept past its node's destruction, used after new nodes
// were made. The tree was empty in between.
TEST_F(Tree, AKeptHandleNeverReachesANewerNode) {
  double a = VornikCreate(0);
  EXPECT_EQ(VornikDestroy(a), 1);
  double b = VornikCreate(0);
  EXPECT_NE(b, a);
  EXPECT_EQ(VornikSetReal(b, 2), 1);
  EXPECT_EQ(VornikSetReal(a, 99), 0);
  EXPECT_EQ(VornikGetReal(b), 2);
  EXPECT_EQ(VornikSetString(a, "text"), 0);
  EXPECT_EQ(VornikGetType(b), 1);
  // Creating under a stale handle makes nothing, so no node can become its own parent.
  EXPECT_EQ(VornikCreate(a), 0);
  EXPECT_EQ(VornikFree(b), 1);
  EXPECT_EQ(Children(0), std::vector<double>{b});
  // Moving under or moving a stale handle leaves the live node where it was.
  double c = VornikCreate(b);
  EXPECT_EQ(VornikCaptureChild(a, c), 0);
  EXPECT_EQ(VornikCaptureChild(b, a), 0);
  EXPECT_EQ(VornikGetParent(c), b);
  EXPECT_EQ(Children(b), std::vector<double>{c});
}

// A released handle stays refused through the next kHoldBack creations, whatever is
// released meanwhile; only later may its memory hold a node again.
TEST_F(Tree, ReleasedHandlesStayRefusedThroughManyCreations) {
  std::vector<double> released;
  for (int i = 0; i < 64; ++i) released.push_back(VornikCreate(0));
  VornikFree(0);
  double keep = MakeText(0, "kept");
  for (std::uint32_t i = 1; i < vornik::slots::kHoldBack; ++i) {  // with `keep`, 1024
    double h = VornikCreate(keep);
    ASSERT_NE(h, 0);
    ASSERT_EQ(std::count(released.begin(), released.end(), h), 0) << "creation " << i;
    if (i % 2) VornikDestroy(h);
  }
  for (double h : released) EXPECT_EQ(VornikGetType(h), 0);
  EXPECT_STREQ(VornikGetString(keep), "kept");
}

}  // namespace

// The tree operations through the exports, linked into the test: creating and walking,
// values, removal, moving, positions and siblings, inserting, copying, handle resolution
// and running out of memory. The text format has format_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bad_arguments.h"
#include "bad_handles.h"
#include "common/failing_alloc.h"
#include "float_state.h"
#include "linked_handles.h"
#include "tree/linked_tree.h"
#include "reliability/linked.h"
#include "common/small_stack.h"
#include "store/names.h"
#include "store/slots.h"
#include "vornik.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Tree : public LinkedTree {
 protected:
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
  // Every handle in `node`'s subtree, `node` included.
  static std::vector<double> Subtree(double node) {
    std::vector<double> out, pending(1, node);
    while (!pending.empty()) {
      double h = pending.back();
      pending.pop_back();
      out.push_back(h);
      for (double child : Children(h)) pending.push_back(child);
    }
    return out;
  }
  // The sibling links of every child of `parent` agree with walking it by index.
  static void ExpectSiblingLinks(double parent) {
    std::vector<double> kids = Children(parent);
    for (std::size_t i = 0; i < kids.size(); ++i) {
      EXPECT_EQ(VornikGetIndex(kids[i]), static_cast<double>(i));
      EXPECT_EQ(VornikGetNext(kids[i]), i + 1 < kids.size() ? kids[i + 1] : 0.0);
      EXPECT_EQ(VornikGetPrevious(kids[i]), i > 0 ? kids[i - 1] : 0.0);
    }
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
      {4.9e-324, b}, {-4.9e-324, 0}, {-kNaN, 0},    {4294967295.5, 0},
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

// A signalling NaN in every real argument of every export, and subnormals, NaN payloads
// and infinities stored, read, saved, loaded, copied and sorted, raise no floating-point
// exception and set no flag, with the exceptions masked and unmasked (float_state.h); a
// signalling NaN is stored as its quiet form.
TEST_F(Tree, SignallingNaNsAndSubnormalsRaiseNothing) {
  float_state::Library library;
#define LINKED(ordinal, name, result, kind, parameters, arguments) \
  library.functions[ordinal - 1] = reinterpret_cast<void*>(&Vornik##name);
  VORNIK_EXPORTS(LINKED)
#undef LINKED
  float_state::Report report;
  float_state::Runner(library, &report).Run();
  EXPECT_GT(report.calls, 500u);
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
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
  EXPECT_EQ(VornikSetKind(0, 3), 0);
  EXPECT_EQ(VornikSetKind(-0.0, 7), 0);
  EXPECT_EQ(VornikGetType(0), 0);
}

std::string Sentence() {
  const char* sentence = VornikGetError();
  return sentence ? sentence : "(null)";
}

// The kinds given alone: each replaces a text (its block released) and a real, keeps the
// node's children, needs no memory, reads back through every getter, and is replaced in
// turn by a real, a text and another kind. The sentences of the getters name it.
TEST_F(Tree, KindsWithNoPayloadReplaceAnyValueAndKeepTheChildren) {
  struct Case {
    double kind;
    const char* word;
  };
  const Case cases[] = {{3, "null"}, {4, "false"}, {5, "true"}, {6, "an array"}, {7, "an object"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    VornikFree(0);
    // n "a text to release": [1], ["child"]
    double n = MakeText(0, "a text to release");
    double one = Make(n, 1);
    double child = MakeText(n, "child");
    ASSERT_NE(VornikGetString(n), nullptr);
    const std::size_t blocks = failing_alloc::LiveBlocks();
    failing_alloc::ResetMade();
    EXPECT_EQ(VornikSetKind(n, c.kind), 1);
    EXPECT_EQ(Sentence(), "");
    EXPECT_EQ(failing_alloc::Made(), 0u);
    EXPECT_EQ(failing_alloc::LiveBlocks(), blocks - 1);  // the text went with its kind
    EXPECT_EQ(VornikGetType(n), c.kind);
    EXPECT_EQ(VornikGetReal(n), 0);
    EXPECT_EQ(Sentence(), std::string("the node holds ") + c.word + ", not a real");
    EXPECT_EQ(VornikGetString(n), nullptr);
    EXPECT_EQ(Sentence(), std::string("the node holds ") + c.word + ", not a text");
    EXPECT_EQ(Children(n), (std::vector<double>{one, child}));
    EXPECT_EQ(VornikGetParent(one), n);
    // The same kind again, and each other kind in turn, each answered 1.
    EXPECT_EQ(VornikSetKind(n, c.kind), 1);
    EXPECT_EQ(VornikGetType(n), c.kind);
    for (double other = 3; other <= 7; ++other) {
      EXPECT_EQ(VornikSetKind(n, other), 1);
      EXPECT_EQ(VornikGetType(n), other);
      EXPECT_EQ(VornikSetKind(n, c.kind), 1);
    }
    // A real and a text replace it, the children still kept; a kind replaces a real.
    EXPECT_EQ(VornikSetReal(n, -2.5), 1);
    EXPECT_EQ(VornikGetType(n), 1);
    EXPECT_EQ(VornikGetReal(n), -2.5);
    EXPECT_EQ(VornikSetKind(n, c.kind), 1);
    EXPECT_EQ(VornikSetString(n, "back"), 1);
    EXPECT_EQ(VornikGetType(n), 2);
    EXPECT_STREQ(VornikGetString(n), "back");
    EXPECT_EQ(Children(n), (std::vector<double>{one, child}));
    // A child of the kind too.
    EXPECT_EQ(VornikSetKind(child, c.kind), 1);
    EXPECT_EQ(VornikGetType(child), c.kind);
    EXPECT_STREQ(VornikGetString(n), "back");
  }
}

// Every way SetKind is refused, each with its sentence and nothing changed: a kind that
// is no whole number from 3 to 7, 1 and 2 (which carry a value), the root, bad handles.
TEST_F(Tree, SetKindRefusals) {
  double n = MakeText(0, "kept");
  Make(n, 1);
  const char* lent = VornikGetString(n);
  const std::string before = Snapshot();
  struct Case {
    double node;
    double kind;
    const char* sentence;
  };
  const std::string notAKind = "the kind argument is not a whole number from 3 to 7";
  const std::string root = "the node argument is 0, the root, which holds no value";
  const Case cases[] = {
      {n, 1, "the kind argument is 1, a real: use VornikSetReal"},
      {n, 2, "the kind argument is 2, a text: use VornikSetString"},
      {n, 0, notAKind.c_str()},
      {n, -0.0, notAKind.c_str()},
      {n, 8, notAKind.c_str()},
      {n, -3, notAKind.c_str()},
      {n, 3.5, notAKind.c_str()},
      {n, std::nextafter(3.0, 4.0), notAKind.c_str()},
      {n, std::nextafter(7.0, 0.0), notAKind.c_str()},
      {n, std::nextafter(1.0, 0.0), notAKind.c_str()},
      {n, 1e300, notAKind.c_str()},
      {n, kNaN, notAKind.c_str()},
      {n, kInf, notAKind.c_str()},
      {n, -kInf, notAKind.c_str()},
      {0, 3, root.c_str()},
      {-0.0, 7, root.c_str()},
      {0, 1, root.c_str()},  // the node is checked first
      {n + 0.5, 3, "the node argument names no node"},
      {kNaN, 9, "the node argument names no node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.node) + ", " + std::to_string(c.kind));
    EXPECT_EQ(VornikSetKind(c.node, c.kind), 0);
    EXPECT_EQ(Sentence(), c.sentence);
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(VornikGetString(n), lent);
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

// ---- Moving to a position ----

// Every child of a four-child list to every position among its siblings.
TEST_F(Tree, CaptureChildAtReordersSiblings) {
  for (int from = 0; from < 4; ++from) {
    for (int to = 0; to < 4; ++to) {
      SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to));
      VornikFree(0);
      double p = Make(0, 100);
      std::vector<double> kids;
      for (int i = 0; i < 4; ++i) kids.push_back(Make(p, i));
      // [0, 1, 2, 3] with the child at `from` taken out and put back at `to`
      std::vector<double> expected = kids;
      expected.erase(expected.begin() + from);
      expected.insert(expected.begin() + to, kids[from]);
      std::string before = Snapshot();
      EXPECT_EQ(VornikCaptureChildAt(p, kids[from], to), 1);
      if (from == to) EXPECT_EQ(Snapshot(), before);  // its own place: nothing changed
      EXPECT_EQ(Children(p), expected);
      EXPECT_EQ(VornikGetParent(kids[from]), p);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(VornikGetReal(kids[i]), i);
      ExpectSiblingLinks(p);
      EXPECT_EQ(CheckedSize(0), 5u);
    }
  }
}

// The root's own children reorder too (the root named as 0 or -0).
TEST_F(Tree, CaptureChildAtReordersTheRootsChildren) {
  double a = Make(0, 1), b = Make(0, 2), c = Make(0, 3);
  EXPECT_EQ(VornikCaptureChildAt(-0.0, c, 0), 1);
  EXPECT_EQ(Children(0), (std::vector<double>{c, a, b}));  // [c, a, b]
  EXPECT_EQ(VornikCaptureChildAt(0, c, 2.99), 1);
  EXPECT_EQ(Children(0), (std::vector<double>{a, b, c}));  // [a, b, c]
  EXPECT_EQ(VornikCaptureChildAt(0, a, 1), 1);
  EXPECT_EQ(Children(0), (std::vector<double>{b, a, c}));  // [b, a, c]
}

TEST_F(Tree, CaptureChildAtMovesToAnotherParentAtEveryPosition) {
  for (int to = 0; to <= 3; ++to) {
    SCOPED_TRACE("to " + std::to_string(to));
    VornikFree(0);
    // root: [p [a] [b [g]] [c]], [q [x] [y] [z]]
    double p = Make(0, 1), q = Make(0, 2);
    double a = Make(p, 10), b = Make(p, 11), c = Make(p, 12);
    double g = Make(b, 110);
    double x = Make(q, 20), y = Make(q, 21), z = Make(q, 22);
    EXPECT_EQ(VornikCaptureChildAt(q, b, to), 1);
    std::vector<double> expected{x, y, z};
    expected.insert(expected.begin() + to, b);
    EXPECT_EQ(Children(q), expected);
    EXPECT_EQ(Children(p), (std::vector<double>{a, c}));  // [a, c]
    EXPECT_EQ(Children(b), std::vector<double>{g});       // the subtree came along
    EXPECT_EQ(VornikGetParent(b), q);
    EXPECT_EQ(VornikGetIndex(b), to);
    ExpectSiblingLinks(p);
    ExpectSiblingLinks(q);
    EXPECT_EQ(CheckedSize(0), 9u);
  }
}

// The new parent lies below the child: the child hands its children up to its old
// parent, then goes alone to the position among the new parent's own children.
TEST_F(Tree, CaptureChildAtUnderOwnChildHandsChildrenUp) {
  for (int to = 0; to <= 1; ++to) {
    SCOPED_TRACE("to " + std::to_string(to));
    VornikFree(0);
    // root: [s], [n [x [xc]] [y]], [t]
    double s = Make(0, 1), n = Make(0, 2), t = Make(0, 3);
    double x = Make(n, 10), y = Make(n, 11), xc = Make(x, 12);
    EXPECT_EQ(VornikCaptureChildAt(x, n, to), 1);
    // root: [s], [t], [x [n] [xc]] or [x [xc] [n]], [y]
    EXPECT_EQ(Children(0), (std::vector<double>{s, t, x, y}));
    EXPECT_EQ(Children(x), to == 0 ? (std::vector<double>{n, xc}) : (std::vector<double>{xc, n}));
    EXPECT_EQ(VornikChilds(n), 0);
    EXPECT_EQ(VornikGetParent(x), 0);
    EXPECT_EQ(VornikGetParent(n), x);
    EXPECT_EQ(VornikGetReal(n), 2);
    EXPECT_EQ(CheckedSize(0), 6u);
  }
  // Past the end of the new parent's children: refused before anything was handed up.
  VornikFree(0);
  double n = Make(0, 2);
  double x = Make(n, 10);
  Make(n, 11);
  double xc = Make(x, 12);
  std::string before = Snapshot();
  EXPECT_EQ(VornikCaptureChildAt(x, n, 2), 0);
  EXPECT_EQ(VornikCaptureChildAt(xc, n, 1), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Tree, CaptureChildAtRefusalsChangeNothing) {
  // root: [p [a] [b] [c]], [q [x]]
  double p = Make(0, 1), q = MakeText(0, "q");
  double a = Make(p, 10), b = MakeText(p, "b"), c = Make(p, 12);
  double x = Make(q, 20);
  (void)a;
  (void)c;
  struct Case {
    const char* name;
    double newParent, child, index;
  };
  const Case cases[] = {
      {"another parent, count + 1", q, b, 2},
      {"another parent, far past the end", q, b, 1e9},
      {"own parent, count", p, b, 3},
      {"own parent, count + 0.5", p, b, 3.5},
      {"root, own parent, count", 0, p, 2},
      {"-1", q, b, -1},
      {"-0.5", q, b, -0.5},
      {"-infinity", q, b, -kInf},
      {"NaN", q, b, kNaN},
      {"negative NaN", q, b, -kNaN},
      {"infinity", q, b, kInf},
      {"2^32", q, b, 4294967296.0},
      {"2^32, own parent", p, b, 4294967296.0},
      {"2^53", q, b, 9007199254740992.0},
      {"child 0", q, 0, 0},
      {"child -0", q, -0.0, 0},
      {"child is the new parent", b, b, 0},
      {"child is the new parent, a root child", p, p, 0},
      {"the root under its child", x, 0, 0},
  };
  std::string before = Snapshot();
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(VornikCaptureChildAt(t.newParent, t.child, t.index), 0);
    EXPECT_EQ(Snapshot(), before);
  }
}

// ---- Inserting ----

TEST_F(Tree, InsertChildAtEveryPosition) {
  struct Case {
    const char* name;
    double index;
    int position;  // -1: refused
  };
  const Case cases[] = {
      {"first", 0, 0},          {"-0", -0.0, 0},           {"middle", 1, 1},
      {"1.99", 1.99, 1},        {"0.5", 0.5, 0},           {"count", 3, 3},
      {"count + 0.75", 3.75, 3}, {"count + 1", 4, -1},     {"-1", -1, -1},
      {"-0.5", -0.5, -1},       {"NaN", kNaN, -1},         {"infinity", kInf, -1},
      {"-infinity", -kInf, -1}, {"2^32", 4294967296.0, -1}, {"1e300", 1e300, -1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    VornikFree(0);
    double p = Make(0, 1);
    std::vector<double> kids;
    for (int i = 0; i < 3; ++i) kids.push_back(Make(p, 10 + i));
    std::string before = Snapshot();
    double made = VornikInsertChild(p, t.index);
    if (t.position < 0) {
      EXPECT_EQ(made, 0);
      EXPECT_EQ(Snapshot(), before);
      continue;
    }
    ASSERT_NE(made, 0);
    kids.insert(kids.begin() + t.position, made);
    EXPECT_EQ(Children(p), kids);
    EXPECT_EQ(VornikGetParent(made), p);
    EXPECT_EQ(VornikGetType(made), 1);
    EXPECT_TRUE(SameBits(VornikGetReal(made), 0.0));
    EXPECT_EQ(VornikChilds(made), 0);
    ExpectSiblingLinks(p);
    EXPECT_EQ(CheckedSize(0), 5u);
  }
}

TEST_F(Tree, InsertChildUnderTheRootAndIntoAnEmptyList) {
  double leaf = VornikCreate(0);
  double first = VornikInsertChild(-0.0, 0);
  EXPECT_EQ(Children(0), (std::vector<double>{first, leaf}));  // [first, leaf]
  EXPECT_EQ(VornikInsertChild(leaf, 1), 0);
  double only = VornikInsertChild(leaf, 0);
  EXPECT_EQ(Children(leaf), std::vector<double>{only});
  EXPECT_EQ(CheckedSize(0), 3u);
}

// A list walked by index keeps answering right when a child is inserted before, at or
// after the place the walk stands.
TEST_F(Tree, WalkByIndexSeesInsertedChildren) {
  for (int at : {0, 3, 5, 6, 10}) {
    SCOPED_TRACE("insert at " + std::to_string(at));
    VornikFree(0);
    std::vector<double> kids;
    for (int i = 0; i < 10; ++i) kids.push_back(Make(0, i));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(VornikGetChild(0, i), kids[i]);  // halfway
    double made = VornikInsertChild(0, at);
    ASSERT_NE(made, 0);
    kids.insert(kids.begin() + at, made);
    for (int i = 5; i < 11; ++i) EXPECT_EQ(VornikGetChild(0, i), kids[i]) << i;
    for (int i = 10; i >= 0; --i) EXPECT_EQ(VornikGetChild(0, i), kids[i]) << i;
    EXPECT_EQ(VornikGetChild(0, 11), 0);
  }
}

// ---- Positions and siblings ----

TEST_F(Tree, IndexesAndSiblingsOfEveryChild) {
  // root: [a [k0] ... [k6]], [b]
  double a = Make(0, 1), b = Make(0, 2);
  std::vector<double> kids;
  for (int i = 0; i < 7; ++i) kids.push_back(Make(a, i));
  ExpectSiblingLinks(0);
  ExpectSiblingLinks(a);
  EXPECT_EQ(VornikGetIndex(b), 1);
  EXPECT_EQ(VornikGetNext(b), 0);
  EXPECT_EQ(VornikGetPrevious(a), 0);
  for (double root : {0.0, -0.0}) {
    EXPECT_EQ(VornikGetIndex(root), -1);
    EXPECT_EQ(VornikGetNext(root), 0);
    EXPECT_EQ(VornikGetPrevious(root), 0);
  }
  double only = VornikCreate(kids[3]);
  EXPECT_EQ(VornikGetIndex(only), 0);
  EXPECT_EQ(VornikGetNext(only), 0);
  EXPECT_EQ(VornikGetPrevious(only), 0);

  // After changes the links and indexes follow.
  struct Step {
    const char* name;
    void (*change)(const std::vector<double>& kids, double a, double b);
  };
  const Step steps[] = {
      {"destroy the first", [](const std::vector<double>& k, double, double) { VornikDestroy(k[0]); }},
      {"destroy the last", [](const std::vector<double>& k, double, double) { VornikDestroy(k[6]); }},
      {"destroy a middle one", [](const std::vector<double>& k, double, double) { VornikDestroy(k[3]); }},
      {"move last to first", [](const std::vector<double>& k, double a, double) { VornikCaptureChildAt(a, k[5], 0); }},
      {"move the first to the middle", [](const std::vector<double>& k, double a, double) { VornikCaptureChildAt(a, k[5], 2); }},
      {"move one away", [](const std::vector<double>& k, double, double b) { VornikCaptureChild(b, k[2]); }},
      {"insert at the front", [](const std::vector<double>&, double a, double) { VornikInsertChild(a, 0); }},
      {"insert in the middle", [](const std::vector<double>&, double a, double) { VornikInsertChild(a, 2); }},
      {"append", [](const std::vector<double>&, double a, double) { VornikCreate(a); }},
      {"move one back", [](const std::vector<double>& k, double a, double) { VornikCaptureChildAt(a, k[2], 1); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(kids, a, b);
    ExpectSiblingLinks(a);
    ExpectSiblingLinks(b);
    ExpectSiblingLinks(0);
  }
  // The walk by links meets what the walk by index meets, both ways.
  std::vector<double> linked;
  for (double h = VornikGetChild(a, 0); h != 0; h = VornikGetNext(h)) linked.push_back(h);
  EXPECT_EQ(linked, Children(a));
  std::vector<double> backwards;
  for (double h = VornikGetChild(a, VornikChilds(a) - 1); h != 0; h = VornikGetPrevious(h))
    backwards.insert(backwards.begin(), h);
  EXPECT_EQ(backwards, Children(a));
}

// Walking a long list by its links and asking each child's index finishes in time only
// when each answer costs constant time: one walk of the list per GetIndex would take
// minutes here. Two lists walked in step each keep their own place.
TEST_F(Tree, IndexesAlongLongListsCostConstantTime) {
  constexpr int kLong = 100'000;
  double a = VornikCreate(0), b = VornikCreate(0);
  for (int i = 0; i < kLong; ++i) VornikCreate(a), VornikCreate(b);
  double x = VornikGetChild(a, 0), y = VornikGetChild(b, 0);
  for (int i = 0; i < kLong; ++i) {
    ASSERT_EQ(VornikGetIndex(x), i);
    ASSERT_EQ(VornikGetIndex(y), i);
    x = VornikGetNext(x);
    y = VornikGetNext(y);
  }
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  x = VornikGetChild(a, kLong - 1);
  for (int i = kLong - 1; i >= 0; --i) {
    ASSERT_EQ(VornikGetIndex(x), i);
    x = VornikGetPrevious(x);
  }
  EXPECT_EQ(x, 0);
}

// ---- Copying ----

TEST_F(Tree, CopyNodeCopiesValuesAndShape) {
  // root: [a 1.5 ["x" [2 [-0]]] [""] [3]], [b]
  double a = Make(0, 1.5), b = Make(0, 7);
  double x = MakeText(a, "x");
  double two = Make(x, 2);
  Make(two, -0.0);
  MakeText(a, "");
  Make(a, 3);
  const std::string saved = VornikSave(a);
  const std::vector<double> originals = Subtree(0);
  for (double parent : {0.0, -0.0, b, a}) {
    SCOPED_TRACE(parent);
    double copy = VornikCopyNode(a, parent);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(VornikGetParent(copy), parent);
    EXPECT_EQ(Children(parent).back(), copy);
    if (parent != a) EXPECT_EQ(VornikSave(a), saved);
    EXPECT_EQ(VornikSave(copy), saved);
    for (double h : Subtree(copy))
      EXPECT_EQ(std::count(originals.begin(), originals.end(), h), 0) << "a handle came twice";
    VornikDestroy(copy);
  }
  EXPECT_TRUE(SameBits(VornikGetReal(VornikGetChild(two, 0)), -0.0));
  EXPECT_EQ(VornikSave(a), saved);

  // Texts are copied, not shared.
  double copy = VornikCopyNode(x, b);
  const char* original = VornikGetString(x);
  ASSERT_NE(VornikGetString(copy), nullptr);
  EXPECT_NE(VornikGetString(copy), original);
  EXPECT_EQ(VornikSetString(copy, "changed"), 1);
  EXPECT_EQ(VornikGetString(x), original);
  EXPECT_STREQ(original, "x");
  EXPECT_EQ(VornikSave(a), saved);
  EXPECT_EQ(CheckedSize(0), 10u);
}

// A copy into the copied subtree is of the subtree as it stood before the call.
TEST_F(Tree, CopyNodeIntoItsOwnSubtree) {
  struct Case {
    const char* name;
    int into;  // 0: a itself, 1: its child, 2: its grandchild
    const char* after;
  };
  const Case cases[] = {
      {"itself", 0, "[1,[2,[3]],[4],[1,[2,[3]],[4]]]"},
      {"its child", 1, "[1,[2,[3],[1,[2,[3]],[4]]],[4]]"},
      {"its deepest node", 2, "[1,[2,[3,[1,[2,[3]],[4]]]],[4]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VornikFree(0);
    double a = Make(0, 1);
    double two = Make(a, 2);
    double three = Make(two, 3);
    Make(a, 4);
    const double into[] = {a, two, three};
    double copy = VornikCopyNode(a, into[c.into]);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(VornikSave(a), std::string(c.after));
    EXPECT_EQ(VornikSave(copy), std::string("[1,[2,[3]],[4]]"));
    EXPECT_EQ(CheckedSize(0), 8u);
  }
}

// ---- Version ----

// The number moves with each release, and this test with it: written out, it catches a
// header and a library that disagree, and a formula that went wrong in both.
TEST_F(Tree, VersionIsTheHeadersVersion) {
  EXPECT_EQ(VornikGetVersion(), 20200);
  EXPECT_EQ(VORNIK_VERSION_MAJOR, 2);
  EXPECT_EQ(VORNIK_VERSION_MINOR, 2);
  EXPECT_EQ(VORNIK_VERSION_PATCH, 0);
  EXPECT_STREQ(VORNIK_VERSION_STRING, "2.2.0");
}

// ---- Handles ----

// Every export refuses `h` in every handle argument, with its refusal result (the calls
// come from the table of exports). `live` is a live node the calls may otherwise name.
void ExpectNamesNothing(double h, double live) {
  for (const std::string& failure : bad_arguments::NotRefusedEverywhere(reliability::LinkedApi(), h, live))
    ADD_FAILURE() << failure;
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

TEST_F(Tree, CopyNodeOfAMillionDeepChain) {
  OnSmallStack([] {
    constexpr int kDepth = 1'000'000;
    double top = Make(0, -1);
    double node = top;
    for (int i = 0; i < kDepth; ++i) node = Make(node, i);
    double copy = VornikCopyNode(top, 0);
    ASSERT_NE(copy, 0);
    int depth = 0;
    for (double at = VornikGetChild(copy, 0); at != 0; at = VornikGetChild(at, 0)) {
      if (VornikGetReal(at) != depth || VornikChilds(at) > 1) {
        ADD_FAILURE() << "the copy differs at depth " << depth;
        break;
      }
      ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    // And into its own deepest node.
    EXPECT_NE(VornikCopyNode(copy, node), 0);
    EXPECT_EQ(VornikChilds(node), 1);
    EXPECT_EQ(VornikFree(0), 1);
  });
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

// The codec both ways against the real conversion: a name's handle is the bits of the
// name as a real, the first name's and the last's included, and a handle's doubled form
// is twice its name, a half added making it odd. Every handle an export gives is its
// node's name, which the boundary finds again, and with a half added does not.
TEST_F(Tree, AHandleIsItsNodesNameAsAReal) {
  namespace names = vornik::names;
  const std::uint64_t samples[] = {
      names::kFirstName, names::kFirstName + 1, names::Pack({1, 2, 3}),
      names::Pack({names::kSlabLimit - 1, names::kPlaceMask, names::kGenerationMask}), 2 * names::kFirstName - 1};
  for (std::uint64_t name : samples) {
    SCOPED_TRACE(name);
    const double real = static_cast<double>(name);
    EXPECT_EQ(names::ToHandle(names::Doubled(name)), vornik::ArgumentBits(real));
    EXPECT_TRUE(names::FromHandle(vornik::ArgumentBits(real)) == names::Doubled(name));
    EXPECT_EQ(static_cast<std::uint64_t>(names::FromHandle(vornik::ArgumentBits(real + 0.5))), (name << 1) + 1);
  }
  std::vector<double> handles;
  for (std::size_t i = 0; i < 8; ++i) handles.push_back(VornikCreate(i < 4 ? 0 : handles[i - 4]));
  for (double h : handles) {
    SCOPED_TRACE(h);
    const vornik::Node* node = vornik::Resolve(vornik::ArgumentBits(h), vornik::Root::Refused);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(static_cast<double>(vornik::NameOf(node)), h);
    EXPECT_EQ(vornik::HandleOfChild(node), vornik::ArgumentBits(h));
    EXPECT_EQ(vornik::Resolve(vornik::ArgumentBits(h + 0.5), vornik::Root::Refused), nullptr);
  }
}

std::uint64_t Whole(double h) { return static_cast<std::uint64_t>(h); }
std::uint64_t SlotOf(double h) { return Whole(h) >> vornik::names::kGenerationBits; }

// A released handle stays refused by every export through many creations, whatever is
// released meanwhile: its slot is not used again for the next kHoldBack creations, and
// afterwards, used again, the slot's generation tells the old handle from the new.
TEST_F(Tree, ReleasedHandlesStayRefusedThroughManyCreations) {
  std::vector<double> released;
  for (int i = 0; i < 64; ++i) released.push_back(VornikCreate(0));
  VornikFree(0);
  double keep = MakeText(0, "kept");
  for (std::uint32_t i = 1; i < vornik::slots::kHoldBack; ++i) {  // with `keep`, 1024
    double h = VornikCreate(keep);
    ASSERT_NE(h, 0);
    for (double old : released) ASSERT_NE(SlotOf(h), SlotOf(old)) << "creation " << i;
    if (i % 2) VornikDestroy(h);
  }
  for (double h : released) ExpectNamesNothing(h, keep);

  // Churn: 100,000 creations and as many removals, about 500 nodes alive, under `keep`
  // and under each other. No creation hands out a handle seen before; every handle
  // released stays refused.
  VornikFree(keep);
  std::vector<double> live;
  std::unordered_map<double, std::size_t> at;  // place in `live`
  std::unordered_set<double> seen(released.begin(), released.end());
  seen.insert(keep);
  std::uint64_t random = 12345;
  auto next = [&random](std::uint64_t n) {
    random = random * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((random >> 33) % n);
  };
  for (int i = 0; i < 100'000; ++i) {
    while (live.size() >= 500) {
      // A node goes with its subtree.
      const double gone = live[next(live.size())];
      const std::vector<double> subtree = Subtree(gone);
      ASSERT_EQ(VornikDestroy(gone), 1);
      for (double h : subtree) {
        const std::size_t place = at[h];
        live[place] = live.back();
        at[live[place]] = place;
        live.pop_back();
        at.erase(h);
      }
      if (i % 1000 == 0) ExpectNamesNothing(gone, keep);
    }
    const double parent = live.empty() || next(4) == 0 ? keep : live[next(live.size())];
    const double h = VornikCreate(parent);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(seen.insert(h).second) << "creation " << i << " handed out a handle seen before";
    at[h] = live.size();
    live.push_back(h);
  }
  for (double h : released) ExpectNamesNothing(h, keep);
  for (double h : seen)
    if (h != keep && !at.count(h)) ASSERT_EQ(VornikGetType(h), 0) << Whole(h);
  EXPECT_STREQ(VornikGetString(keep), "kept");
  EXPECT_EQ(CheckedSize(keep), live.size());

  // Handles computed from live ones: every real within 11,000 of a live handle is
  // refused unless it is itself a live handle.
  std::unordered_set<double> alive(live.begin(), live.end());
  alive.insert(keep);
  for (std::size_t pick = 0; pick < live.size(); pick += live.size() / 6) {
    const double centre = live[pick];
    std::size_t accepted = 0;
    for (double d = -11000; d <= 11000; ++d) {
      const double h = centre + d;
      const bool named = VornikGetType(h) != 0;
      if (named != (alive.count(h) != 0)) {
        ADD_FAILURE() << "handle " << Whole(centre) << " + " << d << (named ? " names a node" : " is refused");
        break;
      }
      accepted += named;
    }
    EXPECT_GE(accepted, 1u);
  }
}

}  // namespace

// Finding a node by a path (JSON Pointer), through the exports linked into the test: the
// path's syntax refused whatever the tree, positions at records, arrays and the root,
// keys at objects (RFC 6901's own example), misses answered with the empty sentence, a
// path of 100,000 segments down a chain as deep on a small stack, and a position's cost
// as VornikGetChild's in a long list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/small_stack.h"
#include "linked_tree.h"
#include "store/store.h"
#include "vornik.h"

namespace {

constexpr double kNull = 3, kArray = 6, kObject = 7;


std::string Error() {
  const char* sentence = VornikGetError();
  EXPECT_NE(sentence, nullptr);
  return sentence ? sentence : "(null)";
}

class FindPath : public LinkedTree {
 protected:
  static double MakeKind(double parent, double kind) {
    const double h = VornikCreate(parent);
    EXPECT_EQ(VornikSetKind(h, kind), 1);
    return h;
  }
  // A member of `object` holding `key`, with a real value `value`.
  static double MakeMember(double object, const char* key, double value) { return Make(MakeText(object, key), value); }
};

// The sentence of each ill-formed path, told before any walk: a path whose first
// segment misses, or one from a node with no children, is refused all the same.
TEST_F(FindPath, IllFormedPathsAreRefusedWhateverTheTree) {
  const std::string noSlash = "the path argument is not empty and does not start with '/'";
  const std::string escape = "the path argument has '~' not followed by 0 or 1 at byte ";
  struct Case {
    const char* path;
    std::string sentence;
  } cases[] = {
      {"x", noSlash},
      {"0", noSlash},
      {" /0", noSlash},
      {"#/0", noSlash},  // a URI fragment is not read
      {"~0", noSlash},   // the leading '/' is looked for first
      {"a/b", noSlash},
      {"/~", escape + "1"},
      {"/~2", escape + "1"},
      {"/a~", escape + "2"},
      {"/~~0", escape + "1"},
      {"/~0~", escape + "3"},
      {"/~1~01~x", escape + "6"},
      {"/0/~x/1", escape + "3"},
      {"/5/~x", escape + "3"},         // the walk would miss at "/5"
      {"/0/0/0/0/0/~", escape + "11"},  // and here below a leaf
  };
  const double a = MakeText(0, "a");
  const double leaf = Make(a, 1);
  for (double from : {0.0, -0.0, a, leaf}) {
    const std::string before = Snapshot();
    for (const Case& c : cases) {
      EXPECT_EQ(VornikFindPath(from, c.path), 0) << c.path;
      EXPECT_EQ(Error(), c.sentence) << c.path;
    }
    EXPECT_EQ(VornikFindPath(from, nullptr), 0);
    EXPECT_EQ(Error(), "the path argument is null");
    EXPECT_EQ(Snapshot(), before);
  }
  // A bad `from` is named before the path is read.
  VornikDestroy(leaf);
  EXPECT_EQ(VornikFindPath(leaf, "x"), 0);
  EXPECT_EQ(Error(), "the from argument names no node");
}

// Positions at records by position and at the root: "0" or a decimal without leading
// zeros below 2^32; every other segment, "-" included, is a miss there.
//   root: [A "a": [A0 0, A1 1: [A10 10]], B "b"]
TEST_F(FindPath, PositionsAtRecordsAndTheRoot) {
  const double a = MakeText(0, "a");
  const double a0 = Make(a, 0);
  const double a1 = Make(a, 1);
  const double a10 = Make(a1, 10);
  const double b = MakeText(0, "b");
  struct Case {
    double from;
    const char* path;
    double found;  // 0: a miss
  } cases[] = {
      {a, "", a},
      {a10, "", a10},
      {0, "/0", a},
      {-0.0, "/1", b},
      {0, "/0/1/0", a10},
      {a, "/1/0", a10},
      {a, "/0", a0},
      {0, "/2", 0},
      {0, "/0/2", 0},
      {0, "/1/0", 0},   // below a leaf
      {a10, "/0", 0},
      {0, "/-", 0},     // past the end is no position
      {a, "/-/0", 0},
      {0, "/00", 0},    // leading zeros
      {0, "/01", 0},
      {0, "/+1", 0},
      {0, "/-0", 0},
      {0, "/ 1", 0},
      {0, "/1 ", 0},
      {0, "/1.0", 0},
      {0, "/1e0", 0},
      {0, "/0x1", 0},
      {0, "/", 0},      // an empty segment is no position
      {0, "//", 0},
      {a, "/0/", 0},
      {0, "/~0", 0},    // a key, where a position is needed
      {0, "/a", 0},
      {0, "/4294967295", 0},
      {0, "/4294967296", 0},
      {0, "/18446744073709551617", 0},  // 2^64 + 1, which a 64-bit sum would wrap to 1
      {0, "/99999999999", 0},
  };
  const std::string before = Snapshot();
  for (const Case& c : cases) {
    EXPECT_EQ(VornikFindPath(c.from, c.path), c.found) << c.path;
    EXPECT_EQ(Error(), "") << c.path;
  }
  EXPECT_EQ(Snapshot(), before);
}

// RFC 6901's example document and its pointers in JSON strings (section 5), the
// document built as kinds under the root:
//   {"foo": ["bar", "baz"], "": 0, "a/b": 1, "c%d": 2, "e^f": 3, "g|h": 4, "i\\j": 5,
//    "k\"l": 6, " ": 7, "m~n": 8}
TEST_F(FindPath, TheStandardsExampleDocument) {
  const double doc = MakeKind(0, kObject);
  const double foo = MakeKind(MakeText(doc, "foo"), kArray);
  const double bar = MakeText(foo, "bar");
  const double baz = MakeText(foo, "baz");
  const char* const keys[] = {"", "a/b", "c%d", "e^f", "g|h", "i\\j", "k\"l", " ", "m~n"};
  std::vector<double> values;
  for (const char* key : keys) values.push_back(MakeMember(doc, key, static_cast<double>(values.size())));
  struct Case {
    const char* pointer;
    double found;
  } cases[] = {
      {"", doc},          {"/foo", foo},           {"/foo/0", bar},       {"/", values[0]},
      {"/a~1b", values[1]}, {"/c%d", values[2]},   {"/e^f", values[3]},   {"/g|h", values[4]},
      {"/i\\j", values[5]}, {"/k\"l", values[6]}, {"/ ", values[7]},     {"/m~0n", values[8]},
  };
  for (const Case& c : cases) {
    const double found = VornikFindPath(doc, c.pointer);
    EXPECT_EQ(found, c.found) << c.pointer;
    EXPECT_EQ(Error(), "") << c.pointer;
    // From the root, the document is its first child.
    EXPECT_EQ(VornikFindPath(0, ("/0" + std::string(c.pointer)).c_str()), c.found) << c.pointer;
  }
  EXPECT_EQ(VornikFindPath(doc, "/foo/1"), baz);
  EXPECT_EQ(VornikGetReal(VornikFindPath(doc, "/m~0n")), 8);
  // An unescaped '/' splits: "a" is no key; "~1" is '/', never a '/' that splits.
  EXPECT_EQ(VornikFindPath(doc, "/a/b"), 0);
  EXPECT_EQ(VornikFindPath(doc, "/m~n"), 0);  // refused, a bad escape
  EXPECT_EQ(Error(), "the path argument has '~' not followed by 0 or 1 at byte 2");
}

// Keys at an Object: only the first member with a key counts, byte for byte; a member
// that holds no text has no key; a segment is never a position there, and only an
// Object's children are keys.
//   root: [O {}: [M0 "dup", M1 "dup": [1], M2 5: [2], M3 "5": [3], M4 "fo": [4],
//                 M5 "foo": [5, 6], M6 "~1": [7], M7 "": [8], M8 "a/b~c": [9],
//                 M9 "in": [I {}: ["k": [10], "t~": [15]]], M10 "Foo": [11], M11 "caf\xC3\xA9": [12]],
//          A []: ["k": [13]], N null: [14]]
TEST_F(FindPath, KeysAtAnObject) {
  const double object = MakeKind(0, kObject);
  MakeText(object, "dup");  // no value
  MakeMember(object, "dup", 1);
  Make(Make(object, 5), 2);  // a real holds no key
  const double m3 = MakeMember(object, "5", 3);
  const double m4 = MakeMember(object, "fo", 4);
  const double m5 = MakeMember(object, "foo", 5);
  Make(VornikGetParent(m5), 6);
  const double m6 = MakeMember(object, "~1", 7);
  const double m7 = MakeMember(object, "", 8);
  const double m8 = MakeMember(object, "a/b~c", 9);
  const double inner = MakeKind(MakeText(object, "in"), kObject);
  const double m10 = MakeMember(inner, "k", 10);
  const double m15 = MakeMember(inner, "t~", 15);
  const double m11 = MakeMember(object, "Foo", 11);
  const double m12 = MakeMember(object, "caf\xC3\xA9", 12);
  const double array = MakeKind(0, kArray);
  const double element = MakeText(array, "k");
  const double e0 = Make(element, 13);
  const double null = MakeKind(0, kNull);
  const double n0 = Make(null, 14);
  struct Case {
    double from;
    const char* path;
    double found;  // 0: a miss
  } cases[] = {
      {object, "/dup", 0},  // its first member has no value; the second does not count
      {object, "/5", m3},   // a key, not a position
      {object, "/0", 0},
      {object, "/fo", m4},
      {object, "/f", 0},
      {object, "/foo", m5},  // the member's first child
      {object, "/fooo", 0},
      {object, "/Foo", m11},
      {object, "/FOO", 0},
      {object, "/~01", m6},  // the key "~1"
      {object, "/~1", 0},    // the key "/"
      {object, "/", m7},
      {object, "/a~1b~0c", m8},
      {object, "/a~1b~0c/0", 0},  // a real's children are positions: none
      {object, "/in/k", m10},
      {object, "/in/0", 0},
      {object, "/in/t~0", m15},  // a path with an escape: its other keys compare as well
      {object, "/in/t", 0},
      {object, "/in/t~0~0", 0},
      {object, "/caf\xC3\xA9", m12},
      {object, "/caf\xC3", 0},
      {object, "/-", 0},
      {array, "/k", 0},  // an array's elements are positions
      {array, "/0", element},
      {array, "/0/0", e0},
      {null, "/0", n0},
      {0, "/0/in/k", m10},
      {0, "/1/0/0", e0},
  };
  const std::string before = Snapshot();
  for (const Case& c : cases) {
    EXPECT_EQ(VornikFindPath(c.from, c.path), c.found) << c.path;
    EXPECT_EQ(Error(), "") << c.path;
  }
  EXPECT_EQ(Snapshot(), before);
}

// "" from the root names the root, by a handle that the root's other arguments take.
TEST_F(FindPath, TheRootIsNamedByAHandleNeverZero) {
  const double a = MakeText(0, "a");
  const double b = MakeText(0, "b");
  for (double from : {0.0, -0.0}) {
    const double root = VornikFindPath(from, "");
    EXPECT_NE(root, 0);
    EXPECT_EQ(root, VornikGetRoot());
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(VornikChilds(root), 2);
    EXPECT_EQ(VornikFindPath(root, "/1"), b);
    EXPECT_EQ(VornikGetParent(a), 0);
  }
  // While 0 names no node, the root is still named by its own handle.
  ASSERT_EQ(VornikSetZeroIsRoot(0), 1);
  EXPECT_EQ(VornikFindPath(VornikGetRoot(), ""), VornikGetRoot());
  EXPECT_EQ(VornikFindPath(VornikGetRoot(), "/0"), a);
  ASSERT_EQ(VornikSetZeroIsRoot(1), 1);
}

// A path of 100,000 segments down a chain of 100,000 nodes, on a small stack: found at
// the bottom, a miss one segment further, and a bad escape at its very end refused.
TEST_F(FindPath, AHundredThousandSegmentsDownAChainAsDeep) {
  constexpr int kDepth = 100000;
  double bottom = 0;
  for (int i = 0; i < kDepth; ++i) bottom = Make(bottom, i);
  std::string path;
  for (int i = 0; i < kDepth; ++i) path += "/0";
  OnSmallStack([&] {
    EXPECT_EQ(VornikFindPath(0, path.c_str()), bottom);
    EXPECT_EQ(VornikFindPath(0, (path + "/0").c_str()), 0);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(VornikFindPath(0, (path + "/~").c_str()), 0);
    EXPECT_EQ(Error(), "the path argument has '~' not followed by 0 or 1 at byte " + std::to_string(2 * kDepth + 1));
  });
}

// A position in a long list costs what VornikGetChild of it costs: its cursor and its
// index, not a walk from the list's start. The same positions, asked of both in turn on
// two lists alike, take the same steps.
TEST_F(FindPath, APositionCostsWhatGetChildCosts) {
  constexpr int kCount = 100000;
  const double byPath = VornikCreate(0);
  const double byChild = VornikCreate(0);
  for (int i = 0; i < kCount; ++i) {
    Make(byPath, i);
    Make(byChild, i);
  }
  std::uint64_t pathSteps = 0, childSteps = 0;
  for (std::uint32_t k = 1, position = 0; k <= 200; ++k, position = (position + 48271u * k) % kCount) {
    const std::string path = "/" + std::to_string(position);
    std::uint64_t before = vornik::WalkSteps();
    const double found = VornikFindPath(byPath, path.c_str());
    pathSteps += vornik::WalkSteps() - before;
    before = vornik::WalkSteps();
    const double child = VornikGetChild(byChild, position);
    childSteps += vornik::WalkSteps() - before;
    ASSERT_EQ(VornikGetReal(found), VornikGetReal(child)) << path;
    ASSERT_EQ(VornikGetIndex(found), position);
    ASSERT_EQ(VornikGetIndex(child), position);
  }
  EXPECT_EQ(pathSteps, childSteps);
}

}  // namespace

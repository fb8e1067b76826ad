// Finding a child by its text and sorting a node's children, through the exports linked
// into the test: matches, positions and refusals of VornikFindChild, walking every match;
// the order of keys, stability, both orders, sorting records by a field, handles,
// positions and cursors afterwards, at 200,000 children; and what VornikGetError says
// after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "boundary/bad_handles.h"
#include "boundary/linked_handles.h"
#include "linked_tree.h"
#include "common/real_bits.h"
#include "vornik.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string Error() {
  const char* sentence = VornikGetError();
  EXPECT_NE(sentence, nullptr);
  return sentence ? sentence : "(null)";
}

// A value as the test builds it: a real, a text, or a kind with no payload (3 to 7).
struct Value {
  bool text = false;
  double real = 0;
  std::string bytes;
  int kind = 0;
};

Value Real(double x) { return Value{false, x, {}}; }
Value Text(std::string s) { return Value{true, 0, std::move(s)}; }
Value Kind(int kind) { return Value{false, 0, {}, kind}; }

double MakeValue(double parent, const Value& v) {
  double h = VornikCreate(parent);
  if (v.text)
    VornikSetString(h, v.bytes.c_str());
  else if (v.kind)
    VornikSetKind(h, v.kind);
  else
    VornikSetReal(h, v.real);
  return h;
}

// The order of keys, written from the description rather than from the library: no key
// first; null, false, true; reals by value, -0 before 0, NaN after every other real and
// NaNs equal; then texts by their bytes as unsigned; then arrays, then objects, equal
// among themselves.
bool KeyBefore(const Value* a, const Value* b) {
  auto classOf = [](const Value* v) {
    if (!v) return 0;
    if (v->text) return 5;
    switch (v->kind) {
      case 3: return 1;  // null
      case 4: return 2;  // false
      case 5: return 3;  // true
      case 6: return 6;  // array
      case 7: return 7;  // object
      default: return 4;  // a real
    }
  };
  const int classA = classOf(a), classB = classOf(b);
  if (classA != classB) return classA < classB;
  if (classA == 4) {
    if (std::isnan(a->real)) return false;
    if (std::isnan(b->real)) return true;
    if (a->real == b->real) return std::signbit(a->real) && !std::signbit(b->real);
    return a->real < b->real;
  }
  if (classA == 5)
    return std::lexicographical_compare(a->bytes.begin(), a->bytes.end(), b->bytes.begin(), b->bytes.end(),
                                        [](char x, char y) {
                                          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                        });
  return false;
}

// One child as the test knows it: its handle, its own value and the value of its
// field, its child at position 1 (null: none).
struct Keyed {
  double handle;
  const Value* key;
  const Value* field = nullptr;
};

// Sorts `children`, in their present order, as the library must: stably by the key (or
// the field), or by its exact reverse. Returns their handles in the new order.
std::vector<double> SortAsTheLibraryMust(std::vector<Keyed>* children, double order, bool byField = false) {
  std::stable_sort(children->begin(), children->end(), [order, byField](const Keyed& x, const Keyed& y) {
    const Value* a = byField ? x.field : x.key;
    const Value* b = byField ? y.field : y.key;
    return order > 0 ? KeyBefore(a, b) : KeyBefore(b, a);
  });
  std::vector<double> out;
  for (const Keyed& k : *children) out.push_back(k.handle);
  return out;
}

class FindSort : public LinkedTree {
 protected:
  // The children of `parent` are exactly `expected`, in order, with the right parent,
  // positions and sibling links.
  static void ExpectChildren(double parent, const std::vector<double>& expected) {
    ASSERT_EQ(VornikChilds(parent), static_cast<double>(expected.size()));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < expected.size() && wrong < 5; ++i) {
      const double h = expected[i];
      const bool right = VornikGetChild(parent, static_cast<double>(i)) == h && VornikGetParent(h) == parent &&
                         VornikGetIndex(h) == static_cast<double>(i) &&
                         VornikGetNext(h) == (i + 1 < expected.size() ? expected[i + 1] : 0.0) &&
                         VornikGetPrevious(h) == (i > 0 ? expected[i - 1] : 0.0);
      if (!right) {
        ++wrong;
        ADD_FAILURE() << "child " << i << " is out of place";
      }
    }
    EXPECT_EQ(VornikGetChild(parent, static_cast<double>(expected.size())), 0);
  }
};

// ---- Finding ----

TEST_F(FindSort, FindChildMatchesWholeTextsFromAPosition) {
  // p: ["a", 0, "b", "a", "", "ab", "A", 0, "\xff", "a"]
  double p = Make(0, 0);
  std::vector<double> kids;
  for (const Value& v : {Text("a"), Real(0), Text("b"), Text("a"), Text(""), Text("ab"), Text("A"), Real(0),
                         Text("\xff"), Text("a")})
    kids.push_back(MakeValue(p, v));
  struct Case {
    const char* text;
    double from;
    int expected;  // the child's position; -1: none
  };
  const Case cases[] = {
      {"a", 0, 0},      {"a", 1, 3},       {"a", 3, 3},        {"a", 4, 9},   {"a", 9, 9},
      {"a", 10, -1},    {"a", 0.99, 0},    {"a", 3.7, 3},      {"a", -0.0, 0}, {"", 0, 4},
      {"", 5, -1},      {"0", 0, -1},      {"ab", 0, 5},       {"b", 0, 2},   {"A", 0, 6},
      {"\xff", 0, 8},   {"a\xff", 0, -1},  {"abc", 0, -1},     {"\xc3\xa9", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" from " + std::to_string(c.from));
    EXPECT_EQ(VornikFindChild(p, c.text, c.from), c.expected < 0 ? 0.0 : kids[c.expected]);
    EXPECT_EQ(Error(), "");
  }
  // The root is the parent 0 (and -0); an empty list finds nothing.
  EXPECT_EQ(VornikFindChild(0, "", 0), 0);
  double top = MakeText(0, "top");
  EXPECT_EQ(VornikFindChild(-0.0, "top", 0), top);
  EXPECT_EQ(VornikFindChild(kids[0], "a", 0), 0);
  EXPECT_EQ(Error(), "");
}

// An object's members hold their keys as texts: a find on the object is a member by its
// key, the first of repeated keys first. A value of a kind with no payload never matches,
// whatever its literal; nor do the members' values, which lie a level down.
TEST_F(FindSort, FindChildFindsAnObjectsMemberByItsKey) {
  // o {}: ["name" ["Ada"]], [null], [true], ["tags" [[]]], ["name" [false]], ["null"], [{}]
  double o = VornikCreate(0);
  ASSERT_EQ(VornikSetKind(o, 7), 1);
  double name = MakeText(o, "name");
  MakeText(name, "Ada");
  const double null = MakeValue(o, Kind(3));
  MakeValue(o, Kind(5));
  double tags = MakeText(o, "tags");
  MakeValue(tags, Kind(6));
  double second = MakeText(o, "name");
  MakeValue(second, Kind(4));
  double text = MakeText(o, "null");
  MakeValue(o, Kind(7));
  struct Case {
    const char* key;
    double from;
    double expected;
  };
  const Case cases[] = {
      {"name", 0, name}, {"name", 1, second}, {"tags", 0, tags}, {"null", 0, text}, {"true", 0, 0},
      {"Ada", 0, 0},     {"false", 0, 0},     {"[]", 0, 0},      {"{}", 0, 0},      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(VornikFindChild(o, c.key, c.from), c.expected);
    EXPECT_EQ(Error(), "");
  }
  EXPECT_EQ(VornikGetType(null), 3);
  EXPECT_EQ(VornikGetType(o), 7);
}

TEST_F(FindSort, FindChildRefusals) {
  double p = Make(0, 0);
  MakeText(p, "a");
  MakeText(p, "b");
  const std::string before = Snapshot();
  struct Case {
    double parent;
    const char* text;
    double from;
    const char* sentence;
  };
  const Case cases[] = {
      {p, nullptr, 0, "the text argument is null"},
      {p, "a", 3, "the from position is greater than the number of children"},
      {p, "a", 3.5, "the from position is greater than the number of children"},
      {p, "a", -0.5, "the from position is negative"},
      {p, "a", -1, "the from position is negative"},
      {p, "a", -kInf, "the from position is infinite"},
      {p, "a", kInf, "the from position is infinite"},
      {p, "a", kNaN, "the from position is NaN"},
      {p, "a", 4294967296.0, "the from position is 2^32 or more"},
      {p, "a", 1e300, "the from position is 2^32 or more"},
      {p, nullptr, kNaN, "the text argument is null"},  // the first argument at fault
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    VornikFindChild(p, "b", 0);  // a call that leaves no error
    EXPECT_EQ(VornikFindChild(c.parent, c.text, c.from), 0);
    EXPECT_EQ(Error(), c.sentence);
    EXPECT_EQ(Error(), c.sentence);  // reading it changes nothing
  }
  for (const bad_handle_case& bad : linked::BadHandlesHere(linked::EveryKindFrom(p))) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(VornikFindChild(bad.handle, "a", 0), 0);
    EXPECT_EQ(Error(), "the parent argument names no node");
    EXPECT_EQ(VornikFindChild(bad.handle, nullptr, kNaN), 0);
    EXPECT_EQ(Error(), "the parent argument names no node");
  }
  EXPECT_EQ(Snapshot(), before);
}

// Walking every match, each time from just after the last one found, at 200,000
// children: every match in order, at the position GetIndex gives, with other lists read
// in between.
TEST_F(FindSort, WalkingEveryMatchOfALongList) {
  constexpr int kChildren = 200'000;
  double p = Make(0, 0), other = Make(0, 1);
  std::vector<double> others;
  for (int i = 0; i < 100; ++i) others.push_back(Make(other, i));
  std::vector<double> all, matches;
  for (int i = 0; i < kChildren; ++i) {
    if (i % 3 == 1 || i % 1000 == 999) {
      matches.push_back(MakeText(p, "x"));
      all.push_back(matches.back());
    } else {
      all.push_back(i % 2 ? MakeText(p, "y") : Make(p, i));
    }
  }
  std::vector<double> found;
  std::size_t wrong = 0;
  for (double from = 0;;) {
    const double h = VornikFindChild(p, "x", from);
    if (h == 0) break;
    found.push_back(h);
    from = VornikGetIndex(h) + 1;
    const std::size_t elsewhere = (found.size() * 37) % others.size();  // another list, in the middle
    if (VornikGetChild(other, static_cast<double>(elsewhere)) != others[elsewhere]) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Error(), "");
  ASSERT_EQ(found.size(), matches.size());
  EXPECT_TRUE(found == matches);
  ExpectChildren(p, all);
}

// A found child may be removed or moved; the list's positions stay right.
TEST_F(FindSort, FoundChildrenRemovedAsTheWalkGoes) {
  double p = Make(0, 0);
  std::vector<double> kept;
  for (int i = 0; i < 1000; ++i) {
    if (i % 4 == 0)
      MakeText(p, "gone");
    else
      kept.push_back(Make(p, i));
  }
  int removed = 0;
  for (double h; (h = VornikFindChild(p, "gone", 0)) != 0; ++removed) EXPECT_EQ(VornikDestroy(h), 1);
  EXPECT_EQ(removed, 250);
  ExpectChildren(p, kept);
}

// ---- Sorting ----

TEST_F(FindSort, SortOrdersKeysOfEveryKind) {
  // Reals with ties, -0 and 0, NaNs of several payloads, infinities; texts with high
  // bytes, prefixes and the empty text.
  const Value values[] = {
      Text("b"),          Real(1),   Real(-0.0),        Real(kNaN),  Text(""),   Real(0),
      Text("\xff"),       Real(-kInf), Text("a"),       Real(1),     Real(RealOf(0xFFF8000000000001ull)),
      Text("\x80"),       Real(kInf), Text("ab"),       Real(-0.0),  Real(-1e-300), Text("\x7f"),
      Real(4.9e-324),     Text("a"), Real(0),           Real(RealOf(0x7FF8000000012345ull)), Text("B"),
      Kind(7),            Kind(3),   Kind(6),           Kind(5),     Kind(4),    Kind(6),
      Real(-kInf),        Kind(4),   Kind(7),           Kind(3),     Text(""),   Kind(5),
  };
  for (double order : {1.0, -1.0}) {
    SCOPED_TRACE(order > 0 ? "ascending" : "descending");
    VornikFree(0);
    double p = Make(0, 0);
    std::vector<Keyed> keyed;
    for (const Value& v : values) keyed.push_back({MakeValue(p, v), &v});
    const std::vector<double> expected = SortAsTheLibraryMust(&keyed, order);
    EXPECT_EQ(VornikSortChildren(p, order, -1), 1);
    EXPECT_EQ(Error(), "");
    ExpectChildren(p, expected);
    // The values went with their nodes.
    for (const Keyed& k : keyed) {
      if (k.key->text) {
        EXPECT_STREQ(VornikGetString(k.handle), k.key->bytes.c_str());
      } else if (k.key->kind) {
        EXPECT_EQ(VornikGetType(k.handle), k.key->kind);
      } else {
        EXPECT_TRUE(std::isnan(k.key->real) ? std::isnan(VornikGetReal(k.handle))
                                            : BitsOf(VornikGetReal(k.handle)) == BitsOf(k.key->real));
      }
    }
  }
}

TEST_F(FindSort, SortSpelledOut) {
  struct Case {
    const char* name;
    std::vector<Value> values;
    double order;
    std::vector<int> expected;  // the children's first positions, in their new order
  };
  const Case cases[] = {
      // [1, 0, 1, -0] -> [-0, 0, 1, 1]: -0 before 0, ties keep their order
      {"reals ascending", {Real(1), Real(0), Real(1), Real(-0.0)}, 1, {3, 1, 0, 2}},
      // exact reverse of the keys, ties still in order: [1, 1, 0, -0]
      {"reals descending", {Real(1), Real(0), Real(1), Real(-0.0)}, -1, {0, 2, 1, 3}},
      // NaNs after every real and equal to each other
      {"NaNs last", {Real(kNaN), Real(kInf), Real(kNaN), Real(-kInf)}, 1, {3, 1, 0, 2}},
      {"NaNs first descending", {Real(kNaN), Real(kInf), Real(kNaN), Real(-kInf)}, -1, {0, 2, 1, 3}},
      // reals before texts; texts by unsigned bytes: "" < "A" < "a" < "ab" < "\x80"
      {"kinds and bytes", {Text("\x80"), Text("ab"), Real(5), Text(""), Text("a"), Text("A")}, 1, {2, 3, 5, 4, 1, 0}},
      // [{}, "t", [], true, 1, null, false, {}, []] -> null, false, true, 1, "t", [], [], {}, {}
      {"every kind ascending", {Kind(7), Text("t"), Kind(6), Kind(5), Real(1), Kind(3), Kind(4), Kind(7), Kind(6)}, 1,
       {5, 6, 3, 4, 1, 2, 8, 0, 7}},
      // the exact reverse, arrays and objects each in their order: {}, {}, [], [], "t", 1, true, false, null
      {"every kind descending", {Kind(7), Text("t"), Kind(6), Kind(5), Real(1), Kind(3), Kind(4), Kind(7), Kind(6)}, -1,
       {0, 7, 2, 8, 1, 4, 3, 6, 5}},
      // -Infinity and NaN lie between true and the texts
      {"reals between true and texts", {Text(""), Real(kNaN), Kind(5), Real(-kInf)}, 1, {2, 3, 1, 0}},
      {"one child", {Text("x")}, 1, {0}},
      {"no children", {}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VornikFree(0);
    double p = Make(0, 0);
    std::vector<double> kids;
    for (const Value& v : c.values) kids.push_back(MakeValue(p, v));
    EXPECT_EQ(VornikSortChildren(p, c.order, -1), 1);
    std::vector<double> expected;
    for (int i : c.expected) expected.push_back(kids[i]);
    ExpectChildren(p, expected);
  }
}

// Every length from 0 to 130, so that runs of every size meet and the last runs are
// short: few distinct keys, so most are ties.
TEST_F(FindSort, SortEveryLengthUpTo130) {
  std::vector<Value> pool;
  for (int k = 0; k < 5; ++k) pool.push_back(Real(k));
  for (int n = 0; n <= 130; ++n) {
    SCOPED_TRACE(n);
    VornikFree(0);
    const double p = Make(0, 0);
    std::vector<Keyed> children;
    for (int i = 0; i < n; ++i) {
      const Value& v = pool[static_cast<std::size_t>(i * 7919 % 5)];
      children.push_back({MakeValue(p, v), &v});
    }
    for (double order : {1.0, -1.0}) {
      const std::vector<double> expected = SortAsTheLibraryMust(&children, order);
      ASSERT_EQ(VornikSortChildren(p, order, -1), 1);
      ExpectChildren(p, expected);
    }
  }
}

// Records sorted by a field: each child's child at position k is its key; a record
// without one has the smallest key.
TEST_F(FindSort, SortRecordsByAField) {
  // people: [name, age] records; "carol" has no age, "dave" no fields at all
  double people = Make(0, 0);
  struct Person {
    const char* name;
    double age;  // NaN: no age
  };
  const Person rows[] = {{"alice", 31}, {"bob", 25}, {"carol", kNaN}, {"dave", kNaN}, {"erin", 25}, {"frank", 40}};
  std::vector<double> record;
  for (const Person& row : rows) {
    double r = VornikCreate(people);
    record.push_back(r);
    if (std::string(row.name) == "dave") continue;
    MakeText(r, row.name);
    if (!std::isnan(row.age)) Make(r, row.age);
  }
  enum { alice, bob, carol, dave, erin, frank };
  struct Case {
    double order, by;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, 1, {carol, dave, bob, erin, alice, frank}},   // by age; no age first
      {-1, 1, {frank, alice, bob, erin, carol, dave}},  // exact reverse; ties in order
      {1, 0, {dave, alice, bob, carol, erin, frank}},   // by name
      {1, 1.0, {carol, dave, bob, erin, alice, frank}},
      {1, 7, {alice, bob, carol, dave, erin, frank}},   // nobody has one: unchanged
      {-1, 7, {alice, bob, carol, dave, erin, frank}},
      {1, -1, {alice, bob, carol, dave, erin, frank}},  // own values: all 0, unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order) + " by " + std::to_string(c.by));
    // Back to the rows' order first.
    for (std::size_t i = 0; i < record.size(); ++i) ASSERT_EQ(VornikCaptureChildAt(people, record[i], i), 1);
    EXPECT_EQ(VornikSortChildren(people, c.order, c.by), 1);
    std::vector<double> expected;
    for (int i : c.expected) expected.push_back(record[i]);
    ExpectChildren(people, expected);
  }
}

TEST_F(FindSort, SortRefusals) {
  double p = Make(0, 0);
  MakeText(p, "b");
  Make(p, 2);
  MakeText(p, "a");
  const std::string before = Snapshot();
  struct Case {
    double order, by;
    const char* sentence;
  };
  const Case cases[] = {
      {0, -1, "the order argument is neither 1 nor -1"},
      {-0.0, -1, "the order argument is neither 1 nor -1"},
      {2, -1, "the order argument is neither 1 nor -1"},
      {0.5, -1, "the order argument is neither 1 nor -1"},
      {1.0000000000000002, -1, "the order argument is neither 1 nor -1"},
      {kNaN, -1, "the order argument is neither 1 nor -1"},
      {-kInf, -1, "the order argument is neither 1 nor -1"},
      {1, -2, "the by argument is negative and not -1"},
      {1, -1.5, "the by argument is negative and not -1"},
      {-1, -4294967296.0, "the by argument is negative and not -1"},
      {1, 0.5, "the by argument is not a whole number"},
      {1, 1.25, "the by argument is not a whole number"},
      {1, kNaN, "the by argument is NaN"},
      {1, kInf, "the by argument is infinite"},
      {-1, -kInf, "the by argument is infinite"},
      {1, 4294967296.0, "the by argument is 2^32 or more"},
      {1, 1e300, "the by argument is 2^32 or more"},
      {3, kNaN, "the order argument is neither 1 nor -1"},  // the first argument at fault
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    VornikSortChildren(p, 1, 7);  // a call that sorts nothing and leaves no error
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(VornikSortChildren(p, c.order, c.by), 0);
    EXPECT_EQ(Error(), c.sentence);
  }
  for (const bad_handle_case& bad : linked::BadHandlesHere(linked::EveryKindFrom(p))) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(VornikSortChildren(bad.handle, 1, -1), 0);
    EXPECT_EQ(Error(), "the parent argument names no node");
  }
  EXPECT_EQ(Snapshot(), before);
  // The root is accepted, and -0 for `by` is position 0.
  EXPECT_EQ(VornikSortChildren(0, 1, -1), 1);
  EXPECT_EQ(VornikSortChildren(-0.0, -1, -0.0), 1);
  EXPECT_EQ(Error(), "");
}

// Handles, text pointers and the cursors of the sorted list and of the key lists are
// right afterwards.
TEST_F(FindSort, SortKeepsHandlesTextsAndCursors) {
  double p = Make(0, 0);
  std::vector<double> kids;
  std::vector<const char*> lent;
  for (int i = 0; i < 40; ++i) {
    double h = MakeText(p, std::to_string(100 - i).c_str());  // "100", "99", ... "61"
    kids.push_back(h);
    lent.push_back(VornikGetString(h));
    for (int j = 0; j < 5; ++j) Make(h, (i * 7 + j) % 11);
    VornikGetChild(h, 2);  // a cursor in each record
  }
  const double marked = VornikGetChild(p, 10);  // the list's cursor at "90", position 10
  EXPECT_EQ(VornikSortChildren(p, 1, -1), 1);
  // By bytes: "100" < "61" < "62" < ... < "99", so "90" moves to 1 + (90 - 61) = 30.
  std::vector<double> expected;
  expected.push_back(kids[0]);
  for (int i = 39; i >= 1; --i) expected.push_back(kids[i]);
  // A read next to the cursor's old position, then its element's new one.
  EXPECT_EQ(VornikGetChild(p, 11), expected[11]);
  EXPECT_EQ(VornikGetIndex(marked), 30);
  EXPECT_EQ(VornikGetChild(p, 31), expected[31]);
  ExpectChildren(p, expected);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(VornikGetString(kids[i]), lent[i]);
    EXPECT_EQ(VornikGetReal(VornikGetChild(kids[i], 3)), (i * 7 + 3) % 11);
  }
  // By a field: the key lists are read, not changed.
  EXPECT_EQ(VornikSortChildren(p, -1, 2), 1);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(VornikGetReal(VornikGetChild(kids[i], 1)), (i * 7 + 1) % 11);
    EXPECT_EQ(VornikGetReal(VornikGetChild(kids[i], 2)), (i * 7 + 2) % 11);
  }
}

// 200,000 children of every kind of key, sorted in both orders by their own values and
// as records by a field some lack: the whole order, handles and positions afterwards.
TEST_F(FindSort, SortTwoHundredThousandChildren) {
  constexpr int kChildren = 200'000;
  std::uint64_t random = 88172645463325252ull;
  auto next = [&random](std::uint32_t n) {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return static_cast<std::uint32_t>(random % n);
  };
  // Few distinct keys, so that ties are many.
  std::vector<Value> pool;
  for (std::uint64_t bits : {0x0000000000000000ull, 0x8000000000000000ull, 0x7FF8000000000000ull,
                             0xFFF8000000000001ull, 0x7FF0000000000000ull, 0xFFF0000000000000ull,
                             0x0000000000000001ull, 0x8000000000000001ull})
    pool.push_back(Real(RealOf(bits)));
  for (int i = -50; i < 50; ++i) pool.push_back(Real(i / 4.0));
  for (const char* s : {"", "a", "a\x80", "a\xff", "b", "\xc3\xa9t\xc3\xa9", "\xff", "\x7f", "A", "ab"})
    pool.push_back(Text(s));
  for (int i = 0; i < 40; ++i) {
    std::string s;
    for (int j = 0, n = 1 + i % 4; j < n; ++j) s.push_back(static_cast<char>(1 + (i * 37 + j * 101) % 255));
    pool.push_back(Text(s));
  }

  double p = Make(0, 0);
  std::vector<Keyed> children;
  for (int i = 0; i < kChildren; ++i) {
    const Value& v = pool[next(static_cast<std::uint32_t>(pool.size()))];
    const double h = MakeValue(p, v);
    // As a record: [v, [name], [the field]], the field missing for one in five.
    MakeText(h, "name");
    const Value* field = nullptr;
    if (next(5) != 0) {
      field = &pool[next(static_cast<std::uint32_t>(pool.size()))];
      MakeValue(h, *field);
    }
    children.push_back({h, &v, field});
  }
  VornikGetChild(p, kChildren / 2);  // the list's cursor in the middle
  for (double order : {1.0, -1.0}) {
    SCOPED_TRACE(order > 0 ? "ascending" : "descending");
    const std::vector<double> expected = SortAsTheLibraryMust(&children, order);
    ASSERT_EQ(VornikSortChildren(p, order, -1), 1);
    EXPECT_EQ(VornikGetChild(p, kChildren / 2 + 1), expected[kChildren / 2 + 1]);
    ExpectChildren(p, expected);
  }
  for (double order : {1.0, -1.0, -1.0}) {  // the last sorts a sorted list: nothing moves
    SCOPED_TRACE(order > 0 ? "by field 1, ascending" : "by field 1, descending");
    const std::vector<double> expected = SortAsTheLibraryMust(&children, order, true);
    ASSERT_EQ(VornikSortChildren(p, order, 1), 1);
    ExpectChildren(p, expected);
  }
}

}  // namespace

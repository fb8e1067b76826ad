// The store's records and primitive operations, checked field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "store/store.h"

namespace vornik {
namespace {

// The whole shape of a list: walks forwards and backwards, checks links, owner and
// count, and returns the elements in order.
std::vector<ChildElement*> Shape(ChildList& list) {
  std::vector<ChildElement*> forward;
  ChildElement* prev = nullptr;
  for (ChildElement* e = list.first; e; e = e->next) {
    EXPECT_EQ(e->prev, prev);
    EXPECT_EQ(e->owner, &list);
    forward.push_back(e);
    prev = e;
  }
  EXPECT_EQ(list.last, prev);
  EXPECT_EQ(list.count, forward.size());
  if (list.cursor) {
    EXPECT_LT(list.cursorPos, forward.size());
    if (list.cursorPos < forward.size()) EXPECT_EQ(forward[list.cursorPos], list.cursor);
  }
  return forward;
}

ChildElement* Append(ChildList& list, double x) {
  Node prototype(NodeValue::FromReal(x));
  return list.AppendCopy(prototype);
}

double RealOf(const ChildElement* e) { return *e->node.value.AsReal(); }

// ---- Text ----

TEST(Text, EmptyNullAndCopies) {
  Text empty;
  ASSERT_NE(empty.chars, nullptr);
  EXPECT_STREQ(empty.chars, "");
  Text fromNull(nullptr);
  ASSERT_NE(fromNull.chars, nullptr);
  EXPECT_STREQ(fromNull.chars, "");

  char buffer[] = "abc\0def";
  Text t(buffer);
  EXPECT_STREQ(t.chars, "abc");
  EXPECT_NE(t.chars, buffer);
  buffer[0] = 'X';
  EXPECT_STREQ(t.chars, "abc");

  Text copy(t);
  EXPECT_STREQ(copy.chars, "abc");
  EXPECT_NE(copy.chars, t.chars);

  Text released("gone");
  released.Release();
  EXPECT_EQ(released.chars, nullptr);
  Text fromReleased(released);
  EXPECT_STREQ(fromReleased.chars, "");
}

// ---- NodeValue ----

TEST(NodeValue, SettersReplaceWholeValue) {
  NodeValue v;
  EXPECT_EQ(v.kind, ValueKind::None);
  EXPECT_EQ(v.payload, nullptr);
  v.Clear();
  EXPECT_EQ(v.kind, ValueKind::None);

  v.SetReal(2.5);
  ASSERT_EQ(v.kind, ValueKind::Real);
  EXPECT_EQ(*v.AsReal(), 2.5);
  EXPECT_EQ(v.AsText(), nullptr);

  v.SetString(Text("hello"));
  ASSERT_EQ(v.kind, ValueKind::String);
  EXPECT_STREQ(v.AsText()->chars, "hello");
  EXPECT_EQ(v.AsReal(), nullptr);

  v.SetString(Text());
  ASSERT_EQ(v.kind, ValueKind::String);
  EXPECT_STREQ(v.AsText()->chars, "");

  Text released("x");
  released.Release();
  v.SetString(std::move(released));
  ASSERT_EQ(v.kind, ValueKind::String);
  EXPECT_STREQ(v.AsText()->chars, "");

  v.SetReal(-0.0);
  EXPECT_TRUE(std::signbit(*v.AsReal()));
  v.Clear();
  EXPECT_EQ(v.kind, ValueKind::None);
  EXPECT_EQ(v.payload, nullptr);
}

TEST(NodeValue, EverySetMakesNewStorage) {
  NodeValue v;
  v.SetString(Text("same"));
  const char* before = v.AsText()->chars;
  Text again(before);  // the host passing back the text it was lent
  v.SetString(std::move(again));
  EXPECT_STREQ(v.AsText()->chars, "same");
  // A fresh Text was allocated while `before` was still alive, so the storage differs.
  EXPECT_NE(v.AsText()->chars, before);
}

TEST(NodeValue, CopyFromIsDeepForEveryKind) {
  struct Case {
    const char* name;
    void (*set)(NodeValue&);
  };
  const Case sources[] = {
      {"real", [](NodeValue& v) { v.SetReal(7.0); }},
      {"string", [](NodeValue& v) { v.SetString(Text("seven")); }},
      {"none", [](NodeValue& v) { v.Clear(); }},
  };
  const Case targets[] = {
      {"real", [](NodeValue& v) { v.SetReal(1.0); }},
      {"string", [](NodeValue& v) { v.SetString(Text("one")); }},
      {"none", [](NodeValue& v) { v.Clear(); }},
  };
  for (const Case& s : sources) {
    for (const Case& t : targets) {
      SCOPED_TRACE(std::string(s.name) + " onto " + t.name);
      NodeValue source, target;
      s.set(source);
      t.set(target);
      target.CopyFrom(source);
      ASSERT_EQ(target.kind, source.kind);
      if (source.kind == ValueKind::None) {
        EXPECT_EQ(target.payload, nullptr);
        continue;
      }
      EXPECT_NE(target.payload, source.payload);
      if (source.kind == ValueKind::Real) {
        source.SetReal(99.0);
        EXPECT_EQ(*target.AsReal(), 7.0);
      } else {
        EXPECT_NE(target.AsText()->chars, source.AsText()->chars);
        source.SetString(Text("changed"));
        EXPECT_STREQ(target.AsText()->chars, "seven");
      }
    }
  }
}

TEST(NodeValue, CopyFromItselfKeepsTheValue) {
  NodeValue v;
  v.SetString(Text("self"));
  v.CopyFrom(v);
  EXPECT_STREQ(v.AsText()->chars, "self");
  v.SetReal(4.0);
  v.CopyFrom(v);
  EXPECT_EQ(*v.AsReal(), 4.0);
}

TEST(NodeValue, CopyConstructionAndMove) {
  NodeValue real = NodeValue::FromReal(3.0);
  NodeValue copy(real);
  EXPECT_EQ(*copy.AsReal(), 3.0);
  EXPECT_NE(copy.payload, real.payload);
  void* payload = copy.payload;
  NodeValue moved(std::move(copy));
  EXPECT_EQ(moved.payload, payload);
  EXPECT_EQ(copy.kind, ValueKind::None);
  EXPECT_EQ(copy.payload, nullptr);
  NodeValue none;
  NodeValue noneCopy(none);
  EXPECT_EQ(noneCopy.kind, ValueKind::None);
}

// ---- ChildList ----

TEST(ChildList, AppendCopy) {
  ChildList list;
  ChildElement* a = Append(list, 1);
  // [a]
  EXPECT_EQ(list.first, a);
  EXPECT_EQ(list.last, a);
  EXPECT_EQ(a->prev, nullptr);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(a->node.parent, nullptr);
  EXPECT_EQ(RealOf(a), 1);

  ChildElement* b = Append(list, 2);
  ChildElement* c = Append(list, 3);
  // [a, b, c]
  EXPECT_EQ(Shape(list), (std::vector<ChildElement*>{a, b, c}));

  // The prototype keeps its own value; the element holds a copy.
  Node prototype(NodeValue::FromReal(5));
  ChildElement* d = list.AppendCopy(prototype);
  EXPECT_NE(d->node.value.payload, prototype.value.payload);
  EXPECT_EQ(*prototype.value.AsReal(), 5);
}

TEST(ChildList, RemoveJoinsNeighbours) {
  struct Case {
    const char* name;
    int removed;
    std::vector<double> left;
  };
  const Case cases[] = {
      {"first", 0, {2, 3, 4}},
      {"middle", 2, {1, 2, 4}},
      {"last", 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildList list;
    std::vector<ChildElement*> e;
    for (double x : {1, 2, 3, 4}) e.push_back(Append(list, x));
    list.Remove(e[c.removed]);
    std::vector<double> left;
    for (ChildElement* el : Shape(list)) left.push_back(RealOf(el));
    EXPECT_EQ(left, c.left);
  }
  ChildList only;
  only.Remove(Append(only, 1));
  EXPECT_EQ(only.first, nullptr);
  EXPECT_EQ(only.last, nullptr);
  EXPECT_EQ(only.count, 0u);
  only.Remove(nullptr);  // an empty list ignores Remove
  EXPECT_EQ(only.count, 0u);
}

TEST(ChildList, TransferInRelinksTheSameElement) {
  ChildList a, b;
  ChildElement* x = Append(a, 1);
  Node* child = x->node.CreateChild(NodeValue::FromReal(10));
  ChildElement* y = Append(b, 2);

  EXPECT_FALSE(b.TransferIn(nullptr));
  EXPECT_FALSE(b.TransferIn(y));  // already here: keeps its place
  EXPECT_EQ(Shape(b), std::vector<ChildElement*>{y});

  Node* parentBefore = x->node.parent;
  EXPECT_TRUE(b.TransferIn(x));
  // a: []   b: [y, x]
  EXPECT_EQ(Shape(a).size(), 0u);
  EXPECT_EQ(a.first, nullptr);
  EXPECT_EQ(a.last, nullptr);
  EXPECT_EQ(Shape(b), (std::vector<ChildElement*>{y, x}));
  EXPECT_EQ(x->node.parent, parentBefore);  // the caller sets parent
  EXPECT_EQ(x->node.children.first, ElementOf(child));
  EXPECT_EQ(x->node.children.count, 1u);

  // Out of the middle of a list.
  ChildElement* z = Append(b, 3);
  EXPECT_TRUE(a.TransferIn(x));
  EXPECT_EQ(Shape(b), (std::vector<ChildElement*>{y, z}));
  EXPECT_EQ(Shape(a), std::vector<ChildElement*>{x});
}

TEST(ChildList, ReleaseAll) {
  ChildList list;
  list.ReleaseAll();
  EXPECT_EQ(list.count, 0u);
  for (double x : {1, 2, 3}) Append(list, x)->node.CreateChild(NodeValue::FromReal(x));
  list.ReleaseAll();
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.count, 0u);
}

// The position cursor must never name an element that left the list, nor the wrong
// position, whatever sequence of lookups and unlinks runs.
TEST(ChildList, AtStaysRightThroughUnlinks) {
  ChildList list, other;
  std::vector<ChildElement*> model;
  for (int i = 0; i < 40; ++i) model.push_back(Append(list, i));
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int step = 0; step < 4000 && !model.empty(); ++step) {
    unsigned op = next() % 10;
    unsigned pos = next() % (model.size() + 1);
    if (op < 6) {
      EXPECT_EQ(list.At(pos), pos < model.size() ? model[pos] : nullptr) << "step " << step;
    } else if (op < 8 && pos < model.size()) {
      list.Remove(model[pos]);
      model.erase(model.begin() + pos);
    } else if (op == 8 && pos < model.size()) {
      other.TransferIn(model[pos]);
      model.erase(model.begin() + pos);
    } else {
      model.push_back(Append(list, step));
    }
    ASSERT_EQ(Shape(list), model) << "step " << step;
  }
}

TEST(ChildList, AtWalksFromTheNearestKnownElement) {
  ChildList list;
  std::vector<ChildElement*> e;
  for (int i = 0; i < 10; ++i) e.push_back(Append(list, i));
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(list.At(i), e[i]);
  for (unsigned i = 10; i-- > 0;) EXPECT_EQ(list.At(i), e[i]);
  EXPECT_EQ(list.At(10), nullptr);
  EXPECT_EQ(list.At(0xffffffffu), nullptr);
  ChildList empty;
  EXPECT_EQ(empty.At(0), nullptr);
}

// ---- Node ----

TEST(Node, ZeroStateAndPrototype) {
  Node n;
  EXPECT_EQ(n.value.kind, ValueKind::None);
  EXPECT_EQ(n.parent, nullptr);
  EXPECT_EQ(n.children.count, 0u);
  NodeValue v;
  v.SetString(Text("proto"));
  Node prototype(v);
  EXPECT_STREQ(prototype.value.AsText()->chars, "proto");
  EXPECT_NE(prototype.value.payload, v.payload);
}

TEST(Node, CreateChildLinksParentAndTakesTheValue) {
  Node root;
  NodeValue v = NodeValue::FromReal(2.0);
  void* payload = v.payload;
  Node* a = root.CreateChild(std::move(v));
  Node* b = root.CreateChild(NodeValue());
  EXPECT_EQ(a->parent, &root);
  EXPECT_EQ(b->parent, &root);
  EXPECT_EQ(Shape(root.children), (std::vector<ChildElement*>{ElementOf(a), ElementOf(b)}));
  EXPECT_EQ(a->value.payload, payload);  // taken over, not copied
  EXPECT_EQ(*a->value.AsReal(), 2.0);
  EXPECT_EQ(v.kind, ValueKind::None);
  EXPECT_EQ(v.payload, nullptr);
  EXPECT_EQ(b->value.kind, ValueKind::None);
  EXPECT_EQ(HolderOf(&a->children), a);
}

TEST(NodeValue, TakeReleasesTheOldPayload) {
  NodeValue target, source;
  target.SetString(Text("old"));
  source.SetReal(3.0);
  void* payload = source.payload;
  target.Take(source);
  EXPECT_EQ(target.kind, ValueKind::Real);
  EXPECT_EQ(target.payload, payload);
  EXPECT_EQ(source.kind, ValueKind::None);
  EXPECT_EQ(source.payload, nullptr);
}

TEST(Node, ClearChildrenKeepsTheNode) {
  Node root;
  Node* a = root.CreateChild(NodeValue::FromReal(1));
  Node* b = a->CreateChild(NodeValue::FromReal(2));
  b->CreateChild(NodeValue::FromReal(3));
  a->CreateChild(NodeValue::FromReal(4));
  a->ClearChildren();
  EXPECT_EQ(a->children.count, 0u);
  EXPECT_EQ(a->children.first, nullptr);
  EXPECT_EQ(*a->value.AsReal(), 1);
  EXPECT_EQ(a->parent, &root);
  EXPECT_EQ(root.children.count, 1u);
  a->ClearChildren();  // nothing to do
  EXPECT_EQ(a->children.count, 0u);
}

// Clearing one subtree leaves everything outside it untouched.
TEST(Node, ClearChildrenOfOneSubtreeLeavesSiblings) {
  Node root;
  Node* a = root.CreateChild(NodeValue::FromReal(1));
  Node* b = root.CreateChild(NodeValue::FromReal(2));
  Node* bChild = b->CreateChild(NodeValue::FromReal(3));
  for (int i = 0; i < 5; ++i) a->CreateChild(NodeValue::FromReal(i))->CreateChild(NodeValue());
  a->ClearChildren();
  EXPECT_EQ(b->children.first, ElementOf(bChild));
  EXPECT_EQ(Shape(root.children), (std::vector<ChildElement*>{ElementOf(a), ElementOf(b)}));
}

}  // namespace
}  // namespace vornik

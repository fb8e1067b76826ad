// The store's records and primitive operations, checked field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "failing_alloc.h"
#include "store/memory.h"
#include "store/slots.h"
#include "store/store.h"
#include "boundary/handle.h"
#include "tree/tree.h"

namespace vornik {
namespace {

// The whole shape of a list held by `holder`: walks forwards and backwards, checks the
// links (the first element's `prev` is the last), the count and every node's parent,
// and returns the elements in order.
std::vector<ChildElement*> Shape(Node& holder) {
  const ChildList& list = holder.children;
  std::vector<ChildElement*> forward;
  ChildElement* prev = nullptr;
  for (ChildElement* e = list.first; e; e = e->next) {
    if (prev) EXPECT_EQ(e->prev, prev);
    EXPECT_EQ(list.Before(e), prev);
    EXPECT_EQ(e->node.parent, &holder);
    forward.push_back(e);
    prev = e;
  }
  if (list.first) EXPECT_EQ(list.first->prev, prev);
  EXPECT_EQ(list.Last(), prev);
  EXPECT_EQ(list.count, forward.size());
  std::vector<ChildElement*> backward;
  for (ChildElement* e = list.Last(); e && backward.size() <= forward.size(); e = list.Before(e))
    backward.insert(backward.begin(), e);
  EXPECT_EQ(backward, forward);
  return forward;
}

ChildElement* Append(Node& holder, double x) {
  Node* node = holder.CreateChild();
  EXPECT_NE(node, nullptr);
  node->value.SetReal(x);
  return ElementOf(node);
}

std::uintptr_t AddressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Releases what a test made, so that later tests start from an empty holder.
struct Holder : Node {
  ~Holder() { ClearChildren(); }
};

// ---- NodeValue ----

TEST(NodeValue, SettersReplaceTheWholeValue) {
  Holder holder;
  NodeValue& v = holder.CreateChild()->value;
  ASSERT_EQ(v.kind, ValueKind::Real);
  EXPECT_EQ(v.Real(), 0.0);
  EXPECT_EQ(v.Chars(), nullptr);

  ASSERT_TRUE(v.SetString("hello"));
  ASSERT_EQ(v.kind, ValueKind::String);
  EXPECT_STREQ(v.Chars(), "hello");
  EXPECT_EQ(v.Real(), 0.0);

  ASSERT_TRUE(v.SetString(nullptr));
  ASSERT_EQ(v.kind, ValueKind::String);
  EXPECT_STREQ(v.Chars(), "");

  const std::size_t blocks = failing_alloc::LiveBlocks();
  v.SetReal(-0.0);
  ASSERT_EQ(v.kind, ValueKind::Real);
  EXPECT_TRUE(std::signbit(v.Real()));
  EXPECT_EQ(v.Chars(), nullptr);
  EXPECT_EQ(failing_alloc::LiveBlocks(), blocks - 1);  // the text went with its kind

  failing_alloc::ResetMade();
  v.SetReal(5.0);
  EXPECT_EQ(failing_alloc::Made(), 0u);  // a real lives in the node
}

// Which storage a text ends in: its own block is rewritten when the new text fits and
// is not much shorter; otherwise a new block of the new size replaces it.
TEST(NodeValue, TextsAreRewrittenInPlaceWhenTheyFit) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    bool inPlace;
  };
  const Case cases[] = {
      {"same length", "text 1234", "text 9876", true},
      {"shorter", "a longer text", "short", true},
      {"empty", "abc", "", true},
      {"longer", "short", "a longer text", false},
      {"much shorter", std::string(1000, 'x'), "tiny", false},
      {"shorter by the slack", std::string(200, 'y'), std::string(68, 'z'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holder holder;
    NodeValue& v = holder.CreateChild()->value;
    ASSERT_TRUE(v.SetString(c.before.c_str()));
    const char* lent = v.Chars();
    failing_alloc::ResetMade();
    ASSERT_TRUE(v.SetString(c.after.c_str()));
    EXPECT_STREQ(v.Chars(), c.after.c_str());
    EXPECT_EQ(v.Chars() == lent, c.inPlace);
    EXPECT_EQ(failing_alloc::Made(), c.inPlace ? 0u : 1u);
  }
}

// The host may pass back the pointer it was lent, or a pointer into it: the text is
// read whole before any of it is overwritten or released.
TEST(NodeValue, SettingFromItsOwnTextWorks) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;
  };
  const Case cases[] = {
      {"whole, in place", "overlap", 0},
      {"its tail, in place", "overlap", 4},
      {"its tail, into a smaller block", std::string(500, 'a') + "tail", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holder holder;
    NodeValue& v = holder.CreateChild()->value;
    ASSERT_TRUE(v.SetString(c.text.c_str()));
    ASSERT_TRUE(v.SetString(v.Chars() + c.offset));
    EXPECT_EQ(std::string(v.Chars()), c.text.substr(c.offset));
  }
}

TEST(NodeValue, RunningOutOfMemoryKeepsTheOldValue) {
  Holder holder;
  NodeValue& text = holder.CreateChild()->value;
  ASSERT_TRUE(text.SetString("before"));
  const char* lent = text.Chars();
  NodeValue& real = holder.CreateChild()->value;
  real.SetReal(2.5);
  const std::size_t bytes = failing_alloc::LiveBytes();
  {
    failing_alloc::Armed armed(1);
    EXPECT_FALSE(text.SetString("a text longer than the old one"));
    EXPECT_FALSE(real.SetString("x"));
    EXPECT_TRUE(text.SetString("fits"));  // in place: needs no memory
  }
  EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
  EXPECT_EQ(text.Chars(), lent);
  EXPECT_STREQ(text.Chars(), "fits");
  EXPECT_EQ(real.kind, ValueKind::Real);
  EXPECT_EQ(real.Real(), 2.5);
}

// ---- ChildList ----

TEST(ChildList, CreateChildAppends) {
  Holder holder;
  ChildElement* a = Append(holder, 1);
  // [a]
  EXPECT_EQ(holder.children.first, a);
  EXPECT_EQ(holder.children.Last(), a);
  EXPECT_EQ(a->prev, a);  // the first element's `prev` is the last
  EXPECT_EQ(a->next, nullptr);
  ChildElement* b = Append(holder, 2);
  ChildElement* c = Append(holder, 3);
  // [a, b, c]
  EXPECT_EQ(Shape(holder), (std::vector<ChildElement*>{a, b, c}));
  EXPECT_EQ(a->node.children.count, 0u);
}

TEST(ChildList, RemoveJoinsNeighboursAndReleases) {
  struct Case {
    const char* name;
    int removed;
    std::vector<int> left;
  };
  const Case cases[] = {
      {"first", 0, {1, 2, 3}},
      {"middle", 2, {0, 1, 3}},
      {"last", 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holder holder;
    std::vector<ChildElement*> e;
    for (int x = 0; x < 4; ++x) e.push_back(Append(holder, x));
    ASSERT_TRUE(e[c.removed]->node.value.SetString("released with its node"));
    Append(e[c.removed]->node, 9);  // and a child, released with it
    const std::size_t blocks = failing_alloc::LiveBlocks();
    const std::uint64_t name = NameOf(&e[c.removed]->node);
    holder.children.Remove(e[c.removed]);
    EXPECT_EQ(failing_alloc::LiveBlocks(), blocks - 1);
    std::vector<ChildElement*> left;
    for (int i : c.left) left.push_back(e[i]);
    EXPECT_EQ(Shape(holder), left);
    EXPECT_EQ(LiveNodeNamed(name), nullptr);
  }
  Holder only;
  only.children.Remove(Append(only, 1));
  EXPECT_EQ(only.children.first, nullptr);
  EXPECT_EQ(only.children.Last(), nullptr);
  EXPECT_EQ(only.children.count, 0u);
}

TEST(ChildList, TransferInRelinksTheSameElement) {
  Holder a, b;
  ChildElement* x = Append(a, 1);
  ChildElement* child = Append(x->node, 10);
  ChildElement* y = Append(b, 2);

  EXPECT_FALSE(b.children.TransferIn(y));  // already here: keeps its place
  EXPECT_EQ(Shape(b), std::vector<ChildElement*>{y});

  EXPECT_TRUE(b.children.TransferIn(x));
  x->node.parent = &b;  // the caller's part
  // a: []   b: [y, x]
  EXPECT_EQ(Shape(a).size(), 0u);
  EXPECT_EQ(a.children.first, nullptr);
  EXPECT_EQ(a.children.Last(), nullptr);
  EXPECT_EQ(Shape(b), (std::vector<ChildElement*>{y, x}));
  EXPECT_EQ(Shape(x->node), std::vector<ChildElement*>{child});

  // Out of the middle of a list.
  ChildElement* z = Append(b, 3);
  EXPECT_TRUE(a.children.TransferIn(x));
  x->node.parent = &a;
  EXPECT_EQ(Shape(b), (std::vector<ChildElement*>{y, z}));
  EXPECT_EQ(Shape(a), std::vector<ChildElement*>{x});
}

// The cursors must never name an element that left its list, nor the wrong position,
// whatever sequence of lookups, insertions, removals and moves runs over many lists;
// also when no cursor can be made for a new list and cursors are taken over.
TEST(ChildList, PositionsStayRightThroughLinksAndUnlinks) {
  for (const bool takenOver : {false, true}) {
    SCOPED_TRACE(takenOver ? "cursors taken over" : "a cursor per list");
    // A fresh store: the cursors made by earlier tests go too.
    Node empty;
    ReleaseAll(empty);
    constexpr int kLists = 100;  // more than the first room for cursors (64)
    Holder holders[kLists];
    Holder away;
    std::vector<ChildElement*> model[kLists];
    for (int l = 0; l < kLists; ++l)
      for (int i = 0; i < 30; ++i) model[l].push_back(Append(holders[l], i));
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int step = 0; step < 60000; ++step) {
      const unsigned l = next() % kLists;
      std::vector<ChildElement*>& m = model[l];
      ChildList& list = holders[l].children;
      const unsigned op = next() % 12;
      const unsigned pos = next() % (m.size() + 1);
      if (op < 5) {
        if (takenOver) failing_alloc::FailFrom(1);
        ChildElement* found = list.At(pos);
        failing_alloc::Disarm();
        EXPECT_EQ(found, pos < m.size() ? m[pos] : nullptr) << "step " << step;
      } else if (op < 7 && pos < m.size()) {
        if (takenOver) failing_alloc::FailFrom(1);
        const std::uint32_t found = list.PositionOf(m[pos]);
        failing_alloc::Disarm();
        EXPECT_EQ(found, pos) << "step " << step;
      } else if (op < 8 && pos < m.size()) {
        list.Remove(m[pos]);
        m.erase(m.begin() + pos);
      } else if (op == 8 && pos < m.size()) {
        away.children.TransferIn(m[pos]);
        m[pos]->node.parent = &away;
        m.erase(m.begin() + pos);
      } else if (op < 11) {
        Node* node = NewDetached();
        ASSERT_NE(node, nullptr);
        node->parent = &holders[l];
        list.LinkAt(ElementOf(node), pos);
        m.insert(m.begin() + pos, ElementOf(node));
      } else {
        m.push_back(Append(holders[l], step));
      }
      ASSERT_EQ(Shape(holders[l]), m) << "step " << step;
    }
  }
}

TEST(ChildList, AtWalksFromTheNearestKnownElement) {
  Holder holder;
  std::vector<ChildElement*> e;
  for (int i = 0; i < 10; ++i) e.push_back(Append(holder, i));
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(holder.children.At(i), e[i]);
  for (unsigned i = 10; i-- > 0;) EXPECT_EQ(holder.children.At(i), e[i]);
  EXPECT_EQ(holder.children.At(10), nullptr);
  EXPECT_EQ(holder.children.At(0xffffffffu), nullptr);
  Holder empty;
  EXPECT_EQ(empty.children.At(0), nullptr);
}

// A broken precondition stops a debug or sanitised build at once instead of becoming a
// quiet no-op or a corrupted list.
#ifndef NDEBUG
TEST(ChildListDeathTest, BrokenPreconditionsStopTheProgram) {
  struct Case {
    const char* name;
    void (*breakIt)(Node& a, Node& b);
  };
  const Case cases[] = {
      {"unlinking from a list the element is not in",
       [](Node& a, Node& b) { b.children.Unlink(a.children.first); }},
      {"linking an element that is still linked",
       [](Node& a, Node& b) { b.children.LinkLast(a.children.first); }},
      {"releasing an element that still holds a value",
       [](Node& a, Node&) {
         ChildElement* e = a.children.first;
         a.children.Unlink(e);
         slots::Release(e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto breakIt = [&c] {
      Holder a;
      Holder b;
      Append(a, 1);
      Append(a, 2);
      Append(b, 3);
      c.breakIt(a, b);
    };
    EXPECT_DEATH(breakIt(), "");
  }
}
#endif

// ---- Node ----

TEST(Node, ZeroStateAndNewChild) {
  Node n;
  EXPECT_EQ(n.value.kind, ValueKind::None);
  EXPECT_EQ(n.parent, nullptr);
  EXPECT_EQ(n.children.count, 0u);
  Holder holder;
  Node* child = holder.CreateChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, &holder);
  EXPECT_EQ(child->value.kind, ValueKind::Real);
  EXPECT_EQ(child->value.Real(), 0.0);
  EXPECT_FALSE(std::signbit(child->value.Real()));
  EXPECT_EQ(child->children.count, 0u);
}

TEST(Node, ClearChildrenKeepsTheNodeAndItsSiblings) {
  Holder root;
  ChildElement* a = Append(root, 1);
  ChildElement* b = Append(root, 2);
  ChildElement* bChild = Append(b->node, 3);
  std::vector<ChildElement*> released;
  for (int i = 0; i < 5; ++i) {
    released.push_back(Append(a->node, i));
    released.push_back(Append(released.back()->node, i));
    ASSERT_TRUE(released.back()->node.value.SetString("deep"));
  }
  std::vector<std::uint64_t> releasedNames;
  for (ChildElement* e : released) releasedNames.push_back(NameOf(&e->node));
  a->node.ClearChildren();
  EXPECT_EQ(Shape(a->node).size(), 0u);
  EXPECT_EQ(a->node.value.Real(), 1);
  EXPECT_EQ(a->node.parent, &root);
  EXPECT_EQ(Shape(root), (std::vector<ChildElement*>{a, b}));
  EXPECT_EQ(Shape(b->node), std::vector<ChildElement*>{bChild});
  for (std::uint64_t name : releasedNames) EXPECT_EQ(LiveNodeNamed(name), nullptr);
  a->node.ClearChildren();  // nothing to do
  EXPECT_EQ(a->node.children.count, 0u);
}

// ---- Slots ----

// Only the name of a live element finds it; numbers near it, a released element's
// name and numbers no slab has are answered null without reading outside the slabs.
TEST(Slots, OnlyLiveNamesAreFound) {
  Holder holder;
  ChildElement* live = Append(holder, 1);
  ChildElement* neighbour = Append(holder, 2);
  ChildElement* gone = Append(holder, 3);
  const std::uint64_t name = NameOf(&live->node);
  const std::uint64_t goneName = NameOf(&gone->node);
  holder.children.Remove(gone);
  const std::uint64_t slot = std::uint64_t{1} << slots::kGenerationBits;
  struct Case {
    const char* name;
    std::uint64_t number;
    Node* found;
  };
  const Case cases[] = {
      {"a live element", name, &live->node},
      {"its neighbour", NameOf(&neighbour->node), &neighbour->node},
      {"+1", name + 1, nullptr},
      {"-1", name - 1, nullptr},
      {"+8", name + 8, nullptr},
      {"the next slot, same generation", name + slot, nullptr},
      {"+2^32", name + (std::uint64_t{1} << 32), nullptr},
      {"the generation alone", name & (slot - 1), nullptr},
      {"a released element", goneName, nullptr},
      {"zero", 0, nullptr},
      {"2^53 - 1", (std::uint64_t{1} << 53) - 1, nullptr},
      {"all ones", ~std::uint64_t{0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LiveNodeNamed(c.number), c.found);
  }
  EXPECT_NE(name, 0u);
  EXPECT_LT(name, std::uint64_t{1} << 53);
  // The name stays through a move.
  Holder other;
  ASSERT_TRUE(other.children.TransferIn(live));
  live->node.parent = &other;
  EXPECT_EQ(NameOf(&live->node), name);
  EXPECT_EQ(LiveNodeNamed(name), &live->node);
}

// A name forged from its parts: (slab field, offset in the slab, generation), packed
// as the slots pack a real one. The slab field is the slab's number + 1.
std::uint64_t Forge(std::uint64_t slabField, std::uint64_t offset, std::uint64_t generation) {
  unsigned offsetBits = 0;
  while ((std::size_t{1} << offsetBits) < memory::kSlabBytes) ++offsetBits;
  return ((slabField << offsetBits | offset) << slots::kGenerationBits | generation) &
         ((std::uint64_t{1} << 53) - 1);
}

// The parts of a live element's name.
struct NameParts {
  std::uint64_t name, slabField, offset, generation;
};

NameParts PartsOf(const Node* node) {
  const std::uint64_t name = NameOf(node);
  const std::uint64_t id = name >> slots::kGenerationBits;
  const std::uint64_t generationMask = (std::uint64_t{1} << slots::kGenerationBits) - 1;
  std::uint64_t offsetBits = 0;
  while ((std::size_t{1} << offsetBits) < memory::kSlabBytes) ++offsetBits;
  return {name, id >> offsetBits, id & (memory::kSlabBytes - 1), name & generationMask};
}

// Numbers that name no node, made from the one live element of a store fresh from a
// load: the slab field 0 (which wraps below the first slab), past the last slab, every
// class of offset in the live slab, the live name with its generation one off.
struct ForgedCase {
  const char* name;
  std::uint64_t (*forge)(const NameParts& live);
};

constexpr std::uint64_t kSlot = sizeof(ChildElement);
constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << slots::kGenerationBits) - 1;

const ForgedCase kForged[] = {
    {"1: slab field 0, offset 0", [](const NameParts&) { return std::uint64_t{1}; }},
    {"slab field 0, the live slot", [](const NameParts& l) { return Forge(0, l.offset, l.generation); }},
    {"slab field 0, the header", [](const NameParts& l) { return Forge(0, 0, l.generation); }},
    {"slab field 0, inside the header", [](const NameParts& l) { return Forge(0, 4, l.generation); }},
    {"slab field 0, the last byte", [](const NameParts& l) { return Forge(0, memory::kSlabBytes - 1, l.generation); }},
    {"past the last slab", [](const NameParts& l) { return Forge(l.slabField + 1, l.offset, l.generation); }},
    {"far past the last slab", [](const NameParts& l) { return Forge(~std::uint64_t{0}, l.offset, l.generation); }},
    {"the live slab's header", [](const NameParts& l) { return Forge(l.slabField, 0, l.generation); }},
    {"inside the header", [](const NameParts& l) { return Forge(l.slabField, 8, l.generation); }},
    {"inside the live slot", [](const NameParts& l) { return Forge(l.slabField, l.offset + 8, l.generation); }},
    {"the slot after the last handed out",
     [](const NameParts& l) { return Forge(l.slabField, l.offset + kSlot, l.generation); }},
    {"the last byte of the slab",
     [](const NameParts& l) { return Forge(l.slabField, memory::kSlabBytes - 1, l.generation); }},
    {"generation + 1",
     [](const NameParts& l) { return Forge(l.slabField, l.offset, (l.generation + 1) & kGenerationMask); }},
    {"generation - 1",
     [](const NameParts& l) { return Forge(l.slabField, l.offset, (l.generation - 1) & kGenerationMask); }},
    {"2^53 - 1", [](const NameParts&) { return (std::uint64_t{1} << 53) - 1; }},
    {"all ones", [](const NameParts&) { return ~std::uint64_t{0}; }},
};

// Makes the one live node of a fresh store (which looks nothing up) and asks for a forged
// name: true when it was refused. The live name itself is found afterwards.
bool ForgedIsRefusedFirst(const ForgedCase& c) {
  Node* live = NewDetached();
  if (!live) return false;
  const NameParts parts = PartsOf(live);
  const bool refused = LiveNodeNamed(c.forge(parts)) == nullptr;
  const bool found = LiveNodeNamed(parts.name) == live;
  ReleaseDetached(live);
  return refused && found;
}

// The first lookup of a process that has just loaded the store: each case runs in a
// process of its own (the death-test runner starts this program again), so nothing was
// looked up or made before it.
TEST(SlotsDeathTest, AForgedNameIsRefusedAsTheFirstLookupAfterALoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const ForgedCase& c : kForged) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(std::exit(ForgedIsRefusedFirst(c) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  }
  // And before any slab exists.
  EXPECT_EXIT(std::exit(LiveNodeNamed(1) == nullptr && LiveNodeNamed(Forge(1, 64, 0)) == nullptr ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

// The same after the library's teardown, which puts the store back as it was at load:
// also from a store that had many slabs and had looked names up in them.
TEST(Slots, AForgedNameIsRefusedAsTheFirstLookupAfterTheTeardown) {
  for (const ForgedCase& c : kForged) {
    SCOPED_TRACE(c.name);
    tree::ReleaseAll(&RootNode);
    EXPECT_EQ(LiveNodeNamed(1), nullptr);
    tree::ReleaseAll(&RootNode);
    EXPECT_TRUE(ForgedIsRefusedFirst(c));
    {
      Holder holder;
      const std::size_t perSlab = memory::kSlabBytes / sizeof(ChildElement);
      for (std::size_t i = 0; i < 3 * perSlab; ++i) Append(holder, 1);
      EXPECT_NE(LiveNodeNamed(NameOf(&holder.children.Last()->node)), nullptr);
    }
    tree::ReleaseAll(&RootNode);
    EXPECT_TRUE(ForgedIsRefusedFirst(c));
  }
}

// A released slot is handed out again only after kHoldBack more elements were made.
TEST(Slots, ReleasedSlotsComeBackLate) {
  Holder holder;
  ChildElement* released = Append(holder, 1);
  holder.children.Remove(released);
  for (std::uint32_t i = 0; i < slots::kHoldBack; ++i) {
    ChildElement* made = Append(holder, 2);
    ASSERT_NE(made, released) << "made " << i << " after the release";
    holder.children.Remove(made);
  }
  // Its memory is used again in the end: the queue is first in, first out.
  bool reused = false;
  for (int i = 0; i < 1'000'000 && !reused; ++i) {
    ChildElement* made = Append(holder, 3);
    reused = made == released;
    holder.children.Remove(made);
  }
  EXPECT_TRUE(reused);
}

// Fills the newest slab and returns with slabs refused, so that every element made from
// then on is the oldest released one, held back or not.
void FillTheLastSlab(Holder& filler, failing_alloc::Armed&) {
  while (filler.CreateChild()) {
  }
}

// A released element's name stays refused while its slot is handed out 65535 more
// times, and names the slot's element again at the 65536th: the generation has 16 bits.
TEST(Slots, AReleasedNameComesBackAfter65536Uses) {
  Node empty;
  ReleaseAll(empty);  // no released slot of earlier tests in the queue
  Holder holder;
  ChildElement* first = Append(holder, 1);
  {
    Holder filler;
    failing_alloc::Armed armed(1);
    FillTheLastSlab(filler, armed);
    const std::uint64_t name = NameOf(&first->node);
    holder.children.Remove(first);
    for (std::uint32_t use = 1; use < 65536; ++use) {
      Node* again = holder.CreateChild();
      ASSERT_EQ(again, &first->node) << "the one free slot";
      ASSERT_NE(NameOf(again), name) << "use " << use;
      ASSERT_EQ(LiveNodeNamed(name), nullptr) << "use " << use;
      holder.children.Remove(ElementOf(again));
    }
    Node* wrapped = holder.CreateChild();
    ASSERT_EQ(wrapped, &first->node);
    EXPECT_EQ(NameOf(wrapped), name);
    EXPECT_EQ(LiveNodeNamed(name), wrapped);
  }
}

// Generations start at values mixed per slot and per load: neighbouring slots do not
// share or follow each other's, and the first slot of a new load is named otherwise.
TEST(Slots, GenerationsStartApartPerSlotAndPerLoad) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << slots::kGenerationBits) - 1;
  std::vector<std::uint64_t> firstNames;
  for (int load = 0; load < 3; ++load) {
    Node empty;
    ReleaseAll(empty);
    Holder holder;
    std::set<std::uint64_t> generations;
    std::set<std::uint64_t> steps;
    std::uint64_t previous = 0;
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t name = NameOf(&Append(holder, i)->node);
      if (i == 0) firstNames.push_back(name);
      generations.insert(name & kMask);
      if (i > 0) steps.insert((name - previous) & kMask);
      previous = name;
    }
    EXPECT_GT(generations.size(), 190u);
    EXPECT_GT(steps.size(), 190u);
  }
  EXPECT_NE(firstNames[0], firstNames[1]);
  EXPECT_NE(firstNames[1], firstNames[2]);
  EXPECT_EQ(LiveNodeNamed(firstNames[0]), nullptr);
}

// When no new slab can be had, released slots are handed out even while held back, the
// oldest first; only when none is left is no element made, and nothing changes.
TEST(Slots, RunningOutOfSlabsUsesHeldBackSlotsThenMakesNothing) {
  Holder holder;
  ChildElement* released = Append(holder, 1);
  const std::uint64_t releasedName = NameOf(&released->node);
  holder.children.Remove(released);
  std::vector<ChildElement*> made;
  const std::size_t blocks = failing_alloc::LiveBlocks();
  {
    failing_alloc::Armed armed(1);
    // Earlier tests may have left millions of released slots.
    const std::size_t bound = std::size_t{1} << 26;
    while (made.size() < bound) {
      Node* node = holder.CreateChild();
      if (!node) break;
      made.push_back(ElementOf(node));
    }
    ASSERT_LT(made.size(), bound) << "no slab was ever needed";
    EXPECT_EQ(holder.CreateChild(), nullptr);
  }
  EXPECT_NE(std::find(made.begin(), made.end(), released), made.end());
  EXPECT_EQ(LiveNodeNamed(releasedName), nullptr);  // its slot is back, under a new name
  EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
  EXPECT_EQ(Shape(holder), made);
  for (ChildElement* e : made) EXPECT_EQ(LiveNodeNamed(NameOf(&e->node)), &e->node);
  Node* after = holder.CreateChild();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(LiveNodeNamed(NameOf(after)), after);
}

// Elements spread over many slabs are all found, as the table of slabs grows.
TEST(Slots, ManySlabsAreAllFound) {
  Holder holder;
  std::vector<ChildElement*> made;
  std::set<std::uintptr_t> slabs;
  const std::size_t perSlab = memory::kSlabBytes / sizeof(ChildElement);
  for (std::size_t i = 0; i < 40 * perSlab; ++i) {
    made.push_back(Append(holder, static_cast<double>(i)));
    slabs.insert(AddressOf(made.back()) & ~(memory::kSlabBytes - 1));
  }
  EXPECT_GE(slabs.size(), 40u);
  for (std::size_t i = 0; i < made.size(); i += 97) {
    const std::uint64_t name = NameOf(&made[i]->node);
    EXPECT_EQ(LiveNodeNamed(name), &made[i]->node);
    EXPECT_EQ(LiveNodeNamed(name ^ 1), nullptr);
  }
}

}  // namespace
}  // namespace vornik

// The store's records and primitive operations, checked field by field, with the
// store's own invariant check run after every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/failing_alloc.h"
#include "store/cursors.h"
#include "store/memory.h"
#include "store/names.h"
#include "store/positions.h"
#include "store/slots.h"
#include "store/store.h"
#include "store/texts.h"
#include "tree/tree.h"

namespace vornik {
namespace {

// Every invariant the store keeps holds now.
#define EXPECT_INVARIANTS() EXPECT_STREQ(CheckInvariants(), nullptr)
#define ASSERT_INVARIANTS() ASSERT_STREQ(CheckInvariants(), nullptr)

// Each test starts from a store as at load, and leaves it whole.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseStore();
    ASSERT_INVARIANTS();
  }
  void TearDown() override { EXPECT_INVARIANTS(); }
};

using Value = Store;
using Children = Store;
using Nodes = Store;
using Slots = Store;
using Invariants = Store;

// The whole shape of the children of `holder`: walks forwards and backwards, checks the
// links (the first element's `prev` is the last), the count and every node's parent,
// and returns the elements in order.
std::vector<ChildElement*> Shape(Node& holder) {
  std::vector<ChildElement*> forward;
  ChildElement* prev = nullptr;
  for (ChildElement* e = holder.first; e; e = e->next) {
    if (prev) EXPECT_EQ(e->prev, prev);
    EXPECT_EQ(holder.ElementBefore(e), prev);
    EXPECT_EQ(e->node.parent, &holder);
    forward.push_back(e);
    prev = e;
  }
  if (holder.first) EXPECT_EQ(holder.first->prev, prev);
  EXPECT_EQ(holder.LastElement(), prev);
  EXPECT_EQ(holder.count, forward.size());
  std::vector<ChildElement*> backward;
  for (ChildElement* e = holder.LastElement(); e && backward.size() <= forward.size();
       e = holder.ElementBefore(e))
    backward.insert(backward.begin(), e);
  EXPECT_EQ(backward, forward);
  return forward;
}

// The store takes and gives a real's bits; the cases here are written as reals.
std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double RealOf(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

ChildElement* Append(Node& holder, double x) {
  Node* node = holder.CreateChild();
  EXPECT_NE(node, nullptr);
  node->SetReal(BitsOf(x));
  return ElementOf(node);
}

std::uintptr_t AddressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A node outside the slots that holds children, as the root does; it releases them, and
// drops its cursor, when it goes.
struct Holder : Node {
  ~Holder() { ReleaseChildren(); }
};

// ---- Values ----

TEST_F(Value, SettersReplaceTheWholeValue) {
  Holder holder;
  Node& v = *holder.CreateChild();
  ASSERT_EQ(v.kind, ValueKind::Real);
  EXPECT_EQ(RealOf(v.Real()), 0.0);
  EXPECT_EQ(v.Chars(), nullptr);

  ASSERT_TRUE(v.SetString("hello"));
  ASSERT_EQ(v.kind, ValueKind::String);
  EXPECT_STREQ(v.Chars(), "hello");
  EXPECT_EQ(RealOf(v.Real()), 0.0);
  EXPECT_INVARIANTS();

  ASSERT_TRUE(v.SetString(nullptr));
  ASSERT_EQ(v.kind, ValueKind::String);
  EXPECT_STREQ(v.Chars(), "");

  const std::size_t blocks = failing_alloc::LiveBlocks();
  v.SetReal(BitsOf(-0.0));
  ASSERT_EQ(v.kind, ValueKind::Real);
  EXPECT_TRUE(std::signbit(RealOf(v.Real())));
  EXPECT_EQ(v.Chars(), nullptr);
  EXPECT_EQ(failing_alloc::LiveBlocks(), blocks - 1);  // the text went with its kind
  EXPECT_INVARIANTS();

  failing_alloc::ResetMade();
  v.SetReal(BitsOf(5.0));
  EXPECT_EQ(failing_alloc::Made(), 0u);  // a real lives in the node
}

// The kinds with no payload: each replaces a text (its block released) and a real, is
// replaced by either, and is copied as it is, over a text and a real alike; a node keeps
// its children whatever its kind becomes. None of it allocates but a text's set.
TEST_F(Value, KindsWithNoPayload) {
  const ValueKind kinds[] = {ValueKind::Null, ValueKind::False, ValueKind::True, ValueKind::Array,
                             ValueKind::Object};
  for (ValueKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    Holder holder;
    Node& v = *holder.CreateChild();
    Node& child = *v.CreateChild();
    child.SetReal(BitsOf(7.0));
    ASSERT_TRUE(v.SetString("a text the kind replaces"));
    const std::size_t blocks = failing_alloc::LiveBlocks();
    failing_alloc::ResetMade();
    v.SetKind(kind);
    EXPECT_EQ(v.kind, kind);
    EXPECT_EQ(v.Chars(), nullptr);
    EXPECT_EQ(v.Real(), 0u);
    EXPECT_EQ(v.TextCapacity(), 0u);
    EXPECT_EQ(failing_alloc::LiveBlocks(), blocks - 1);
    EXPECT_EQ(failing_alloc::Made(), 0u);
    EXPECT_EQ(v.count, 1u);
    EXPECT_EQ(&v.first->node, &child);
    EXPECT_INVARIANTS();

    // Copied over a text and over a real.
    Node& text = *holder.CreateChild();
    ASSERT_TRUE(text.SetString("x"));
    Node& real = *holder.CreateChild();
    real.SetReal(BitsOf(2.5));
    for (Node* to : {&text, &real}) {
      ASSERT_TRUE(to->CopyValueFrom(v));
      EXPECT_EQ(to->kind, kind);
      EXPECT_EQ(to->Chars(), nullptr);
      EXPECT_EQ(to->Real(), 0u);
    }
    EXPECT_EQ(failing_alloc::LiveBlocks(), blocks - 1);
    EXPECT_INVARIANTS();

    // A real, a text and a copy of either replace the kind.
    v.SetReal(BitsOf(-1.0));
    EXPECT_EQ(v.kind, ValueKind::Real);
    EXPECT_EQ(RealOf(v.Real()), -1.0);
    text.SetKind(kind);
    ASSERT_TRUE(text.SetString("back"));
    EXPECT_STREQ(text.Chars(), "back");
    real.SetKind(kind);
    ASSERT_TRUE(real.CopyValueFrom(text));
    EXPECT_STREQ(real.Chars(), "back");
    EXPECT_EQ(v.count, 1u);
    EXPECT_INVARIANTS();
  }
}

// A real is kept as its bytes: every bit of it comes back, through a set and a copy,
// a signalling NaN's too (only the boundary quiets one, as it takes it from the host).
TEST_F(Value, RealsKeepEveryBit) {
  Holder holder;
  Node& from = *holder.CreateChild();
  Node& to = *holder.CreateChild();
  ASSERT_TRUE(to.SetString("replaced by the copy"));
  for (std::uint64_t bits : {0x7FF0000000000001ull, 0xFFF8000000000123ull, 0x8000000000000000ull,
                             0x0000000000000001ull, 0x7FEFFFFFFFFFFFFFull}) {
    from.SetReal(bits);
    ASSERT_TRUE(to.CopyValueFrom(from));
    EXPECT_EQ(to.kind, ValueKind::Real);
    std::uint64_t copied;
    std::memcpy(&copied, to.payload.realBytes, sizeof copied);
    EXPECT_EQ(copied, bits);
    EXPECT_EQ(to.Real(), bits);
  }
  EXPECT_INVARIANTS();
}

// Which storage a text ends in: its own block is rewritten when the new text fits and
// is not much shorter; otherwise a new block of the new size replaces it.
TEST_F(Value, TextsAreRewrittenInPlaceWhenTheyFit) {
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
    Node& v = *holder.CreateChild();
    ASSERT_TRUE(v.SetString(c.before.c_str()));
    const char* lent = v.Chars();
    failing_alloc::ResetMade();
    ASSERT_TRUE(v.SetString(c.after.c_str()));
    EXPECT_STREQ(v.Chars(), c.after.c_str());
    EXPECT_EQ(v.Chars() == lent, c.inPlace);
    EXPECT_EQ(failing_alloc::Made(), c.inPlace ? 0u : 1u);
    EXPECT_INVARIANTS();
  }
}

// The host may pass back the pointer it was lent, or a pointer into it: the text is
// read whole before any of it is overwritten or released.
TEST_F(Value, SettingFromItsOwnTextWorks) {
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
    Node& v = *holder.CreateChild();
    ASSERT_TRUE(v.SetString(c.text.c_str()));
    ASSERT_TRUE(v.SetString(v.Chars() + c.offset));
    EXPECT_EQ(std::string(v.Chars()), c.text.substr(c.offset));
    EXPECT_INVARIANTS();
  }
}

TEST_F(Value, RunningOutOfMemoryKeepsTheOldValue) {
  Holder holder;
  Node& text = *holder.CreateChild();
  ASSERT_TRUE(text.SetString("before"));
  const char* lent = text.Chars();
  Node& real = *holder.CreateChild();
  real.SetReal(BitsOf(2.5));
  const std::size_t bytes = failing_alloc::LiveBytes();
  {
    failing_alloc::Armed armed(1);
    // Each new text is of a size no text held has, so its block needs memory: a text
    // of a size held could be cut from the chunk that holds the others.
    EXPECT_FALSE(text.SetString("a text longer than the old one"));
    EXPECT_FALSE(real.SetString("another text, of a length of its own"));
    EXPECT_INVARIANTS();
    EXPECT_TRUE(text.SetString("fits"));  // in place: needs no memory
  }
  EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
  EXPECT_EQ(text.Chars(), lent);
  EXPECT_STREQ(text.Chars(), "fits");
  EXPECT_EQ(real.kind, ValueKind::Real);
  EXPECT_EQ(RealOf(real.Real()), 2.5);
}

// ---- Texts' blocks ----

// Every text, short (cut from a chunk) or long (a heap block of its own), across the
// size where one gives way to the other: its block ends on a whole word from its
// header's start, past its capacity, and the bytes from its NUL to the end are zeros.
TEST_F(Value, TextBlocksEndOnAWordOfZeros) {
  Holder holder;
  for (std::size_t length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    Node& v = *holder.CreateChild();
    const std::string text(length, 'k');
    ASSERT_TRUE(v.SetString(text.c_str()));
    const char* chars = v.Chars();
    const char* end = v.TextBlockEnd();
    EXPECT_EQ(v.TextCapacity(), length + 1);
    EXPECT_GE(static_cast<std::size_t>(end - chars), length + 1);
    EXPECT_LT(static_cast<std::size_t>(end - chars), length + 1 + 8);
    EXPECT_EQ(static_cast<std::size_t>(end - chars + sizeof(std::size_t)) % 8, 0u);
    EXPECT_EQ(std::string(chars), text);
    for (const char* p = chars + length; p < end; ++p) EXPECT_EQ(*p, '\0');
  }
  EXPECT_INVARIANTS();
}

// Short texts of one size share a chunk: the first asks for memory, the next do not,
// a released block is handed out again first, and the chunk goes back to the heap with
// the last of its texts, not before.
TEST_F(Value, ShortTextsShareAChunkThatGoesWithTheLast) {
  Holder holder;
  std::vector<Node*> texts;
  for (int i = 0; i < 8; ++i) texts.push_back(holder.CreateChild());
  const std::size_t bytes = failing_alloc::LiveBytes();
  const std::size_t blocks = failing_alloc::LiveBlocks();
  failing_alloc::ResetMade();
  for (Node* v : texts) ASSERT_TRUE(v->SetString("text 1234"));
  EXPECT_EQ(failing_alloc::Made(), 1u);  // the chunk, for all eight
  EXPECT_INVARIANTS();

  failing_alloc::ResetMade();
  ASSERT_TRUE(texts[5]->SetString("another one, of another size"));
  EXPECT_EQ(failing_alloc::Made(), 1u);  // a chunk of its own size
  const char* freed = texts[3]->Chars();
  texts[3]->SetReal(BitsOf(1));
  ASSERT_TRUE(texts[3]->SetString("text 5678"));
  EXPECT_EQ(texts[3]->Chars(), freed);  // the block released last, handed out again
  EXPECT_EQ(failing_alloc::Made(), 1u);
  EXPECT_INVARIANTS();

  const std::size_t held = failing_alloc::LiveBlocks();
  for (Node* v : texts)
    if (v != texts[5]) v->SetReal(BitsOf(0));
  EXPECT_EQ(failing_alloc::LiveBlocks(), held - 1);  // their chunk went with the last
  texts[5]->SetReal(BitsOf(0));
  EXPECT_EQ(failing_alloc::LiveBlocks(), held - 2);
  EXPECT_INVARIANTS();
  EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
  EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
}

// Every length of text on every build has a header that says where its block lies: on
// a 32-bit build a text of up to three bytes has a block of one word whose first half
// is the header. Each length's texts go back to their chunk, which goes back with the
// last of them, and replacing one by a longer text gives its block back as well.
TEST_F(Value, TextsOfEveryLengthGoBackToTheirChunks) {
  Holder holder;
  std::vector<Node*> nodes;
  for (int i = 0; i < 40; ++i) nodes.push_back(holder.CreateChild());
  const std::size_t bytes = failing_alloc::LiveBytes();
  const std::size_t blocks = failing_alloc::LiveBlocks();
  const std::string longer(100, 'L');
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    const std::string text(length, 'a');
    for (Node* v : nodes) ASSERT_TRUE(v->SetString(text.c_str()));
    ASSERT_INVARIANTS();
    for (Node* v : nodes) {
      EXPECT_EQ(v->TextCapacity(), length + 1);
      EXPECT_EQ(v->Chars(), text);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (i % 2) {
        ASSERT_TRUE(nodes[i]->SetString(longer.c_str()));
      } else {
        nodes[i]->SetReal(BitsOf(1));
      }
    }
    ASSERT_INVARIANTS();
    for (Node* v : nodes) v->SetReal(BitsOf(0));
    EXPECT_EQ(texts::Chunks(), 0u);
    EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
    EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
  }
}

// Many texts of each of a few sizes, made and released in an order that leaves chunks
// full, partly used and empty along the way: every text keeps its bytes, the chunks'
// records add up after every step, and nothing is held once they are all gone.
TEST_F(Value, ChunksFillAndEmptyInAnyOrder) {
  Holder holder;
  std::vector<Node*> nodes;
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) nodes.push_back(holder.CreateChild());
  const std::size_t bytes = failing_alloc::LiveBytes();
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(std::string(1 + i % 3 * 10, static_cast<char>('a' + i % 26)) + std::to_string(i));
    ASSERT_TRUE(nodes[i]->SetString(texts.back().c_str()));
  }
  ASSERT_INVARIANTS();
  // Every third text released, then every other of those made again with a new text.
  for (std::size_t i = 0; i < nodes.size(); i += 3) nodes[i]->SetReal(BitsOf(0));
  ASSERT_INVARIANTS();
  for (std::size_t i = 0; i < nodes.size(); i += 6) {
    texts[i] = "again " + std::to_string(i);
    ASSERT_TRUE(nodes[i]->SetString(texts[i].c_str()));
  }
  ASSERT_INVARIANTS();
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->kind == ValueKind::String) EXPECT_EQ(nodes[i]->Chars(), texts[i]) << i;
  for (std::size_t i = nodes.size(); i-- > 0;) nodes[i]->SetReal(BitsOf(0));
  EXPECT_INVARIANTS();
  EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
}

// The longest text cut from a chunk: its block, a header word and its bytes with the
// NUL rounded up to whole words, is 256 bytes (247 bytes of text on 64-bit builds, 251
// on 32-bit ones). A second text of that length needs no memory of its own; one a byte
// longer is a heap block of its own each time.
TEST_F(Value, TextsUpTo256BytesABlockShareChunks) {
  Holder holder;
  const std::size_t longest = 256 - sizeof(std::size_t) - 1;
  for (const auto& [length, madeBySecond] : {std::pair{longest, 0u}, std::pair{longest + 1, 1u}}) {
    SCOPED_TRACE(length);
    Node& first = *holder.CreateChild();
    Node& second = *holder.CreateChild();
    const std::string text(length, 'k');
    ASSERT_TRUE(first.SetString(text.c_str()));
    failing_alloc::ResetMade();
    ASSERT_TRUE(second.SetString(text.c_str()));
    EXPECT_EQ(failing_alloc::Made(), madeBySecond);
  }
  EXPECT_INVARIANTS();
}

// A chunk that is full needs a new one for the next text of its size: refused when
// memory runs out, with nothing changed.
TEST_F(Value, AFullChunkAsksForANewOne) {
  Holder holder;
  std::vector<Node*> nodes;
  for (int i = 0; i < 1000; ++i) nodes.push_back(holder.CreateChild(BitsOf(2.5)));
  std::size_t at = 0;
  failing_alloc::ResetMade();
  ASSERT_TRUE(nodes[at++]->SetString("x"));
  EXPECT_EQ(failing_alloc::Made(), 1u);
  for (;;) {  // until the first chunk is full
    failing_alloc::ResetMade();
    ASSERT_TRUE(nodes[at++]->SetString("y"));
    if (failing_alloc::Made() != 0) break;
  }
  EXPECT_GT(at, 16u);
  const std::size_t bytes = failing_alloc::LiveBytes();
  {
    failing_alloc::Armed armed(1);
    // The second chunk fills with no memory asked for; then a third is refused.
    while (nodes[at]->SetString("z")) ASSERT_LT(++at, nodes.size());
  }
  EXPECT_EQ(nodes[at]->kind, ValueKind::Real);
  EXPECT_EQ(RealOf(nodes[at]->Real()), 2.5);
  EXPECT_EQ(failing_alloc::LiveBytes(), bytes);
  EXPECT_STREQ(nodes[at - 1]->Chars(), "z");
  EXPECT_INVARIANTS();
}

// ---- Children ----

TEST_F(Children, CreateChildAppends) {
  Holder holder;
  ChildElement* a = Append(holder, 1);
  // [a]
  EXPECT_EQ(holder.first, a);
  EXPECT_EQ(holder.LastElement(), a);
  EXPECT_EQ(a->prev, a);  // the first element's `prev` is the last
  EXPECT_EQ(a->next, nullptr);
  EXPECT_INVARIANTS();
  ChildElement* b = Append(holder, 2);
  ChildElement* c = Append(holder, 3);
  // [a, b, c]
  EXPECT_EQ(Shape(holder), (std::vector<ChildElement*>{a, b, c}));
  EXPECT_EQ(a->node.count, 0u);
  EXPECT_INVARIANTS();
}

TEST_F(Children, RemoveAndReleaseJoinsNeighboursAndReleases) {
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
    ASSERT_TRUE(e[c.removed]->node.SetString("released with its node"));
    Append(e[c.removed]->node, 9);  // and a child, released with it
    const std::size_t blocks = failing_alloc::LiveBlocks();
    const std::uint64_t name = NameOf(&e[c.removed]->node);
    holder.RemoveAndRelease(e[c.removed]);
    EXPECT_INVARIANTS();
    EXPECT_EQ(failing_alloc::LiveBlocks(), blocks - 1);
    std::vector<ChildElement*> left;
    for (int i : c.left) left.push_back(e[i]);
    EXPECT_EQ(Shape(holder), left);
    EXPECT_EQ(LiveNodeNamed(name), nullptr);
    EXPECT_FALSE(e[c.removed]->Live());
  }
  Holder only;
  only.RemoveAndRelease(Append(only, 1));
  EXPECT_INVARIANTS();
  EXPECT_EQ(only.first, nullptr);
  EXPECT_EQ(only.LastElement(), nullptr);
  EXPECT_EQ(only.count, 0u);
}

TEST_F(Children, TransferInRelinksTheSameElement) {
  Holder a, b;
  ChildElement* x = Append(a, 1);
  ChildElement* child = Append(x->node, 10);
  ChildElement* y = Append(b, 2);

  EXPECT_FALSE(b.TransferIn(y));  // already here: keeps its place
  EXPECT_EQ(Shape(b), std::vector<ChildElement*>{y});
  EXPECT_INVARIANTS();

  EXPECT_TRUE(b.TransferIn(x));
  x->node.parent = &b;  // the caller's part
  EXPECT_INVARIANTS();
  // a: []   b: [y, x]
  EXPECT_EQ(Shape(a).size(), 0u);
  EXPECT_EQ(a.first, nullptr);
  EXPECT_EQ(a.LastElement(), nullptr);
  EXPECT_EQ(Shape(b), (std::vector<ChildElement*>{y, x}));
  EXPECT_EQ(Shape(x->node), std::vector<ChildElement*>{child});

  // Out of the middle of a list.
  ChildElement* z = Append(b, 3);
  EXPECT_TRUE(a.TransferIn(x));
  x->node.parent = &a;
  EXPECT_INVARIANTS();
  EXPECT_EQ(Shape(b), (std::vector<ChildElement*>{y, z}));
  EXPECT_EQ(Shape(a), std::vector<ChildElement*>{x});
}

// What is wrong with the index of a holder's children, which the store's check does not
// reach (a holder is no slot): null when it has none or it is right.
const char* IndexFault(const Node& holder) {
  std::size_t runs = 0;
  return positions::Indexed(holder.first) ? positions::Check(holder.first, holder.count, &runs) : nullptr;
}

// Any element, with its subtree, to the end of another list: the first, one inside, the
// last and the only one, to an empty list and to one with children. Both lists are
// walked both ways after each move, so a `prev` left pointing at the moved element (the
// first's, which names the last) shows.
TEST_F(Children, TransferInTakesAnyElementToTheEnd) {
  for (std::size_t size = 1; size <= 4; ++size) {
    for (std::size_t moved = 0; moved < size; ++moved) {
      for (std::size_t present = 0; present <= 2; present += 2) {
        SCOPED_TRACE(testing::Message() << "element " << moved << " of " << size << " to a list of " << present);
        Holder from, to;
        std::vector<ChildElement*> left, right;
        for (std::size_t i = 0; i < size; ++i) left.push_back(Append(from, static_cast<double>(i)));
        for (std::size_t i = 0; i < present; ++i) right.push_back(Append(to, 10.0 + i));
        ChildElement* below = Append(left[moved]->node, 100);
        ASSERT_TRUE(to.TransferIn(left[moved]));
        right.push_back(left[moved]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(moved));
        EXPECT_EQ(Shape(from), left);
        EXPECT_EQ(Shape(to), right);
        EXPECT_EQ(Shape(right.back()->node), std::vector<ChildElement*>{below});
        EXPECT_INVARIANTS();
        // And back, to the end of the list it came from.
        ASSERT_TRUE(from.TransferIn(right.back()));
        left.push_back(right.back());
        right.pop_back();
        EXPECT_EQ(Shape(from), left);
        EXPECT_EQ(Shape(to), right);
        EXPECT_INVARIANTS();
      }
    }
  }
}

// The same moves between lists that keep a cursor or an index: every position read
// after each move is the element there, and the index and cursor stay right.
TEST_F(Children, TransferInKeepsCursorsAndIndexesRight) {
  const std::uint32_t kLong = positions::kLongList * 2;
  struct Case {
    const char* name;
    std::uint32_t fromSize, toSize;
    bool readFrom;  // the old list read in the middle, and so given a cursor
  };
  const Case cases[] = {
      {"from a list with a cursor", 20, 3, true},
      {"from an indexed list", kLong, 3, true},
      {"from a plain list to an indexed one", 48, kLong, false},
      {"between indexed lists", kLong, kLong, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holder from, to;
    std::vector<ChildElement*> left, right;
    for (std::uint32_t i = 0; i < c.fromSize; ++i) left.push_back(Append(from, i));
    for (std::uint32_t i = 0; i < c.toSize; ++i) right.push_back(Append(to, 1000.0 + i));
    // Reads in the middle give a list a cursor, far ones a long list an index.
    if (c.readFrom) ASSERT_EQ(from.ElementAt(c.fromSize / 2), left[c.fromSize / 2]);
    ASSERT_EQ(to.ElementAt(c.toSize / 2), right[c.toSize / 2]);
    ASSERT_EQ(positions::Indexed(from.first), c.fromSize == kLong);
    ASSERT_EQ(positions::Indexed(to.first), c.toSize == kLong);
    for (const std::uint32_t moved : {0u, c.fromSize / 2 - 1, c.fromSize / 2, c.fromSize / 2 + 3, c.fromSize - 5}) {
      ASSERT_TRUE(to.TransferIn(left[moved]));
      right.push_back(left[moved]);
      left.erase(left.begin() + moved);
      if (c.readFrom) {
        for (std::uint32_t i = 0; i < left.size(); ++i) ASSERT_EQ(from.ElementAt(i), left[i]) << i;
      } else {
        ASSERT_EQ(Shape(from), left);  // read by its links: still no cursor
      }
      for (std::uint32_t i = 0; i < right.size(); ++i) ASSERT_EQ(to.IndexOf(right[i]), i) << i;
      ASSERT_EQ(IndexFault(from), nullptr);
      ASSERT_EQ(IndexFault(to), nullptr);
      ASSERT_INVARIANTS();
    }
    // The rest, from the front: more appended than an index leaves uncounted.
    while (!left.empty()) {
      ASSERT_TRUE(to.TransferIn(left.front()));
      right.push_back(left.front());
      left.erase(left.begin());
    }
    EXPECT_EQ(Shape(to), right);
    EXPECT_EQ(IndexFault(to), nullptr);
    for (std::uint32_t i = 0; i < right.size(); i += 7) EXPECT_EQ(to.ElementAt(i), right[i]) << i;
  }
}

// A list keeps its index when another list takes its cursor over; a move out of it
// must still tell the index, which its cursor number no longer stands for.
TEST_F(Children, TransferInFromAnIndexedListWhoseCursorWasTakenOver) {
  ReleaseStore();  // a fresh store: the cursors are numbered from the first
  const std::uint32_t kLong = positions::kLongList * 2;
  Holder from, to;
  std::vector<ChildElement*> left;
  for (std::uint32_t i = 0; i < kLong; ++i) left.push_back(Append(from, i));
  ASSERT_EQ(from.ElementAt(kLong / 2), left[kLong / 2]);  // cursor 1 and an index
  // The other cursors of the first room, then one more, with no memory for more room:
  // it takes over the first cursor, `from`'s.
  Holder others[64];
  for (Holder& other : others) {
    for (int i = 0; i < 10; ++i) Append(other, i);
    if (&other == &others[63]) failing_alloc::FailFrom(1);
    ASSERT_NE(other.ElementAt(5), nullptr);
    failing_alloc::Disarm();
  }
  ASSERT_EQ(from.cursor[0] | from.cursor[1] | from.cursor[2], 0) << "the cursor was taken over";
  ASSERT_TRUE(positions::Indexed(from.first));
  Append(to, -1);
  for (const std::uint32_t moved : {0u, kLong / 2, 7u, kLong - 10}) {
    ASSERT_TRUE(to.TransferIn(left[moved]));
    left.erase(left.begin() + moved);
    for (std::uint32_t i = 0; i < left.size(); ++i) ASSERT_EQ(from.IndexOf(left[i]), i) << i;
    ASSERT_EQ(IndexFault(from), nullptr);
    ASSERT_INVARIANTS();
  }
}

// The cursors must never name an element that left its list, nor the wrong position,
// whatever sequence of lookups, insertions, removals and moves runs over many lists;
// also when no cursor can be made for a new list and cursors are taken over.
TEST_F(Children, PositionsStayRightThroughLinksAndUnlinks) {
  for (const bool takenOver : {false, true}) {
    SCOPED_TRACE(takenOver ? "cursors taken over" : "a cursor per list");
    ReleaseStore();  // a fresh store: the cursors of the first round go too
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
      Node& list = holders[l];
      const unsigned op = next() % 12;
      const unsigned pos = next() % (m.size() + 1);
      if (op < 5) {
        if (takenOver) failing_alloc::FailFrom(1);
        ChildElement* found = list.ElementAt(pos);
        failing_alloc::Disarm();
        EXPECT_EQ(found, pos < m.size() ? m[pos] : nullptr) << "step " << step;
      } else if (op < 7 && pos < m.size()) {
        if (takenOver) failing_alloc::FailFrom(1);
        const std::uint32_t found = list.IndexOf(m[pos]);
        failing_alloc::Disarm();
        EXPECT_EQ(found, pos) << "step " << step;
      } else if (op < 8 && pos < m.size()) {
        list.RemoveAndRelease(m[pos]);
        m.erase(m.begin() + pos);
      } else if (op == 8 && pos < m.size()) {
        away.TransferIn(m[pos]);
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
      // The changed list's shape at every step; the whole store every 32 steps, and
      // at the end.
      ASSERT_EQ(Shape(holders[l]), m) << "step " << step;
      if (step % 32 == 0) ASSERT_INVARIANTS() << "step " << step;
    }
    ASSERT_INVARIANTS();
  }
}

// A walk by increasing or decreasing position takes one step a call from the element
// found last: the cursor is what makes it so, as a walk from the nearest end would take
// a quarter of the count a call on average.
TEST_F(Children, ElementAtWalksFromTheNearestKnownElement) {
  constexpr unsigned kCount = 200;
  Holder holder;
  std::vector<ChildElement*> e;
  for (unsigned i = 0; i < kCount; ++i) e.push_back(Append(holder, i));
  struct Walk {
    const char* name;
    std::vector<unsigned> positions;
    std::uint64_t maxSteps;
  };
  std::vector<unsigned> up, down, twoByTwo;
  for (unsigned i = 0; i < kCount; ++i) up.push_back(i);
  for (unsigned i = kCount; i-- > 0;) down.push_back(i);
  for (unsigned i = 0; i < kCount; i += 2) twoByTwo.push_back(i);
  const Walk walks[] = {
      {"up", up, kCount},
      {"down", down, kCount},
      {"by twos", twoByTwo, kCount},
      // The jump is far from every known element: the list gets its index, made in one
      // walk of the list, which finds the middle in a few steps.
      {"a jump to the middle, then a step either way", {100, 101, 100, 99}, kCount + 32},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    const std::uint64_t before = WalkSteps();
    for (unsigned position : w.positions) ASSERT_EQ(holder.ElementAt(position), e[position]);
    EXPECT_LE(WalkSteps() - before, w.maxSteps);
    EXPECT_INVARIANTS();
  }
  EXPECT_EQ(holder.ElementAt(kCount), nullptr);
  EXPECT_EQ(holder.ElementAt(0xffffffffu), nullptr);
  Holder empty;
  EXPECT_EQ(empty.ElementAt(0), nullptr);
}

// IndexOf walks out from the element to the nearest known one, and remembers where it
// stopped: reading positions in order costs one step a call. Two lists read in step
// each keep their own cursor.
TEST_F(Children, IndexOfWalksToTheNearestKnownElement) {
  constexpr unsigned kCount = 200;
  Holder a, b;
  std::vector<ChildElement*> ea, eb;
  for (unsigned i = 0; i < kCount; ++i) {
    ea.push_back(Append(a, i));
    eb.push_back(Append(b, i));
  }
  const std::uint64_t before = WalkSteps();
  for (unsigned i = 0; i < kCount; ++i) {
    ASSERT_EQ(a.IndexOf(ea[i]), i);
    ASSERT_EQ(b.IndexOf(eb[kCount - 1 - i]), kCount - 1 - i);
    ASSERT_EQ(a.ElementAt(i), ea[i]);  // the cursor IndexOf left: no step
  }
  EXPECT_LE(WalkSteps() - before, 2 * kCount);
  EXPECT_INVARIANTS();
}

// An emptied node drops its cursor, which serves another node next.
TEST_F(Children, ReleaseChildrenDropsTheCursor) {
  Holder a;
  for (int i = 0; i < 10; ++i) Append(a, i);
  ASSERT_NE(a.ElementAt(5), nullptr);
  const std::uint8_t number[3] = {a.cursor[0], a.cursor[1], a.cursor[2]};
  ASSERT_NE(number[0] | number[1] | number[2], 0) << "a middle position was read: a cursor was given";
  a.ReleaseChildren();
  EXPECT_INVARIANTS();
  Holder b;
  for (int i = 0; i < 10; ++i) Append(b, i);
  ASSERT_NE(b.ElementAt(5), nullptr);
  EXPECT_EQ(std::memcmp(b.cursor, number, 3), 0);
  // `a` no longer has it: a walk of `a` starts from an end again.
  for (int i = 0; i < 10; ++i) Append(a, i);
  const std::uint64_t before = WalkSteps();
  a.ElementAt(3);
  EXPECT_EQ(WalkSteps() - before, 3u);
  EXPECT_INVARIANTS();
}

// A broken precondition stops a debug or sanitised build at once instead of becoming a
// quiet no-op or a corrupted list.
#ifndef NDEBUG
TEST(ChildrenDeathTest, BrokenPreconditionsStopTheProgram) {
  struct Case {
    const char* name;
    void (*breakIt)(Node& a, Node& b);
  };
  const Case cases[] = {
      {"unlinking from a list the element is not in", [](Node& a, Node& b) { b.Unlink(a.first); }},
      {"linking an element that is still linked", [](Node& a, Node& b) { b.LinkLast(a.first); }},
      {"releasing an element that still holds a value",
       [](Node& a, Node&) {
         ChildElement* e = a.first;
         a.Unlink(e);
         slots::Release(e);
       }},
      {"releasing a free slot again",
       [](Node& a, Node&) {
         ChildElement* e = a.first;
         a.RemoveAndRelease(e);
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

// ---- Nodes ----

TEST_F(Nodes, ZeroStateAndNewChild) {
  Node n;
  EXPECT_EQ(n.kind, ValueKind::None);
  EXPECT_EQ(n.parent, nullptr);
  EXPECT_EQ(n.count, 0u);
  EXPECT_EQ(n.first, nullptr);
  static Node zero;  // static storage, as the root: all zero
  const auto* bytes = reinterpret_cast<const unsigned char*>(&zero);
  EXPECT_EQ(std::count(bytes, bytes + sizeof zero, 0), static_cast<std::ptrdiff_t>(sizeof zero));
  Holder holder;
  Node* child = holder.CreateChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, &holder);
  EXPECT_EQ(child->kind, ValueKind::Real);
  EXPECT_EQ(RealOf(child->Real()), 0.0);
  EXPECT_FALSE(std::signbit(RealOf(child->Real())));
  EXPECT_EQ(child->count, 0u);
  EXPECT_TRUE(ElementOf(child)->Live());
  EXPECT_INVARIANTS();
}

// Walking node by node: the root and a detached node have no siblings, and the last
// and the first child have none on their far side.
TEST_F(Nodes, SiblingsAndFirstChild) {
  Holder holder;
  EXPECT_EQ(holder.FirstChild(), nullptr);
  EXPECT_EQ(RootNode.NextSibling(), nullptr);
  EXPECT_EQ(RootNode.PreviousSibling(), nullptr);
  Node* a = &Append(holder, 1)->node;
  Node* b = &Append(holder, 2)->node;
  Node* c = &Append(holder, 3)->node;
  // [a, b, c]
  EXPECT_EQ(holder.FirstChild(), a);
  const Node* forward[] = {a, b, c, nullptr};
  const Node* backward[] = {nullptr, a, b, c};
  for (int i = 0; i < 3; ++i) {
    const Node* n = i == 0 ? a : i == 1 ? b : c;
    EXPECT_EQ(n->NextSibling(), forward[i + 1]);
    EXPECT_EQ(n->PreviousSibling(), backward[i]);
  }
  Node* detached = NewDetached();
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->NextSibling(), nullptr);
  EXPECT_EQ(detached->PreviousSibling(), nullptr);
  ReleaseDetached(detached);
  EXPECT_INVARIANTS();
}

TEST_F(Nodes, ReleaseChildrenKeepsTheNodeAndItsSiblings) {
  Holder root;
  ChildElement* a = Append(root, 1);
  ChildElement* b = Append(root, 2);
  ChildElement* bChild = Append(b->node, 3);
  std::vector<ChildElement*> released;
  for (int i = 0; i < 5; ++i) {
    released.push_back(Append(a->node, i));
    released.push_back(Append(released.back()->node, i));
    ASSERT_TRUE(released.back()->node.SetString("deep"));
  }
  EXPECT_INVARIANTS();
  std::vector<std::uint64_t> releasedNames;
  for (ChildElement* e : released) releasedNames.push_back(NameOf(&e->node));
  a->node.ReleaseChildren();
  EXPECT_INVARIANTS();
  EXPECT_EQ(Shape(a->node).size(), 0u);
  EXPECT_EQ(RealOf(a->node.Real()), 1);
  EXPECT_EQ(a->node.parent, &root);
  EXPECT_EQ(Shape(root), (std::vector<ChildElement*>{a, b}));
  EXPECT_EQ(Shape(b->node), std::vector<ChildElement*>{bChild});
  for (std::uint64_t name : releasedNames) EXPECT_EQ(LiveNodeNamed(name), nullptr);
  for (ChildElement* e : released) EXPECT_FALSE(e->Live());
  a->node.ReleaseChildren();  // nothing to do
  EXPECT_EQ(a->node.count, 0u);
}

// Moving every child at once keeps their order, their subtrees and their cursors.
TEST_F(Nodes, MoveChildrenToAppendsInOrder) {
  Holder from, to;
  ChildElement* kept = Append(to, 0);
  std::vector<ChildElement*> moved;
  for (int i = 1; i <= 5; ++i) moved.push_back(Append(from, i));
  ChildElement* grandchild = Append(moved[2]->node, 9);
  from.MoveChildrenTo(&to);
  EXPECT_INVARIANTS();
  EXPECT_EQ(Shape(from).size(), 0u);
  std::vector<ChildElement*> expected{kept};
  expected.insert(expected.end(), moved.begin(), moved.end());
  EXPECT_EQ(Shape(to), expected);
  EXPECT_EQ(Shape(moved[2]->node), std::vector<ChildElement*>{grandchild});
}

// ---- Slots ----

// Only the name of a live element finds it; numbers near it, a released element's
// name and numbers no slab has are answered null without reading outside the slabs.
TEST_F(Slots, OnlyLiveNamesAreFound) {
  Holder holder;
  ChildElement* live = Append(holder, 1);
  ChildElement* neighbour = Append(holder, 2);
  ChildElement* gone = Append(holder, 3);
  const std::uint64_t name = NameOf(&live->node);
  const std::uint64_t goneName = NameOf(&gone->node);
  holder.RemoveAndRelease(gone);
  const std::uint64_t slot = std::uint64_t{1} << names::kGenerationBits;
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
      {"below 2^51", name - (std::uint64_t{1} << 51), nullptr},
      {"+2^51", name + (std::uint64_t{1} << 51), nullptr},
      {"+2^52: the free mark", name + ChildElement::kFreeSlot, nullptr},
      {"a released element", goneName, nullptr},
      {"zero", 0, nullptr},
      {"2^53 - 1", (std::uint64_t{1} << 53) - 1, nullptr},
      {"all ones", ~std::uint64_t{0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LiveNodeNamed(c.number), c.found);
  }
  EXPECT_GE(name, std::uint64_t{1} << 51);
  EXPECT_LT(name, std::uint64_t{1} << 52);
  // The name stays through a move.
  Holder other;
  ASSERT_TRUE(other.TransferIn(live));
  live->node.parent = &other;
  EXPECT_EQ(NameOf(&live->node), name);
  EXPECT_EQ(LiveNodeNamed(name), &live->node);
  EXPECT_INVARIANTS();
}

// A doubled name (the form a handle is checked in), any number as one.
names::DoubledName AsDoubled(std::uint64_t bits) { return names::DoubledName{bits}; }
std::uint64_t DoubledBits(names::DoubledName twice) { return static_cast<std::uint64_t>(twice); }

// A name doubled is found as the name is, whether or not it is the one last given out,
// which is tried first: from a fresh store (where what is remembered is no element),
// once its node is released, and for every number near it.
TEST_F(Slots, TheNameLastGivenOutIsCheckedAsAnyOther) {
  const std::uint64_t fresh[] = {0, 1, 2, ChildElement::kFreeSlot << 1, std::uint64_t{1} << 53, ~std::uint64_t{0}};
  for (std::uint64_t twice : fresh) {
    SCOPED_TRACE(twice);
    EXPECT_EQ(LiveNodeHandedBack(AsDoubled(twice)), nullptr);
    EXPECT_EQ(LiveNodeNamed(AsDoubled(twice)), nullptr);
  }
  Holder holder;
  ChildElement* live = Append(holder, 1);
  ChildElement* gone = Append(holder, 2);
  const std::uint64_t twice = DoubledBits(GiveName(&live->node));
  EXPECT_EQ(twice, NameOf(&live->node) << 1);
  const std::uint64_t goneTwice = DoubledBits(GiveName(&gone->node));
  holder.RemoveAndRelease(gone);
  struct Case {
    const char* name;
    Node* remembered;  // given out just before; null: `gone`'s, before its release
    std::uint64_t twice;
    Node* found;
  };
  const Case cases[] = {
      {"the name remembered, released", nullptr, goneTwice, nullptr},
      {"the name remembered, plus a half", nullptr, goneTwice + 1, nullptr},
      {"another, live", nullptr, twice, &live->node},
      {"the name remembered, live", &live->node, twice, &live->node},
      {"the name remembered, plus a half", &live->node, twice + 1, nullptr},
      {"the name remembered, less a half", &live->node, twice - 1, nullptr},
      {"the name remembered, its slot free", &live->node, twice + (ChildElement::kFreeSlot << 1), nullptr},
      {"the name remembered, next generation", &live->node, twice + 2, nullptr},
      {"another, released", &live->node, goneTwice, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remembered) GiveName(c.remembered);
    EXPECT_EQ(LiveNodeHandedBack(AsDoubled(c.twice)), c.found);
    EXPECT_EQ(LiveNodeNamed(AsDoubled(c.twice)), c.found);
  }
  EXPECT_INVARIANTS();
  // An unload forgets it.
  ReleaseStore();
  EXPECT_EQ(LiveNodeHandedBack(AsDoubled(twice)), nullptr);
  holder.first = nullptr;
  holder.count = 0;
}

// A name forged from its parts: (slab field, the slot's place in its slab, generation),
// packed as the codec packs a real one (checked below). The slab field is the bits
// above the place: 2^(51 - kPlaceBits - kGenerationBits) + the slab's number, so that
// field 0 makes a number below 2^51 and a field past the slabs' a number of 2^52 or more.
constexpr unsigned kSlabShift = names::kPlaceBits + names::kGenerationBits;
constexpr std::uint64_t kFirstSlabField = std::uint64_t{1} << (names::kNameBits - kSlabShift);
constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << names::kPlaceBits) - 1;
constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << names::kGenerationBits) - 1;

constexpr std::uint64_t Forge(std::uint64_t slabField, std::uint64_t place, std::uint64_t generation) {
  return (slabField << kSlabShift | (place & kPlaceMask) << names::kGenerationBits | (generation & kGenerationMask)) &
         ((std::uint64_t{1} << 53) - 1);
}
static_assert(Forge(kFirstSlabField + 3, 5, 7) == names::Pack({3, 5, 7}) &&
                  Forge(2 * kFirstSlabField - 1, kPlaceMask, kGenerationMask) ==
                      names::Pack({names::kSlabLimit - 1, names::kPlaceMask, names::kGenerationMask}),
              "a forged name is packed as the codec packs one");

// The parts of a live element's name.
struct NameParts {
  std::uint64_t name, slabField, place, generation;
};

NameParts PartsOf(const Node* node) {
  const std::uint64_t name = NameOf(node);
  return {name, name >> kSlabShift, (name >> names::kGenerationBits) & kPlaceMask, name & kGenerationMask};
}

// Numbers that name no node, made from the one live element of a store fresh from a
// load: below the first slab, past the last slab, the places around the live one, the
// live name with its generation one off.
struct ForgedCase {
  const char* name;
  std::uint64_t (*forge)(const NameParts& live);
};

// The slots a slab holds: its last place and the first place past it.
constexpr std::uint64_t kSlotsPerSlab = (memory::kSlabBytes - 64) / sizeof(ChildElement);

const ForgedCase kForged[] = {
    {"1", [](const NameParts&) { return std::uint64_t{1}; }},
    {"slab field 0, the live slot", [](const NameParts& l) { return Forge(0, l.place, l.generation); }},
    {"slab field 0, place 0", [](const NameParts& l) { return Forge(0, 0, l.generation); }},
    {"the slab field below the first",
     [](const NameParts& l) { return Forge(kFirstSlabField - 1, l.place, l.generation); }},
    {"past the last slab", [](const NameParts& l) { return Forge(l.slabField + 1, l.place, l.generation); }},
    {"the first field of 2^52",
     [](const NameParts& l) { return Forge(2 * kFirstSlabField, l.place, l.generation); }},
    {"far past the last slab",
     [](const NameParts& l) { return Forge(~std::uint64_t{0}, l.place, l.generation); }},
    {"the place after the last handed out",
     [](const NameParts& l) { return Forge(l.slabField, l.place + 1, l.generation); }},
    {"the slab's last place", [](const NameParts& l) { return Forge(l.slabField, kSlotsPerSlab - 1, l.generation); }},
    {"the first place past the slab's slots",
     [](const NameParts& l) { return Forge(l.slabField, kSlotsPerSlab, l.generation); }},
    {"the last place the bits hold", [](const NameParts& l) { return Forge(l.slabField, kPlaceMask, l.generation); }},
    {"generation + 1", [](const NameParts& l) { return Forge(l.slabField, l.place, l.generation + 1); }},
    {"generation - 1", [](const NameParts& l) { return Forge(l.slabField, l.place, l.generation - 1); }},
    {"the live name with the free mark", [](const NameParts& l) { return l.name + ChildElement::kFreeSlot; }},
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
  EXPECT_EXIT(std::exit(LiveNodeNamed(1) == nullptr && LiveNodeNamed(Forge(kFirstSlabField, 0, 0)) == nullptr ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

// The same after the library's teardown, which puts the store back as it was at load:
// also from a store that had many slabs and had looked names up in them.
TEST_F(Slots, AForgedNameIsRefusedAsTheFirstLookupAfterTheTeardown) {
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
      EXPECT_NE(LiveNodeNamed(NameOf(&holder.LastElement()->node)), nullptr);
    }
    tree::ReleaseAll(&RootNode);
    EXPECT_TRUE(ForgedIsRefusedFirst(c));
  }
}

// A released slot is handed out again only after kHoldBack more elements were made.
TEST_F(Slots, ReleasedSlotsComeBackLate) {
  Holder holder;
  ChildElement* released = Append(holder, 1);
  holder.RemoveAndRelease(released);
  for (std::uint32_t i = 0; i < slots::kHoldBack; ++i) {
    ChildElement* made = Append(holder, 2);
    ASSERT_NE(made, released) << "made " << i << " after the release";
    holder.RemoveAndRelease(made);
    if (i % 64 == 0) ASSERT_INVARIANTS() << "made " << i;
  }
  // Its memory is used again in the end: the queue is first in, first out.
  bool reused = false;
  for (int i = 0; i < 1'000'000 && !reused; ++i) {
    ChildElement* made = Append(holder, 3);
    reused = made == released;
    holder.RemoveAndRelease(made);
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
TEST_F(Slots, AReleasedNameComesBackAfter65536Uses) {
  Holder holder;
  ChildElement* first = Append(holder, 1);
  {
    Holder filler;
    failing_alloc::Armed armed(1);
    FillTheLastSlab(filler, armed);
    const std::uint64_t name = NameOf(&first->node);
    holder.RemoveAndRelease(first);
    for (std::uint32_t use = 1; use < 65536; ++use) {
      Node* again = holder.CreateChild();
      ASSERT_EQ(again, &first->node) << "the one free slot";
      ASSERT_NE(NameOf(again), name) << "use " << use;
      ASSERT_EQ(LiveNodeNamed(name), nullptr) << "use " << use;
      holder.RemoveAndRelease(ElementOf(again));
    }
    ASSERT_INVARIANTS();
    Node* wrapped = holder.CreateChild();
    ASSERT_EQ(wrapped, &first->node);
    EXPECT_EQ(NameOf(wrapped), name);
    EXPECT_EQ(LiveNodeNamed(name), wrapped);
  }
}

// Generations start at values mixed per slot and per load: neighbouring slots do not
// share or follow each other's, and the first slot of a new load is named otherwise.
TEST_F(Slots, GenerationsStartApartPerSlotAndPerLoad) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << names::kGenerationBits) - 1;
  std::vector<std::uint64_t> firstNames;
  for (int load = 0; load < 3; ++load) {
    ReleaseStore();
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
    EXPECT_INVARIANTS();
  }
  EXPECT_NE(firstNames[0], firstNames[1]);
  EXPECT_NE(firstNames[1], firstNames[2]);
  EXPECT_EQ(LiveNodeNamed(firstNames[0]), nullptr);
}

// When no new slab can be had, released slots are handed out even while held back, the
// oldest first; only when none is left is no element made, and nothing changes.
TEST_F(Slots, RunningOutOfSlabsUsesHeldBackSlotsThenMakesNothing) {
  Holder holder;
  // Fills the first slab, counting its slots, then the second but for kLeft slots and
  // the 100 that are then released.
  const std::uintptr_t slabMask = ~std::uintptr_t{memory::kSlabBytes - 1};
  const std::uintptr_t firstSlab = AddressOf(Append(holder, 0)) & slabMask;
  std::size_t perSlab = 1;
  while ((AddressOf(Append(holder, 0)) & slabMask) == firstSlab) ++perSlab;
  constexpr std::size_t kLeft = 300;
  constexpr std::size_t kReleased = 100;
  static_assert(kLeft + kReleased < slots::kHoldBack, "every released slot is still held back");
  for (std::size_t i = 1; i < perSlab - kLeft - kReleased; ++i) Append(holder, 0);
  std::vector<ChildElement*> released;
  for (std::size_t i = 0; i < kReleased; ++i) released.push_back(Append(holder, 1));
  std::vector<std::uint64_t> releasedNames;
  for (ChildElement* e : released) releasedNames.push_back(NameOf(&e->node));
  for (ChildElement* e : released) holder.RemoveAndRelease(e);
  EXPECT_INVARIANTS();
  std::vector<ChildElement*> made;
  const std::size_t blocks = failing_alloc::LiveBlocks();
  {
    failing_alloc::Armed armed(1);
    while (Node* node = holder.CreateChild()) made.push_back(ElementOf(node));
    EXPECT_EQ(holder.CreateChild(), nullptr);
    EXPECT_INVARIANTS();
  }
  // The newest slab's room first, then every released slot, in release order.
  ASSERT_EQ(made.size(), kLeft + kReleased);
  EXPECT_TRUE(std::equal(released.begin(), released.end(), made.begin() + kLeft));
  for (std::uint64_t name : releasedNames) EXPECT_EQ(LiveNodeNamed(name), nullptr);  // back under new names
  EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
  for (ChildElement* e : made) EXPECT_EQ(LiveNodeNamed(NameOf(&e->node)), &e->node);
  Node* after = holder.CreateChild();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(LiveNodeNamed(NameOf(after)), after);
}

// Elements spread over many slabs are all found, as the table of slabs grows.
TEST_F(Slots, ManySlabsAreAllFound) {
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
  EXPECT_INVARIANTS();
}

// ---- Memory given back ----

// The slabs of empty ones the store keeps and may keep: a 16 MiB reserve, given back
// down to 1 MiB once passed.
constexpr std::size_t kReturnAt = (std::size_t{16} << 20) / memory::kSlabBytes;
constexpr std::size_t kKeptEmpty = (std::size_t{1} << 20) / memory::kSlabBytes - 1;
static_assert(kReturnAt == slots::kGiveBackPast && kKeptEmpty == slots::kKeptEmpty, "the rule slots.h states");

// Fills `slabs` whole slabs of a fresh store with children of `holder`, and makes one
// child of `keeper` in the next, which keeps the current slab live.
void FillSlabs(Holder& holder, std::size_t slabs, Holder& keeper) {
  ASSERT_EQ(failing_alloc::LiveSlabs(), 0u) << "a fresh store";
  for (std::size_t i = 0; i < slabs * kSlotsPerSlab; ++i) Append(holder, static_cast<double>(i));
  ASSERT_EQ(failing_alloc::LiveSlabs(), slabs);
  Append(keeper, -1);
  ASSERT_EQ(failing_alloc::LiveSlabs(), slabs + 1);
}

// Empty slabs stay while they hold no more than 16 MiB; one more, and all but 1 MiB of
// them go, whether the nodes went one call at a time or in one.
TEST_F(Slots, EmptySlabsGoBackPastTheReserve) {
  struct Case {
    std::size_t slabs;
    bool oneByOne;
    std::size_t heldAfter;
  } cases[] = {
      {kReturnAt, false, kReturnAt + 1},
      {kReturnAt, true, kReturnAt + 1},
      {kReturnAt + 1, false, kKeptEmpty + 1},
      {kReturnAt + 1, true, kKeptEmpty + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slabs << " slabs, one by one: " << c.oneByOne);
    ReleaseStore();
    Holder keeper;
    {
      Holder holder;
      FillSlabs(holder, c.slabs, keeper);
      if (c.oneByOne)
        while (holder.first) holder.RemoveAndRelease(holder.LastElement());
      else
        holder.ReleaseChildren();
      EXPECT_EQ(failing_alloc::LiveSlabs(), c.heldAfter);
      EXPECT_INVARIANTS();
      // Nodes are made again in the slabs kept and in new ones.
      for (std::size_t i = 0; i < 3 * kSlotsPerSlab; ++i) Append(holder, 1);
      EXPECT_INVARIANTS();
    }
  }
}

// The names of a slab given back stay refused when its number is made again, however
// many times each of its slots was handed out, and over many returns of one number.
TEST_F(Slots, NamesFromASlabGivenBackStayRefusedWhenItsNumberIsMadeAgain) {
  Holder keeper;
  std::vector<std::uint64_t> old;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Holder holder;
    std::vector<ChildElement*> made;
    for (std::size_t i = 0; i < (kReturnAt + 1) * kSlotsPerSlab; ++i) made.push_back(Append(holder, 1));
    if (round == 0) Append(keeper, -1);
    // Every third slot is handed out again: the queue gives it back after the hold-back.
    std::size_t released = 0;
    for (std::size_t i = 0; i < made.size(); i += 3, ++released) {
      old.push_back(NameOf(&made[i]->node));
      holder.RemoveAndRelease(made[i]);
    }
    for (std::size_t i = 0; i < released + slots::kHoldBack; ++i) Append(holder, 2);
    for (ChildElement* e = holder.first; e; e = e->next) {
      old.push_back(NameOf(&e->node));
      EXPECT_EQ(LiveNodeNamed(old.back()), &e->node);
    }
    const std::size_t held = failing_alloc::LiveSlabs();
    // The name last handed out lies in the first slab, which goes back.
    const names::DoubledName handedOut = GiveName(&holder.first->node);
    holder.ReleaseChildren();
    ASSERT_LT(failing_alloc::LiveSlabs(), held) << "slabs went back";
    EXPECT_EQ(LiveNodeHandedBack(handedOut), nullptr);
    ASSERT_INVARIANTS();
    for (std::size_t i = 0; i < (kReturnAt + 1) * kSlotsPerSlab; ++i) Append(holder, 3);
    ASSERT_INVARIANTS();
    EXPECT_EQ(LiveNodeHandedBack(handedOut), nullptr);
    std::size_t found = 0;
    for (std::uint64_t name : old) found += LiveNodeNamed(name) != nullptr;
    EXPECT_EQ(found, 0u) << "of " << old.size() << " names from before";
    for (ChildElement* e = holder.first; e; e = e->next) ASSERT_EQ(LiveNodeNamed(NameOf(&e->node)), &e->node);
  }
}

// Slabs whose slots were each released once, in order and one straight after another
// (a whole tree made and released), go back without a look at each slot: round after
// round their names stay refused when their numbers are made again, and those numbers
// are made again rather than new ones. A slab emptied in order partly, or out of order,
// keeps its slots in the queue as the check expects.
TEST_F(Slots, SlabsReleasedInOrderGoBackAndTheirNamesStayRefused) {
  constexpr std::size_t kSlabs = kReturnAt + 2;
  std::vector<std::uint64_t> old;
  std::uint32_t numbers = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Holder holder;
    std::vector<ChildElement*> made;
    for (std::size_t i = 0; i < kSlabs * kSlotsPerSlab; ++i) made.push_back(Append(holder, 1));
    for (ChildElement* e : made) old.push_back(NameOf(&e->node));
    // Slots released in order from the first (in the first round, a slab's first).
    for (std::size_t i = 0; i < 100; ++i) holder.RemoveAndRelease(made[i]);
    ASSERT_INVARIANTS();
    // The last slab's last slot, out of order: that slab goes back slot by slot.
    holder.RemoveAndRelease(made.back());
    ASSERT_INVARIANTS();
    const std::size_t held = failing_alloc::LiveSlabs();
    holder.ReleaseChildren();
    // Every slab went back but the reserve of empty ones and the current slab.
    ASSERT_LE(failing_alloc::LiveSlabs() + kSlabs, held + kKeptEmpty + 1) << "slabs went back";
    ASSERT_INVARIANTS();
    for (std::size_t i = 0; i < kSlabs * kSlotsPerSlab; ++i) Append(holder, 2);
    ASSERT_INVARIANTS();
    std::size_t found = 0;
    for (std::uint64_t name : old) found += LiveNodeNamed(name) != nullptr;
    EXPECT_EQ(found, 0u) << "of " << old.size() << " names from before";
    for (ChildElement* e = holder.first; e; e = e->next) ASSERT_EQ(LiveNodeNamed(NameOf(&e->node)), &e->node);
    if (round == 0) numbers = SlabsHeldNow().numbers;
    EXPECT_EQ(SlabsHeldNow().numbers, numbers) << "the numbers given back were made again";
  }
}

// Reading many lists in the middle gives each a cursor; the room they take goes when
// the lists go, and the cursors left keep serving their lists.
TEST_F(Children, TheCursorsRoomShrinksAsListsGo) {
  Holder top;
  constexpr int kLists = 20000;
  std::vector<Node*> lists;
  for (int i = 0; i < kLists; ++i) {
    lists.push_back(&Append(top, i)->node);
    for (int k = 0; k < 5; ++k) Append(*lists.back(), k);
  }
  const std::size_t before = failing_alloc::LiveHeapBytes();
  for (Node* list : lists) ASSERT_EQ(list->ElementAt(2), list->first->next->next);
  const std::size_t withCursors = failing_alloc::LiveHeapBytes();
  ASSERT_GT(withCursors, before + kLists * sizeof(void*));
  // All but the last ten lists go, one at a time.
  for (int i = 0; i < kLists - 10; ++i) top.RemoveAndRelease(ElementOf(lists[i]));
  EXPECT_INVARIANTS();
  EXPECT_LT(failing_alloc::LiveHeapBytes(), before + 4096) << "the cursors' room shrank";
  for (int i = kLists - 10; i < kLists; ++i) {
    const std::uint64_t steps = WalkSteps();
    EXPECT_EQ(lists[i]->ElementAt(3), lists[i]->LastElement()->prev);
    EXPECT_EQ(WalkSteps() - steps, 1u) << "one step from the cursor at 2";
  }
  top.ReleaseChildren();
  EXPECT_EQ(failing_alloc::LiveHeapBytes(), before) << "no cursor left, no room for them";
}

// ---- The invariant check ----

// Swaps two adjacent elements of a list, neither at an end, by their links alone: a
// list as whole as before, in which a cursor's position is now wrong.
void SwapAdjacent(ChildElement* a, ChildElement* b) {
  ChildElement* before = a->prev;
  ChildElement* after = b->next;
  before->next = b;
  b->prev = before;
  b->next = a;
  a->prev = b;
  a->next = after;
  after->prev = a;
}

// A small, whole store: six children under a holder, the second with a child of its
// own; a cursor at the fourth, and the cursor of a list gone, dropped last; two released
// slots, with an element made between their releases.
struct Damaged {
  Holder holder;
  std::vector<ChildElement*> e;      // e[0] to e[5] under the holder, e[6] under e[1]
  std::vector<ChildElement*> freed;  // in release order
  std::size_t header = 0;            // a text's header, kept while a case damages it
  std::uint32_t link = 0;            // a dropped cursor's link, kept while a case damages it
  Damaged() {
    for (int i = 0; i < 6; ++i) e.push_back(Append(holder, i));
    Holder spare;
    freed = {Append(spare, 7), Append(spare, 8)};
    spare.RemoveAndRelease(freed[0]);
    e.push_back(Append(e[1]->node, 6));
    spare.RemoveAndRelease(freed[1]);
    holder.ElementAt(3);
    EXPECT_TRUE(e[4]->node.SetString("ok"));
    EXPECT_TRUE(e[5]->node.SetString(std::string(300, 'x').c_str()));
    Holder gone;
    for (int i = 0; i < 3; ++i) Append(gone, i);
    gone.ElementAt(1);
  }
};

// A text's header, read and written as the block holds it.
std::size_t HeaderOf(const ChildElement* e) {
  std::size_t header;
  std::memcpy(&header, e->node.payload.chars - sizeof header, sizeof header);
  return header;
}
void SetHeader(ChildElement* e, std::size_t header) {
  std::memcpy(e->node.payload.chars - sizeof header, &header, sizeof header);
}

void SwapReleaseStamps(Damaged& d) {
  std::swap(d.freed[0]->node.payload.releasedAt, d.freed[1]->node.payload.releasedAt);
}

// The check finds each kind of damage it is there for: each case breaks one record of
// a small, whole store, expects a report, and mends it again.
TEST_F(Invariants, EachKindOfDamageIsReported) {
  struct Case {
    const char* name;
    void (*breakIt)(Damaged& d);
    void (*mend)(Damaged& d);
  };
  const Case cases[] = {
      {"a count one too many", [](Damaged& d) { ++d.holder.count; }, [](Damaged& d) { --d.holder.count; }},
      {"a count one too few", [](Damaged& d) { --d.holder.count; }, [](Damaged& d) { ++d.holder.count; }},
      {"a prev link that skips one", [](Damaged& d) { d.e[3]->prev = d.e[1]; },
       [](Damaged& d) { d.e[3]->prev = d.e[2]; }},
      {"the first's prev not the last", [](Damaged& d) { d.e[0]->prev = d.e[4]; },
       [](Damaged& d) { d.e[0]->prev = d.e[5]; }},
      {"a child naming another parent", [](Damaged& d) { d.e[2]->node.parent = &d.e[1]->node; },
       [](Damaged& d) { d.e[2]->node.parent = &d.holder; }},
      {"a live node in no list", [](Damaged& d) { d.e[6]->node.parent = nullptr; },
       [](Damaged& d) { d.e[6]->node.parent = &d.e[1]->node; }},
      {"a live node without a value", [](Damaged& d) { d.e[2]->node.kind = ValueKind::None; },
       [](Damaged& d) { d.e[2]->node.kind = ValueKind::Real; }},
      {"a live node of no kind", [](Damaged& d) { d.e[2]->node.kind = static_cast<ValueKind>(kinds::kCount); },
       [](Damaged& d) { d.e[2]->node.kind = ValueKind::Real; }},
      {"a free slot marked live", [](Damaged& d) { d.freed[0]->tag -= ChildElement::kFreeSlot; },
       [](Damaged& d) { d.freed[0]->tag += ChildElement::kFreeSlot; }},
      {"a live slot marked free", [](Damaged& d) { d.e[6]->tag += ChildElement::kFreeSlot; },
       [](Damaged& d) { d.e[6]->tag -= ChildElement::kFreeSlot; }},
      {"a tag with a mark no slot has", [](Damaged& d) { d.e[4]->tag += 2 * ChildElement::kFreeSlot; },
       [](Damaged& d) { d.e[4]->tag -= 2 * ChildElement::kFreeSlot; }},
      {"a tag naming another slot", [](Damaged& d) { d.e[4]->tag += std::uint64_t{1} << names::kGenerationBits; },
       [](Damaged& d) { d.e[4]->tag -= std::uint64_t{1} << names::kGenerationBits; }},
      {"a free slot with a parent", [](Damaged& d) { d.freed[1]->node.parent = &d.holder; },
       [](Damaged& d) { d.freed[1]->node.parent = nullptr; }},
      {"the release queue out of order", SwapReleaseStamps, SwapReleaseStamps},
      {"a free slot missing from the release queue", [](Damaged& d) { d.freed[0]->nextReleased = nullptr; },
       [](Damaged& d) { d.freed[0]->nextReleased = d.freed[1]; }},
      {"a cursor a place off", [](Damaged& d) { SwapAdjacent(d.e[2], d.e[3]); },
       [](Damaged& d) { SwapAdjacent(d.e[3], d.e[2]); }},
      {"a node naming a cursor that serves it not", [](Damaged& d) { d.holder.cursor[0] ^= 1; },
       [](Damaged& d) { d.holder.cursor[0] ^= 1; }},
      // The cursor dropped last: its link back to itself, a holder again; the count held.
      {"a chain of dropped cursors that loops",
       [](Damaged& d) {
         Cursor& last = cursors::room.all[cursors::room.dropped - 1];
         d.link = last.position, last.position = cursors::room.dropped;
       },
       [](Damaged& d) { cursors::room.all[cursors::room.dropped - 1].position = d.link; }},
      {"a dropped cursor serving a node",
       [](Damaged& d) { cursors::room.all[cursors::room.dropped - 1].holder = &d.e[6]->node; },
       [](Damaged&) { cursors::room.all[cursors::room.dropped - 1].holder = nullptr; }},
      {"one cursor more counted held", [](Damaged&) { ++cursors::room.held; },
       [](Damaged&) { --cursors::room.held; }},
      // A short text's header: zeroed, its capacity that of another class, no distance
      // to its chunk; a heap text's capacity one a chunk holds.
      {"a text's header of 0", [](Damaged& d) { d.header = HeaderOf(d.e[4]), SetHeader(d.e[4], 0); },
       [](Damaged& d) { SetHeader(d.e[4], d.header); }},
      {"a pooled capacity of another class", [](Damaged& d) { d.header = HeaderOf(d.e[4]), SetHeader(d.e[4], d.header + 16); },
       [](Damaged& d) { SetHeader(d.e[4], d.header); }},
      {"a pooled text's chunk at the text", [](Damaged& d) {
         d.header = HeaderOf(d.e[4]);
         SetHeader(d.e[4], (d.header & ~(SIZE_MAX >> 1)) | (d.header & 0xFF));
       },
       [](Damaged& d) { SetHeader(d.e[4], d.header); }},
      {"a heap capacity a chunk holds", [](Damaged& d) { d.header = HeaderOf(d.e[5]), SetHeader(d.e[5], 3); },
       [](Damaged& d) { SetHeader(d.e[5], d.header); }},
      {"a text with no NUL in its capacity", [](Damaged& d) { d.e[4]->node.payload.chars[2] = 'k'; },
       [](Damaged& d) { d.e[4]->node.payload.chars[2] = '\0'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Damaged d;
    ASSERT_INVARIANTS();
    c.breakIt(d);
    EXPECT_NE(CheckInvariants(), nullptr);
    c.mend(d);
    ASSERT_INVARIANTS();
  }
}

}  // namespace
}  // namespace vornik

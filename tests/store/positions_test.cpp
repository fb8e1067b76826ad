// The index of long lists, checked on lists of its own against a vector of the same
// elements: positions both ways, the index's invariants after every change, the steps
// each call takes, and running out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/failing_alloc.h"
#include "tree/linked_tree.h"
#include "store/index_pages.h"
#include "store/index_table.h"
#include "store/positions.h"
#include "store/store.h"
#include "vornik.h"

namespace vornik {
namespace {

// A list linked as the store links one (the first element's `prev` is the last), whose
// changes are told to its index when it has one, and the same elements in a vector.
// Its elements come from a block of `packed` elements, one after another, as a slab
// hands them out, and then from short blocks of a few each, as a deque's.
class Line {
 public:
  explicit Line(std::uint32_t count, std::uint32_t packed = 0) : block_(packed) {
    for (std::uint32_t i = 0; i < count; ++i) Insert(i);
  }
  ~Line() {
    if (positions::Indexed(first_)) positions::Drop(first_);
  }

  ChildElement* first() const { return first_; }
  std::uint32_t count() const { return static_cast<std::uint32_t>(model_.size()); }
  const std::vector<ChildElement*>& model() const { return model_; }

  void Insert(std::uint32_t position) {
    ChildElement* element;
    if (used_ < block_.size()) {
      element = &block_[used_++];
    } else {
      storage_.emplace_back();
      element = &storage_.back();
    }
    const bool indexed = positions::Indexed(first_);
    if (position == count()) {
      if (first_) {
        ChildElement* last = first_->prev;
        last->next = element;
        element->prev = last;
        first_->prev = element;
      } else {
        first_ = element;
        element->prev = element;
      }
    } else {
      ChildElement* at = model_[position];
      element->prev = at->prev;
      element->next = at;
      if (at == first_)
        first_ = element;
      else
        at->prev->next = element;
      at->prev = element;
    }
    model_.insert(model_.begin() + position, element);
    if (indexed) {
      if (position == count() - 1)
        positions::Appended(first_, count());
      else
        positions::Added(first_, count(), element);
    }
  }

  void Remove(std::uint32_t position) {
    ChildElement* element = model_[position];
    if (positions::Indexed(first_)) positions::Removing(first_, count(), element);
    ChildElement* before = element == first_ ? nullptr : element->prev;
    ChildElement* after = element->next;
    if (before)
      before->next = after;
    else
      first_ = after;
    if (after)
      after->prev = element->prev;
    else if (first_)
      first_->prev = before;
    element->prev = element->next = nullptr;
    model_.erase(model_.begin() + position);
  }

 private:
  std::vector<ChildElement> block_;   // never resized: addresses stay put
  std::size_t used_ = 0;              // of the block
  std::deque<ChildElement> storage_;  // never shrinks: addresses stay put
  ChildElement* first_ = nullptr;
  std::vector<ChildElement*> model_;
};

std::uint64_t Seeded(std::uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 33;
}

void ExpectIndexRight(const Line& line) {
  std::size_t runs = 0;
  const char* broken = positions::Check(line.first(), line.count(), &runs);
  ASSERT_EQ(broken, nullptr) << broken;
}

// Positions both ways at every place, after every kind of change, on lists that grow
// from a few elements to thousands and shrink back to none; the index goes with the
// last element.
TEST(Positions, MatchTheListThroughRandomChanges) {
  struct Case {
    const char* name;
    std::uint32_t start;
    unsigned insertWeight;  // of 8: the rest are removals
    int steps;
    std::uint32_t packed;  // elements laid out one after another, as a slab's
  };
  const Case cases[] = {
      {"growing", 64, 6, 20000, 0},
      {"steady", 2000, 4, 20000, 0},
      {"shrinking to nothing", 3000, 2, 9000, 0},
      {"thinned out", 12000, 0, 12000, 0},
      {"growing, laid out in order", 64, 6, 20000, 40000},
      {"steady, laid out in order", 2000, 4, 20000, 40000},
      {"thinned out, laid out in order", 12000, 0, 12000, 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t seed = 42;
    Line line(c.start, c.packed);
    ASSERT_TRUE(positions::Make(line.first(), line.count()));
    ExpectIndexRight(line);
    for (int step = 0; step < c.steps && line.count() > 0; ++step) {
      const std::uint32_t n = line.count();
      // Half the changes at or near the ends and run edges, where runs start and end.
      std::uint32_t position = static_cast<std::uint32_t>(Seeded(seed) % (n + 1));
      const unsigned where = Seeded(seed) % 8;
      if (where == 0) position = 0;
      if (where == 1) position = n;
      if (Seeded(seed) % 8 < c.insertWeight) {
        line.Insert(position);
      } else {
        line.Remove(position < n ? position : n - 1);
        if (line.count() == 0) {
          EXPECT_FALSE(positions::Indexed(line.first()));
          break;
        }
      }
      if (step % 16 == 0 || line.count() < 200) {
        ExpectIndexRight(line);
        const std::uint32_t p = static_cast<std::uint32_t>(Seeded(seed) % line.count());
        ASSERT_EQ(positions::At(line.first(), line.count(), p), line.model()[p]) << "step " << step;
        ASSERT_EQ(positions::IndexedPosition(line.model()[p], line.count()), p) << "step " << step;
      }
    }
    if (line.count() > 0) {
      for (std::uint32_t p = 0; p < line.count(); ++p) {
        ASSERT_EQ(positions::At(line.first(), line.count(), p), line.model()[p]);
        ASSERT_EQ(positions::IndexedPosition(line.model()[p], line.count()), p);
      }
    }
  }
  EXPECT_EQ(positions::Runs(), 0u);
}

// Every call's steps, from element to element and from run to run, stay within a small
// multiple of log2 n plus one run's length, wherever it lands and whatever came before.
TEST(Positions, EveryCallTakesLogarithmicSteps) {
  constexpr std::uint32_t kCount = 100000;
  Line line(kCount);
  ASSERT_TRUE(positions::Make(line.first(), line.count()));
  const double bound = 6 * std::log2(double{kCount}) + 64;
  std::uint64_t seed = 7;
  std::uint64_t worst[4] = {0, 0, 0, 0};
  auto measure = [&](int kind, auto&& call) {
    const std::uint64_t before = positions::Steps();
    call();
    worst[kind] = std::max(worst[kind], positions::Steps() - before);
  };
  for (int i = 0; i < 4000; ++i) {
    const std::uint32_t p = static_cast<std::uint32_t>(Seeded(seed) % line.count());
    measure(0, [&] { EXPECT_EQ(positions::At(line.first(), line.count(), p), line.model()[p]); });
    measure(1, [&] { EXPECT_EQ(positions::IndexedPosition(line.model()[p], line.count()), p); });
    // Inserts and removals crowded at one place split and merge runs there.
    const std::uint32_t q = i % 1000 < 500 ? 500 : p;
    if (i % 3 == 0) {
      measure(2, [&] { line.Remove(q); });
    } else {
      measure(3, [&] { line.Insert(q); });
    }
  }
  ExpectIndexRight(line);
  const char* names[] = {"At", "IndexedPosition", "Removing", "Added"};
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(names[kind]);
    EXPECT_LE(static_cast<double>(worst[kind]), bound);
  }
  std::printf("worst steps at n = %u: At %llu, IndexedPosition %llu, Removing %llu, Added %llu\n", kCount,
              static_cast<unsigned long long>(worst[0]), static_cast<unsigned long long>(worst[1]),
              static_cast<unsigned long long>(worst[2]), static_cast<unsigned long long>(worst[3]));
}

// A list whose elements lie one after another in memory, as appended elements do in a
// slab, is read with no step inside a run: only the climb to the root and the descent
// (three pages for these lengths). Appends in order keep it so; a run that an insert
// puts out of order is walked again, and the runs around it are not.
TEST(Positions, ListsLaidOutInOrderAreReadWithoutWalkingRuns) {
  Line line(5000, 9000);
  ASSERT_TRUE(positions::Make(line.first(), line.count()));
  auto worstAt = [&](std::uint32_t from, std::uint32_t to) {
    std::uint64_t worst = 0;
    for (std::uint32_t p = from; p < to; ++p) {
      const std::uint64_t before = positions::Steps();
      EXPECT_EQ(positions::At(line.first(), line.count(), p), line.model()[p]);
      worst = std::max(worst, positions::Steps() - before);
    }
    return worst;
  };
  EXPECT_LE(worstAt(0, line.count()), 3u) << "as made";
  for (int i = 0; i < 3000; ++i) line.Insert(line.count());
  ExpectIndexRight(line);
  EXPECT_LE(worstAt(0, line.count() - 32), 3u) << "appended to";  // but for the tail
  line.Insert(4000);  // from the block's end: far from its neighbours in memory
  ExpectIndexRight(line);
  EXPECT_GT(worstAt(3990, 4010), 3u) << "around the insert";
  EXPECT_LE(worstAt(0, 3950), 3u) << "before the insert";
  EXPECT_LE(worstAt(4050, line.count() - 32), 3u) << "after the insert";
  // A list of short blocks of elements is walked within its runs.
  Line scattered(5000);
  ASSERT_TRUE(positions::Make(scattered.first(), scattered.count()));
  std::uint64_t worst = 0;
  for (std::uint32_t p = 0; p < scattered.count(); ++p) {
    const std::uint64_t before = positions::Steps();
    EXPECT_EQ(positions::At(scattered.first(), scattered.count(), p), scattered.model()[p]);
    worst = std::max(worst, positions::Steps() - before);
  }
  EXPECT_GT(worst, 3u);
}

// Appends leave their elements uncounted at first, in a tail after the last run; the
// tail stays short whatever runs between them (removals and inserts elsewhere that keep
// the count from reaching a multiple of the fold), and every position in it is right.
TEST(Positions, AppendsLeaveAShortTail) {
  struct Case {
    const char* name;
    int between;  // 0: appends alone; 1: a removal after each; 2: an insert after each
  };
  const Case cases[] = {{"appends alone", 0}, {"each followed by a removal", 1}, {"each followed by an insert", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line(1000);
    ASSERT_TRUE(positions::Make(line.first(), line.count()));
    for (int i = 0; i < 3000; ++i) {
      line.Insert(line.count());
      if (c.between == 1) line.Remove(static_cast<std::uint32_t>((i * 7919) % (line.count() - 1)));
      if (c.between == 2) line.Insert(static_cast<std::uint32_t>((i * 7919) % line.count()));
      ExpectIndexRight(line);
      const std::uint32_t last = line.count() - 1;
      for (std::uint32_t p : {last, last - 1, last - 20, last / 2}) {
        ASSERT_EQ(positions::At(line.first(), line.count(), p), line.model()[p]) << "append " << i;
        ASSERT_EQ(positions::IndexedPosition(line.model()[p], line.count()), p) << "append " << i;
      }
    }
  }
}

// A refused allocation anywhere in the making of an index makes none and keeps no
// memory; an index that cannot split a run goes on with a long run, and splits it once
// memory comes back.
TEST(Positions, RunningOutOfMemoryMakesNothingOrKeepsALongRun) {
  Line line(5000);
  const std::size_t blocks = failing_alloc::LiveBlocks();
  for (std::size_t k = 1;; ++k) {
    bool made;
    {
      failing_alloc::Armed armed(k);
      made = positions::Make(line.first(), line.count());
    }
    if (made) break;
    ASSERT_FALSE(positions::Indexed(line.first()));
    for (ChildElement* e : line.model()) ASSERT_FALSE(e->StartsRun()) << "refused at " << k;
    ASSERT_EQ(failing_alloc::LiveBlocks(), blocks) << "refused at " << k;
  }
  ExpectIndexRight(line);
  {
    // Enough runs split at one place to fill their leaf, which then cannot split.
    failing_alloc::Armed armed(1);
    for (int i = 0; i < 3000; ++i) line.Insert(1000);
    ExpectIndexRight(line);
    EXPECT_EQ(positions::At(line.first(), line.count(), 2500), line.model()[2500]);
    EXPECT_EQ(positions::IndexedPosition(line.model()[2500], line.count()), 2500u);
  }
  const std::uint64_t before = positions::Steps();
  line.Insert(1000);  // splits the long run in two halves
  EXPECT_GT(positions::Steps() - before, 1000u);
  for (int i = 0; i < 200; ++i) line.Insert(1000);
  ExpectIndexRight(line);
  for (std::uint32_t p = 990; p < 4300; ++p) ASSERT_EQ(positions::At(line.first(), line.count(), p), line.model()[p]);
}

// Dropping indexes gives back every run, and the table once no index is left.
TEST(Positions, DroppingGivesEverythingBack) {
  const std::size_t blocks = failing_alloc::LiveBlocks();
  {
    Line a(10000);
    Line b(300);
    ASSERT_TRUE(positions::Make(a.first(), a.count()));
    ASSERT_TRUE(positions::Make(b.first(), b.count()));
    const std::size_t both = failing_alloc::LiveBlocks();
    EXPECT_GT(both, blocks);
    positions::Drop(a.first());
    EXPECT_LT(failing_alloc::LiveBlocks(), both);
    for (ChildElement* e : a.model()) ASSERT_FALSE(e->StartsRun());
    ExpectIndexRight(b);
    EXPECT_EQ(positions::At(b.first(), b.count(), 299), b.model()[299]);
  }
  EXPECT_EQ(positions::Runs(), 0u);
  EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
}

// A made index of 3000 elements with a tail of five appended after it: runs of 24 from
// position 0, six leaves under one root.
struct Damaged {
  Line line{3000};
  positions::Page* root = nullptr;
  positions::Page* leaf = nullptr;  // the first
  std::uint16_t rootCount = 0;
  Damaged() {
    if (!positions::Make(line.first(), line.count())) return;
    for (int i = 0; i < 5; ++i) line.Insert(line.count());
    leaf = positions::LeafOf(line.first());
    root = positions::RootOf(leaf);
    rootCount = root->count;
  }
  ChildElement* at(std::uint32_t position) const { return line.model()[position]; }
};

// The check finds each kind of damage it is there for: each case breaks one field of
// the index, the check must tell that sentence, and the index holds again once mended.
TEST(Positions, EachKindOfDamageIsReported) {
  struct Case {
    const char* sentence;
    void (*breakIt)(Damaged& d);
    void (*mend)(Damaged& d);
  };
  const Case cases[] = {
      {"the list's first element does not start a run", [](Damaged& d) { d.at(0)->SetStartsRun(false); },
       [](Damaged& d) { d.at(0)->SetStartsRun(true); }},
      {"a run's first element does not start a run", [](Damaged& d) { d.at(24)->SetStartsRun(false); },
       [](Damaged& d) { d.at(24)->SetStartsRun(true); }},
      {"an element inside a run starts one", [](Damaged& d) { d.at(30)->SetStartsRun(true); },
       [](Damaged& d) { d.at(30)->SetStartsRun(false); }},
      {"an element of the tail starts a run", [](Damaged& d) { d.at(3002)->SetStartsRun(true); },
       [](Damaged& d) { d.at(3002)->SetStartsRun(false); }},
      {"the first element's run is not in the table", [](Damaged& d) { positions::Erase(d.at(0)); },
       [](Damaged& d) { positions::Insert(d.at(0), d.leaf); }},
      {"a run's entry in the table is wrong", [](Damaged& d) { positions::Probe(d.at(24))->leaf = d.root; },
       [](Damaged& d) { positions::Probe(d.at(24))->leaf = d.leaf; }},
      {"a run does not start after the run before it", [](Damaged& d) { --d.leaf->sizes[0]; },
       [](Damaged& d) { ++d.leaf->sizes[0]; }},
      {"a page's count is not the elements under it", [](Damaged& d) { ++d.root->sizes[0]; },
       [](Damaged& d) { --d.root->sizes[0]; }},
      {"a child whose `up` or `place` is wrong", [](Damaged& d) { ++positions::PageIn(d.root, 1)->place; },
       [](Damaged& d) { --positions::PageIn(d.root, 1)->place; }},
      {"a root above the leaves with one child", [](Damaged& d) { d.root->count = 1; },
       [](Damaged& d) { d.root->count = d.rootCount; }},
      {"a packed bit past a page's entries, or above the leaves", [](Damaged& d) { d.root->packed = 1; },
       [](Damaged& d) { d.root->packed = 0; }},
      {"a packed run out of order in memory", [](Damaged& d) { positions::SetPacked(d.leaf, 0, true); },
       [](Damaged& d) { positions::SetPacked(d.leaf, 0, false); }},
  };
  Damaged d;
  ASSERT_NE(d.root, nullptr);
  ASSERT_EQ(d.root->level, 1u);
  ASSERT_FALSE(positions::Packed(d.leaf, 0)) << "the elements come from short blocks";
  for (const Case& c : cases) {
    std::size_t runs = 0;
    ASSERT_EQ(positions::Check(d.line.first(), d.line.count(), &runs), nullptr) << "before: " << c.sentence;
    c.breakIt(d);
    const char* broken = positions::Check(d.line.first(), d.line.count(), &runs);
    EXPECT_STREQ(broken, c.sentence);
    c.mend(d);
  }
  ExpectIndexRight(d.line);
}

// ---- Positions in the store's lists ----

// Releases what a test made.
struct Holder : Node {
  ~Holder() { ReleaseChildren(); }
};

// Each test starts from a store as at load.
class StoreLists : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseStore(); }
};

// Long lists read and changed at random, elements moving between them, against vectors
// of the same elements: every position both ways, the links, and each list's index
// whenever it has one (made by far reads, dropped as a list empties or hands its
// children on), with every other invariant of the store; also with every allocation
// refused, so that no index can be made.
TEST_F(StoreLists, PositionsStayRightThroughRandomChangesAndMoves) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "no memory for an index" : "indexes made");
    constexpr int kLists = 4;
    Holder holders[kLists];
    std::vector<ChildElement*> model[kLists];
    for (int l = 0; l < kLists; ++l)
      for (int i = 0; i < 100 + 300 * l; ++i) {
        Node* node = holders[l].CreateChild();
        ASSERT_NE(node, nullptr);
        model[l].push_back(ElementOf(node));
      }
    if (refused)
      for (Holder& holder : holders) holder.DropIndex();
    std::uint64_t seed = 2024;
    int indexed = 0;  // lists seen with an index
    for (int step = 0; step < 30000; ++step) {
      const int l = static_cast<int>(Seeded(seed) % kLists);
      std::vector<ChildElement*>& m = model[l];
      Node& list = holders[l];
      const std::uint32_t n = static_cast<std::uint32_t>(m.size());
      const std::uint32_t pos = static_cast<std::uint32_t>(Seeded(seed) % (n + 1));
      const unsigned op = Seeded(seed) % 16;
      if (refused) failing_alloc::FailFrom(1);
      if (op < 4) {
        ASSERT_EQ(list.ElementAt(pos), pos < n ? m[pos] : nullptr) << "step " << step;
      } else if (op < 7 && pos < n) {
        ASSERT_EQ(list.IndexOf(m[pos]), pos) << "step " << step;
      } else if (op < 9 && pos < n) {
        list.RemoveAndRelease(m[pos]);
        m.erase(m.begin() + pos);
      } else if (op < 11 && pos < n) {
        // To a place of another list, or to its end.
        const int to = (l + 1 + static_cast<int>(Seeded(seed) % (kLists - 1))) % kLists;
        std::vector<ChildElement*>& into = model[to];
        const std::uint32_t at = static_cast<std::uint32_t>(Seeded(seed) % (into.size() + 1));
        ChildElement* moved = m[pos];
        if (op == 9) {
          list.Unlink(moved);
          moved->node.parent = &holders[to];
          holders[to].LinkAt(moved, at);
          into.insert(into.begin() + at, moved);
        } else {
          ASSERT_TRUE(holders[to].TransferIn(moved));
          moved->node.parent = &holders[to];
          into.push_back(moved);
        }
        m.erase(m.begin() + pos);
      } else if (op < 14) {
        failing_alloc::Disarm();  // a node needs memory of its own
        Node* node = NewDetached();
        ASSERT_NE(node, nullptr);
        node->parent = &holders[l];
        if (refused) failing_alloc::FailFrom(1);
        list.LinkAt(ElementOf(node), pos);
        m.insert(m.begin() + pos, ElementOf(node));
      } else if (op == 14 && Seeded(seed) % 64 == 0) {
        // All children handed on, in order.
        const int to = (l + 1) % kLists;
        holders[l].MoveChildrenTo(&holders[to]);
        model[to].insert(model[to].end(), m.begin(), m.end());
        m.clear();
      }
      failing_alloc::Disarm();
      if (step % 8 == 0) {
        for (int k = 0; k < kLists; ++k) {
          Node& each = holders[k];
          std::vector<ChildElement*> walked;
          for (ChildElement* e = each.first; e; e = e->next) walked.push_back(e);
          ASSERT_EQ(walked, model[k]) << "step " << step;
          ASSERT_EQ(each.count, model[k].size());
          if (positions::Indexed(each.first)) {
            ASSERT_FALSE(refused);
            ++indexed;
          }
        }
        ASSERT_STREQ(CheckInvariants(), nullptr) << "step " << step;
      }
    }
    if (!refused) EXPECT_GT(indexed, 1000);
  }
  EXPECT_EQ(positions::Runs(), 0u);
}

// ---- Positions through the exports ----

class ListPositions : public LinkedTree {};

// What a pattern works on: a node's children, their handles in their first order, and
// what the pattern keeps between its steps.
struct Walk {
  double parent;
  std::vector<double> handles;
  long n;
  double other;  // a node elsewhere
  double at;     // a child walked by its siblings
  std::vector<double> inserted;
};

// The patterns of reads and changes that cost a walk from an end of the list per step
// when a change far from the list's one remembered position made it forget that
// position. Once the first read far from the ends has given the list its index (one
// walk of the list), each step's steps, from element to element and from page to page
// of the index, stay within a small multiple of log2 n; the results are checked on the
// way.
TEST_F(ListPositions, EveryPatternTakesLogarithmicStepsPerStep) {
  struct Pattern {
    const char* name;
    long steps;
    void (*step)(Walk& w, long i);
  };
  const Pattern patterns[] = {
      {"walk by index, destroying the child 5 ahead", 3000,
       [](Walk& w, long i) {
         // After i steps the walk has passed h0..h4 and the survivors among h5.. below i.
         ASSERT_NE(VornikGetChild(w.parent, i), 0);
         ASSERT_EQ(VornikDestroy(w.handles[2 * i + 5]), 1);
       }},
      {"destroying near the front, then reading one middle position", 3000,
       [](Walk& w, long i) {
         ASSERT_EQ(VornikDestroy(w.handles[10 + i]), 1);
         ASSERT_EQ(VornikGetChild(w.parent, w.n / 2), w.handles[w.n / 2 + i + 1]);
       }},
      {"positions of siblings walked from the middle, destroying near the front", 3000,
       [](Walk& w, long i) {
         if (i == 0) w.at = w.handles[w.n / 2];
         ASSERT_EQ(VornikGetIndex(w.at), w.n / 2);
         w.at = VornikGetNext(w.at);
         ASSERT_EQ(VornikDestroy(w.handles[10 + i]), 1);
       }},
      {"positions walked from a quarter, moving the child 100 behind elsewhere", 3000,
       [](Walk& w, long i) {
         if (i == 0) w.other = VornikCreate(0);
         ASSERT_EQ(VornikGetIndex(w.handles[w.n / 4 + i]), w.n / 4 + i - (i > 100 ? i - 100 : 0));
         if (i >= 100) ASSERT_EQ(VornikCaptureChild(w.other, w.handles[w.n / 4 + i - 100]), 1);
       }},
      {"walk by index, inserting at 5", 3000,
       [](Walk& w, long i) {
         // Every position from 5 on holds, in its turn, the fifth node inserted.
         const double child = VornikGetChild(w.parent, i);
         if (i >= 5) ASSERT_EQ(child, w.inserted[4]);
         w.inserted.push_back(VornikInsertChild(w.parent, 5));
         ASSERT_NE(w.inserted.back(), 0);
       }},
      {"two positions read in step", 3000,
       [](Walk& w, long i) {
         ASSERT_EQ(VornikGetChild(w.parent, i), w.handles[i]);
         ASSERT_EQ(VornikGetChild(w.parent, w.n / 2 + i), w.handles[w.n / 2 + i]);
       }},
      {"random positions both ways, inserting and destroying at random", 3000,
       [](Walk& w, long i) {
         const std::uint64_t r = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull;
         const long count = static_cast<long>(VornikChilds(w.parent));
         const double child = VornikGetChild(w.parent, static_cast<double>((r >> 20) % count));
         ASSERT_EQ(VornikGetIndex(child), static_cast<double>((r >> 20) % count));
         if (i % 2) {
           ASSERT_EQ(VornikDestroy(child), 1);
         } else {
           ASSERT_NE(VornikInsertChild(w.parent, static_cast<double>((r >> 40) % count)), 0);
         }
       }},
  };
  constexpr long kCount = 100000;
  const double bound = 8 * std::log2(double{kCount});
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.name);
    VornikFree(0);
    Walk w{VornikCreate(0), {}, kCount, 0, 0, {}};
    for (long i = 0; i < kCount; ++i) w.handles.push_back(VornikCreate(w.parent));
    const std::uint64_t start = WalkSteps();
    ASSERT_EQ(VornikGetIndex(w.handles[kCount / 3]), kCount / 3);
    EXPECT_LE(WalkSteps() - start, kCount + bound);
    std::uint64_t worst = 0;
    const std::uint64_t made = WalkSteps();
    for (long i = 0; i < p.steps; ++i) {
      const std::uint64_t before = WalkSteps();
      p.step(w, i);
      if (HasFatalFailure()) return;
      worst = std::max(worst, WalkSteps() - before);
    }
    EXPECT_LE(static_cast<double>(worst), bound);
    std::printf("%-72s worst %3llu steps a step, %.1f on average\n", p.name, static_cast<unsigned long long>(worst),
                static_cast<double>(WalkSteps() - made) / p.steps);
  }
}

// A list shorter than kLongList never gets an index, wherever it is read; a longer one
// gets it from the first read far from every element it knows, and not before; reading
// in order costs one step a call with the index as without it; an index goes as its
// list shrinks below kShortList.
TEST_F(ListPositions, IndexesComeWithFarReadsOfLongListsOnly) {
  const double parent = VornikCreate(0);
  for (std::uint32_t i = 0; i < positions::kLongList - 1; ++i) VornikCreate(parent);
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const double position = (i * 37) % (positions::kLongList - 1);
    ASSERT_EQ(VornikGetIndex(VornikGetChild(parent, position)), position);
  }
  EXPECT_EQ(positions::Runs(), 0u);

  const double longer = VornikCreate(0);
  std::vector<double> handles;
  for (int i = 0; i < 10000; ++i) handles.push_back(VornikCreate(longer));
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with its index" : "before any far read");
    if (indexed) ASSERT_EQ(VornikGetChild(longer, 5000), handles[5000]);
    EXPECT_EQ(positions::Runs() > 0, indexed);
    const std::uint64_t before = WalkSteps();
    for (int i = 1; i < 9999; ++i) ASSERT_EQ(VornikGetChild(longer, i), handles[i]);
    for (int i = 9998; i > 0; --i) ASSERT_EQ(VornikGetChild(longer, i), handles[i]);
    for (double h = handles[1]; h != handles[9999]; h = VornikGetNext(h)) VornikGetIndex(h);
    EXPECT_LE(WalkSteps() - before, 3u * 9998 + 2);
  }
  while (VornikChilds(longer) >= positions::kShortList) VornikDestroy(VornikGetChild(longer, 0));
  EXPECT_EQ(positions::Runs(), 0u);
}

// Sorting reorders a list that has an index (which it drops, to be made again by the
// next far read); finding reads from a far position through it; a sort by a child's
// k-th child reads each of those lists without giving it an index or a cursor.
TEST_F(ListPositions, SortingAndFindingKeepPositionsRight) {
  constexpr int kCount = 5000;
  const double parent = VornikCreate(0);
  std::vector<double> handles;
  for (int i = 0; i < kCount; ++i) {
    handles.push_back(VornikCreate(parent));
    VornikSetReal(handles.back(), (i * 7919) % kCount);
  }
  ASSERT_EQ(VornikGetChild(parent, kCount / 2), handles[kCount / 2]);
  ASSERT_GT(positions::Runs(), 0u);
  ASSERT_EQ(VornikSortChildren(parent, -1, -1), 1);
  ASSERT_STREQ(CheckInvariants(), nullptr);
  for (int p = 0; p < kCount; p += 7) {
    const double child = VornikGetChild(parent, (p * 31) % kCount);
    ASSERT_EQ(VornikGetReal(child), kCount - 1 - (p * 31) % kCount);
    ASSERT_EQ(VornikGetIndex(child), (p * 31) % kCount);
  }
  VornikSetString(VornikGetChild(parent, 4000), "found");
  ASSERT_EQ(VornikFindChild(parent, "found", 3000), VornikGetChild(parent, 4000));
  ASSERT_EQ(VornikGetIndex(VornikGetChild(parent, 4000)), 4000);

  // Children each with a long list of their own, sorted by their 3000th child.
  const double holders = VornikCreate(0);
  std::vector<double> lists;
  for (int k = 0; k < 4; ++k) {
    lists.push_back(VornikCreate(holders));
    for (int i = 0; i < 4000; ++i) VornikSetReal(VornikCreate(lists.back()), i == 3000 ? 10 - k : 0);
  }
  ASSERT_EQ(VornikGetChild(lists[1], 2000), VornikGetChild(lists[1], 2000));  // one of them indexed
  const std::size_t runs = positions::Runs();
  ASSERT_EQ(VornikSortChildren(holders, 1, 3000), 1);
  EXPECT_EQ(positions::Runs(), runs);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(VornikGetChild(holders, k), lists[3 - k]);
  ASSERT_STREQ(CheckInvariants(), nullptr);
}

}  // namespace
}  // namespace vornik

// The index of long lists, checked on lists of its own against a vector of the same
// elements: positions both ways, the index's invariants after every change, the steps
// each call takes, and running out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "failing_alloc.h"
#include "store/positions.h"

namespace vornik {
namespace {

// A list linked as the store links one (the first element's `prev` is the last), whose
// changes are told to its index when it has one, and the same elements in a vector.
class Line {
 public:
  explicit Line(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) Insert(i);
  }
  ~Line() {
    if (positions::Indexed(first_)) positions::Drop(first_);
  }

  ChildElement* first() const { return first_; }
  std::uint32_t count() const { return static_cast<std::uint32_t>(model_.size()); }
  const std::vector<ChildElement*>& model() const { return model_; }

  void Insert(std::uint32_t position) {
    storage_.emplace_back();
    ChildElement* element = &storage_.back();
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
    if (indexed) positions::Added(element);
  }

  void Remove(std::uint32_t position) {
    ChildElement* element = model_[position];
    if (positions::Indexed(first_)) positions::Removing(element);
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
  std::deque<ChildElement> storage_;  // never shrinks: addresses stay put
  ChildElement* first_ = nullptr;
  std::vector<ChildElement*> model_;
};

std::uint64_t Seeded(std::uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 33;
}

void ExpectIndexRight(const Line& line) {
  const char* broken = positions::Check(line.first(), line.count());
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
  };
  const Case cases[] = {
      {"growing", 64, 6, 20000},
      {"steady", 2000, 4, 20000},
      {"shrinking to nothing", 3000, 2, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t seed = 42;
    Line line(c.start);
    ASSERT_TRUE(positions::Make(line.first(), line.count()));
    ExpectIndexRight(line);
    for (int step = 0; step < c.steps && line.count() > 0; ++step) {
      const std::uint32_t n = line.count();
      // Half the changes at or near the ends and run edges, where the marks move.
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
        ASSERT_EQ(positions::At(line.first(), p), line.model()[p]) << "step " << step;
        ASSERT_EQ(positions::PositionOf(line.model()[p], line.count()), p) << "step " << step;
      }
    }
    if (line.count() > 0) {
      for (std::uint32_t p = 0; p < line.count(); ++p) {
        ASSERT_EQ(positions::At(line.first(), p), line.model()[p]);
        ASSERT_EQ(positions::PositionOf(line.model()[p], line.count()), p);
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
    measure(0, [&] { EXPECT_EQ(positions::At(line.first(), p), line.model()[p]); });
    measure(1, [&] { EXPECT_EQ(positions::PositionOf(line.model()[p], line.count()), p); });
    // Inserts and removals crowded at one place split and merge runs there.
    const std::uint32_t q = i % 1000 < 500 ? 500 : p;
    if (i % 3 == 0) {
      measure(2, [&] { line.Remove(q); });
    } else {
      measure(3, [&] { line.Insert(q); });
    }
  }
  ExpectIndexRight(line);
  const char* names[] = {"At", "PositionOf", "Removing", "Added"};
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(names[kind]);
    EXPECT_LE(static_cast<double>(worst[kind]), bound);
  }
  std::printf("worst steps at n = %u: At %llu, PositionOf %llu, Removing %llu, Added %llu\n", kCount,
              static_cast<unsigned long long>(worst[0]), static_cast<unsigned long long>(worst[1]),
              static_cast<unsigned long long>(worst[2]), static_cast<unsigned long long>(worst[3]));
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
    for (ChildElement* e : line.model()) ASSERT_FALSE(e->startsRun) << "refused at " << k;
    ASSERT_EQ(failing_alloc::LiveBlocks(), blocks) << "refused at " << k;
  }
  ExpectIndexRight(line);
  {
    failing_alloc::Armed armed(1);
    for (int i = 0; i < 500; ++i) line.Insert(1000);
    ExpectIndexRight(line);
    EXPECT_EQ(positions::At(line.first(), 1250), line.model()[1250]);
    EXPECT_EQ(positions::PositionOf(line.model()[1250], line.count()), 1250u);
  }
  const std::uint64_t before = positions::Steps();
  line.Insert(1000);  // splits the long run in two halves
  EXPECT_GT(positions::Steps() - before, 200u);
  for (int i = 0; i < 20; ++i) line.Insert(1000);
  ExpectIndexRight(line);
  for (std::uint32_t p = 990; p < 1600; ++p) ASSERT_EQ(positions::At(line.first(), p), line.model()[p]);
}

// Dropping indexes gives back every run, and the table once no index is left.
TEST(Positions, DroppingGivesEverythingBack) {
  const std::size_t blocks = failing_alloc::LiveBlocks();
  {
    Line a(10000);
    Line b(300);
    ASSERT_TRUE(positions::Make(a.first(), a.count()));
    ASSERT_TRUE(positions::Make(b.first(), b.count()));
    EXPECT_GT(failing_alloc::LiveBlocks(), blocks + 300);
    positions::Drop(a.first());
    for (ChildElement* e : a.model()) ASSERT_FALSE(e->startsRun);
    ExpectIndexRight(b);
    EXPECT_EQ(positions::At(b.first(), 299), b.model()[299]);
  }
  EXPECT_EQ(positions::Runs(), 0u);
  EXPECT_EQ(failing_alloc::LiveBlocks(), blocks);
}

}  // namespace
}  // namespace vornik

// The index of long child lists: runs of elements in a counted AVL tree, and the table
// that finds a run from its first element.
//
// Invariants of an index, after every operation:
// - its runs partition the list into consecutive runs; every run holds at least one
//   element; the first element of each run is marked and no other element is;
// - the runs' tree holds them in list order; each run's `total` is its `size` plus its
//   children's totals, its `height` is one more than its taller child's, the heights
//   of its children differ by at most one, and its children's `up` is the run;
// - two neighbouring runs hold more than kJoin elements together, so that a run holds
//   kJoin / 2 elements on average at the least (runs are merged when they fall to
//   kJoin together; merging walks no element);
// - a run holds at most kMaxRun elements unless the memory to split it was refused;
// - the table holds every run of every index, under its first element.
// The tree has no root pointer: the root is reached by climbing from any run, and the
// first run from the list's first element through the table.
#include "positions.h"

#include <cassert>
#include <cstring>

#include "memory.h"

namespace vornik {
namespace positions {

namespace {

// A run longer than this is split in two halves.
constexpr std::uint32_t kMaxRun = 64;
// Two neighbouring runs that hold this many elements or fewer become one.
constexpr std::uint32_t kJoin = kMaxRun / 2;
// The length of the runs an index is made with.
constexpr std::uint32_t kMadeRun = kJoin;

// Consecutive elements of one list: a node of its index's tree. Owns nothing; its
// elements belong to the list.
struct Run {
  ChildElement* first;  // its first element, which carries the mark
  Run* up;              // null for the root
  Run* left;
  Run* right;
  std::uint32_t size;   // its elements
  std::uint32_t total;  // the elements of its subtree
  std::uint32_t height; // of its subtree: 1 for a leaf
};

#ifndef NDEBUG
std::uint64_t steps = 0;
inline void Step() { ++steps; }
#else
inline void Step() {}
#endif

// ---- The table: a run from its first element ----

// Open addressing with linear probing, at most half full; a removal shifts the entries
// after it back, so no entry is ever a tombstone. Its array goes when the last index
// goes, and shrinks when it is mostly empty.
struct Table {
  Run** slots = nullptr;
  std::uint32_t capacity = 0;  // a power of two, or 0
  std::uint32_t used = 0;
};

Table table;

constexpr std::uint32_t kFirstCapacity = 64;

std::uint32_t Home(const ChildElement* key, std::uint32_t capacity) {
  const std::uint64_t x = std::uint64_t{reinterpret_cast<std::uintptr_t>(key)} * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(x >> 32) & (capacity - 1);
}

Run* Find(const ChildElement* key) {
  assert(key->startsRun && "only a run's first element is in the table");
  const std::uint32_t mask = table.capacity - 1;
  for (std::uint32_t i = Home(key, table.capacity);; i = (i + 1) & mask) {
    Run* run = table.slots[i];
    assert(run && "every marked element has its run in the table");
    if (run->first == key) return run;
  }
}

// Room was reserved: at most half of the slots are used after the insertion.
void Insert(Run* run) {
  assert(2 * (table.used + 1) <= table.capacity && "room was reserved");
  const std::uint32_t mask = table.capacity - 1;
  std::uint32_t i = Home(run->first, table.capacity);
  while (table.slots[i]) i = (i + 1) & mask;
  table.slots[i] = run;
  ++table.used;
}

void Erase(Run* run) {
  const std::uint32_t mask = table.capacity - 1;
  std::uint32_t i = Home(run->first, table.capacity);
  while (table.slots[i] != run) i = (i + 1) & mask;
  // Invariant: slot i is empty, and every entry between an entry's home and the entry
  // is occupied, except possibly slot i.
  table.slots[i] = nullptr;
  --table.used;
  for (std::uint32_t j = (i + 1) & mask; table.slots[j]; j = (j + 1) & mask) {
    const std::uint32_t home = Home(table.slots[j]->first, table.capacity);
    if (((j - home) & mask) >= ((j - i) & mask)) {  // i lies between its home and j
      table.slots[i] = table.slots[j];
      table.slots[j] = nullptr;
      i = j;
    }
  }
}

// Moves every entry to a new array of `capacity` slots; false, nothing changed, when
// out of memory.
bool Rehash(std::uint32_t capacity) {
  Run** slots = nullptr;
  if (capacity) {
    slots = static_cast<Run**>(memory::Allocate(std::size_t{capacity} * sizeof(Run*)));
    if (!slots) return false;
    std::memset(slots, 0, std::size_t{capacity} * sizeof(Run*));
  }
  Table old = table;
  table = Table{slots, capacity, 0};
  for (std::uint32_t i = 0; i < old.capacity; ++i)
    if (old.slots[i]) Insert(old.slots[i]);
  memory::Release(old.slots);
  return true;
}

// Makes room for `more` entries; false, nothing changed, when out of memory.
bool Reserve(std::uint32_t more) {
  const std::uint64_t needed = 2 * (std::uint64_t{table.used} + more);
  if (needed <= table.capacity) return true;
  std::uint64_t capacity = table.capacity ? table.capacity : kFirstCapacity;
  while (capacity < needed) capacity *= 2;
  if (capacity > (std::uint64_t{1} << 31)) return false;
  return Rehash(static_cast<std::uint32_t>(capacity));
}

// Gives memory back once the table is mostly empty: none at all once no index is left.
void Tidy() {
  if (table.used == 0) {
    if (table.slots) Rehash(0);
    return;
  }
  std::uint32_t capacity = table.capacity;
  while (capacity > kFirstCapacity && 8 * table.used < capacity) capacity /= 2;
  if (capacity != table.capacity) Rehash(capacity);  // kept as it is when refused
}

// Moves a run's entry to a new first element, marked by the caller.
void Rekey(Run* run, ChildElement* first) {
  Erase(run);
  run->first = first;
  Insert(run);
}

// ---- The tree ----

std::uint32_t HeightOf(const Run* run) { return run ? run->height : 0; }
std::uint32_t TotalOf(const Run* run) { return run ? run->total : 0; }

void Update(Run* run) {
  const std::uint32_t left = HeightOf(run->left);
  const std::uint32_t right = HeightOf(run->right);
  run->height = 1 + (left > right ? left : right);
  run->total = run->size + TotalOf(run->left) + TotalOf(run->right);
}

// Puts `to` in `from`'s place under `from`'s parent (none when `from` is the root).
void Replace(Run* from, Run* to) {
  Run* up = from->up;
  if (to) to->up = up;
  if (!up) return;
  if (up->left == from)
    up->left = to;
  else
    up->right = to;
}

// The rotations return the subtree's new top; both runs they move are updated.
Run* RotateLeft(Run* x) {
  Run* y = x->right;
  x->right = y->left;
  if (y->left) y->left->up = x;
  Replace(x, y);
  y->left = x;
  x->up = y;
  Update(x);
  Update(y);
  return y;
}

Run* RotateRight(Run* x) {
  Run* y = x->left;
  x->left = y->right;
  if (y->right) y->right->up = x;
  Replace(x, y);
  y->right = x;
  x->up = y;
  Update(x);
  Update(y);
  return y;
}

// Updates every run from `run` to the root, rotating where the heights differ by two.
// Every run off that path must already be right.
void Rebalance(Run* run) {
  while (run) {
    Step();
    Update(run);
    const std::uint32_t left = HeightOf(run->left);
    const std::uint32_t right = HeightOf(run->right);
    if (left > right + 1) {
      if (HeightOf(run->left->left) < HeightOf(run->left->right)) RotateLeft(run->left);
      run = RotateRight(run);
    } else if (right > left + 1) {
      if (HeightOf(run->right->right) < HeightOf(run->right->left)) RotateRight(run->right);
      run = RotateLeft(run);
    }
    run = run->up;
  }
}

// Adds `delta` (modulo 2^32) to the totals of `run` and its ancestors.
void AddUp(Run* run, std::uint32_t delta) {
  for (; run; run = run->up) {
    Step();
    run->total += delta;
  }
}

Run* RootOf(Run* run) {
  while (run->up) {
    Step();
    run = run->up;
  }
  return run;
}

Run* Before(Run* run) {
  if (run->left) {
    run = run->left;
    while (run->right) {
      Step();
      run = run->right;
    }
    return run;
  }
  while (run->up && run->up->left == run) {
    Step();
    run = run->up;
  }
  return run->up;
}

Run* After(Run* run) {
  if (run->right) {
    run = run->right;
    while (run->left) {
      Step();
      run = run->left;
    }
    return run;
  }
  while (run->up && run->up->right == run) {
    Step();
    run = run->up;
  }
  return run->up;
}

// Links `run`, a fresh one holding its elements, right after `before` in list order.
void LinkAfter(Run* before, Run* run) {
  run->left = run->right = nullptr;
  run->height = 1;
  run->total = run->size;
  if (!before->right) {
    before->right = run;
    run->up = before;
  } else {
    Run* next = before->right;
    while (next->left) next = next->left;
    next->left = run;
    run->up = next;
  }
  // `before` lies on the path from the new run to the root, so its new size counts too.
  Rebalance(run);
}

// Takes out a run with at most one child and no elements.
void Unlink(Run* run) {
  assert(!(run->left && run->right) && run->size == 0 && "an empty run with one child at most");
  Run* child = run->left ? run->left : run->right;
  Run* up = run->up;
  Replace(run, child);
  Rebalance(up);
}

// The elements before `run` in its list.
std::uint32_t StartOf(const Run* run) {
  std::uint32_t start = TotalOf(run->left);
  for (; run->up; run = run->up) {
    Step();
    if (run->up->right == run) start += TotalOf(run->up->left) + run->up->size;
  }
  return start;
}

Run* NewRun() { return static_cast<Run*>(memory::Allocate(sizeof(Run))); }

// ---- Runs and their elements ----

// The run of a linked element of an indexed list, `element` itself counted in the run of
// the element before it unless it is marked: walks out both ways to the nearest mark.
Run* RunOf(const ChildElement* element) {
  const ChildElement* back = element;
  const ChildElement* ahead = element->next;
  for (;;) {
    if (back->startsRun) return Find(back);
    if (ahead) {
      if (ahead->startsRun) return Before(Find(ahead));
      ahead = ahead->next;
    }
    back = back->prev;  // the list's first element is marked: `back` never wraps
    Step();
  }
}

// Two neighbouring runs, `a` before `b`, become one; returns it. Of the two, the one
// with at most one child goes (one of two neighbours always has one at most: the later
// is the leftmost of the earlier's right subtree, or the earlier the rightmost of the
// later's left subtree). Walks no element.
Run* Merge(Run* a, Run* b) {
  Run* gone = a->left && a->right ? b : a;
  Run* kept = gone == a ? b : a;
  ChildElement* first = a->first ? a->first : b->first;
  if (a->first) Erase(a);
  if (b->first) {
    Erase(b);
    if (a->first) b->first->startsRun = 0;
  }
  kept->first = first;
  if (first) Insert(kept);  // an entry was just erased: there is room
  const std::uint32_t moved = gone->size;
  gone->size = 0;
  AddUp(gone, 0u - moved);
  kept->size += moved;
  AddUp(kept, moved);
  Unlink(gone);
  memory::Release(gone);
  return kept;
}

// Restores the invariants around a run that lost an element.
void Settle(Run* run) {
  if (run->size == 0) {
    Run* before = Before(run);
    Run* after = before ? nullptr : After(run);
    if (!before && !after) {  // the list's last element: the index goes
      assert(!run->first && "an empty run is in no table entry");
      memory::Release(run);
      return;
    }
    run = before ? Merge(before, run) : Merge(run, after);
  }
  if (Run* before = Before(run); before && before->size + run->size <= kJoin) run = Merge(before, run);
  if (Run* after = After(run); after && run->size + after->size <= kJoin) Merge(run, after);
}

// Splits a run that grew past kMaxRun in two halves, when the memory can be had.
void Split(Run* run) {
  if (!Reserve(1)) return;
  Run* later = NewRun();
  if (!later) return;
  const std::uint32_t kept = run->size / 2;
  ChildElement* first = run->first;
  for (std::uint32_t i = 0; i < kept; ++i) {
    Step();
    first = first->next;
  }
  first->startsRun = 1;
  later->first = first;
  later->size = run->size - kept;
  Insert(later);
  run->size = kept;
  LinkAfter(run, later);
}

}  // namespace

bool Make(ChildElement* first, std::uint32_t count) noexcept {
  assert(first && count > 0 && !first->startsRun && "a list without an index");
  const std::uint32_t runs = count / kMadeRun + (count % kMadeRun != 0);
  // Everything the index needs is had before anything is marked.
  Run* fresh = nullptr;  // linked through `up`
  bool refused = !Reserve(runs);
  for (std::uint32_t i = 0; i < runs && !refused; ++i) {
    Run* run = NewRun();
    if (!run) {
      refused = true;
      break;
    }
    run->up = fresh;
    fresh = run;
  }
  if (refused) {
    while (fresh) {
      Run* next = fresh->up;
      memory::Release(fresh);
      fresh = next;
    }
    Tidy();
    return false;
  }
  // The runs in order, each linked after the last: the tree stays balanced throughout.
  ChildElement* element = first;
  Run* last = nullptr;
  for (std::uint32_t left = count; left > 0;) {
    Run* run = fresh;
    fresh = fresh->up;
    run->first = element;
    run->size = left < kMadeRun ? left : kMadeRun;
    element->startsRun = 1;
    Insert(run);
    for (std::uint32_t i = 0; i < run->size; ++i) element = element->next;
    left -= run->size;
    if (last) {
      LinkAfter(last, run);
    } else {
      *run = Run{run->first, nullptr, nullptr, nullptr, run->size, run->size, 1};
    }
    last = run;
  }
  return true;
}

// Releases the runs from the bottom of the tree up, with no recursion: a run goes once
// both its subtrees have gone.
void Drop(ChildElement* first) noexcept {
  assert(Indexed(first) && "a list with an index");
  Run* run = RootOf(Find(first));
  while (run) {
    if (run->left) {
      run = run->left;
    } else if (run->right) {
      run = run->right;
    } else {
      Run* up = run->up;
      if (up) (up->left == run ? up->left : up->right) = nullptr;
      run->first->startsRun = 0;
      Erase(run);
      memory::Release(run);
      run = up;
    }
  }
  Tidy();
}

// Climbs from the first run only as far as a subtree that holds the position (every
// subtree on that path starts at position 0), then descends by the counts.
ChildElement* At(ChildElement* first, std::uint32_t position) noexcept {
  Run* run = Find(first);
  while (run->total <= position) {
    Step();
    run = run->up;
    assert(run && "a position below the count");
  }
  for (;;) {
    Step();
    const std::uint32_t left = TotalOf(run->left);
    if (position < left) {
      run = run->left;
    } else if (position - left < run->size) {
      position -= left;
      break;
    } else {
      position -= left + run->size;
      run = run->right;
    }
  }
  // From whichever end of the run is nearer.
  ChildElement* element;
  if (position <= run->size / 2) {
    element = run->first;
    for (; position > 0; --position) {
      Step();
      element = element->next;
    }
  } else {
    Run* after = After(run);
    element = after ? after->first->prev : first->prev;
    for (std::uint32_t back = run->size - 1 - position; back > 0; --back) {
      Step();
      element = element->prev;
    }
  }
  return element;
}

// Walks out both ways to the nearest mark, or the list's end.
std::uint32_t PositionOf(const ChildElement* element, std::uint32_t count) noexcept {
  const ChildElement* back = element;
  const ChildElement* ahead = element->next;
  for (std::uint32_t walked = 0;; ++walked) {
    if (back->startsRun) return StartOf(Find(back)) + walked;
    if (!ahead) return count - 1 - walked;
    if (ahead->startsRun) return StartOf(Find(ahead)) - 1 - walked;
    Step();
    back = back->prev;
    ahead = ahead->next;
  }
}

void Added(ChildElement* element) noexcept {
  assert(!element->startsRun && "a newly linked element is unmarked");
  ChildElement* next = element->next;
  Run* run;
  if (next && next->startsRun) {
    // Before a run's first element (the list's own first among them): it becomes that
    // run's first.
    run = Find(next);
    next->startsRun = 0;
    element->startsRun = 1;
    Rekey(run, element);
  } else {
    run = RunOf(element);
  }
  ++run->size;
  AddUp(run, 1);
  if (run->size > kMaxRun) Split(run);
}

void Removing(ChildElement* element) noexcept {
  Run* run = RunOf(element);
  if (element->startsRun) {
    element->startsRun = 0;
    if (run->size > 1) {
      element->next->startsRun = 1;
      Rekey(run, element->next);
    } else {
      Erase(run);
      run->first = nullptr;
    }
  }
  --run->size;
  AddUp(run, 0u - 1u);
  Settle(run);
  Tidy();
}

void ReleaseAll() noexcept {
  for (std::uint32_t i = 0; i < table.capacity; ++i) memory::Release(table.slots[i]);
  memory::Release(table.slots);
  table = Table();
}

#ifndef NDEBUG
const char* Check(const ChildElement* first, std::uint32_t count) noexcept {
  if (!Indexed(first)) return "the list's first element is unmarked";
  Run* run = Find(first);
  if (run->left || Before(run)) return "the first element's run is not the first run";
  Run* root = RootOf(run);
  // Every run, in order, against the elements it counts.
  std::uint32_t seen = 0;
  const ChildElement* element = first;
  const Run* previous = nullptr;
  std::size_t runs = 0;
  for (; run; run = After(run)) {
    ++runs;
    if (run->first != element) return "a run does not start after the run before it";
    if (!element->startsRun) return "a run's first element is unmarked";
    if (Find(element) != run) return "a run's entry in the table is wrong";
    if (run->size == 0) return "an empty run";
    for (std::uint32_t i = 0; i < run->size; ++i) {
      if (!element) return "a run counts more elements than the list has";
      if (i > 0 && element->startsRun) return "a mark inside a run";
      element = element->next;
    }
    if (previous && previous->size + run->size <= kJoin) return "two neighbouring runs short enough to merge";
    seen += run->size;
    if (run->total != run->size + TotalOf(run->left) + TotalOf(run->right)) return "a wrong total";
    const std::uint32_t left = HeightOf(run->left);
    const std::uint32_t right = HeightOf(run->right);
    if (run->height != 1 + (left > right ? left : right)) return "a wrong height";
    if (left > right + 1 || right > left + 1) return "an unbalanced run";
    if ((run->left && run->left->up != run) || (run->right && run->right->up != run))
      return "a child whose `up` is not its parent";
    previous = run;
  }
  if (element) return "elements after the last run";
  if (seen != count || root->total != count) return "the runs do not count the list";
  if (runs > table.used) return "runs missing from the table";
  return nullptr;
}

std::size_t Runs() noexcept { return table.used; }
std::uint64_t Steps() noexcept { return steps; }
#endif

}  // namespace positions
}  // namespace vornik

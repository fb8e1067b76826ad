// The index of long child lists: runs of elements counted in a B+ tree of pages, and
// the table that finds a run's leaf from its first element.
//
// A page holds up to kFan entries, each a count and an item: in a leaf (level 0) the
// item is the first element of a run and the count the run's elements; above, the item
// is a page one level down and the count the elements under it. Pages are wide so that
// a descent from the root to a run reads a few cache lines per level and a few levels.
//
// Invariants of an index, after every operation:
// - its leaves' entries, in order, partition the list into runs of consecutive
//   elements, each of at least one element, and a tail of fewer than kTailFold elements
//   after the last run, which no count includes (appends leave it); the first element
//   of each run is marked and no other element is;
// - every page but the root holds at least one entry; every count is the number of
//   elements under its entry; a page's `up` is its parent (null for the root) and
//   `index` its entry's place there; all leaves lie at level 0;
// - two neighbouring runs in one leaf hold more than kJoin elements together, so that
//   a run holds kJoin / 2 elements on average at the least; and a page that loses an
//   entry joins a neighbour under the same parent when the two fit in kPageJoin;
// - a run holds at most kMaxRun elements unless the memory to split it was refused;
// - the table holds every run of every index: its first element and its leaf;
// - a leaf's bit of a packed run is set only when the run's k-th element lies at its
//   first element's address plus k; no other bit of `packed` is set.
// The tree has no root pointer: the root is reached by climbing from any leaf, and the
// first leaf from the list's first element through the table.
#include "positions.h"

#include <cassert>
#include <cstring>

#include "memory.h"

namespace vornik {
namespace positions {

namespace {

// A run longer than this is split in two halves.
constexpr std::uint32_t kMaxRun = 32;
// Appending to an indexed list leaves the new elements uncounted, in a tail after the
// last run, which is counted in whenever the count reaches a multiple of this (or
// anything else changes the list): an append then costs no more than in a list
// without an index.
constexpr std::uint32_t kTailFold = 32;
// Two neighbouring runs of one leaf that hold this many elements or fewer become one.
constexpr std::uint32_t kJoin = kMaxRun / 2;
// The length of the runs an index is made with.
constexpr std::uint32_t kMadeRun = kMaxRun * 3 / 4;
// Entries in a page, at most.
constexpr std::uint32_t kFan = 32;
// Two neighbouring pages under one parent with this many entries or fewer become one.
constexpr std::uint32_t kPageJoin = kFan * 3 / 4;
// The entries of a page an index is made with.
constexpr std::uint32_t kMadeFill = kFan * 3 / 4;

// One node of an index's tree. Owns the pages below it; a leaf's items are elements
// of the list, which the page does not own.
struct Page {
  Page* up;              // null for the root
  std::uint16_t count;   // entries
  std::uint8_t level;    // 0 for a leaf
  std::uint8_t index;    // its entry's place in `up`
  // In a leaf, bit i set: run i lies in order in memory, its k-th element at its first
  // plus k (Packed). Always 0 above the leaves.
  std::uint32_t packed;
  std::uint32_t sizes[kFan];
  void* items[kFan];  // ChildElement* in a leaf, Page* above
};

static_assert(kFan <= 255, "a page's place in its parent fits a byte");
static_assert(kFan <= 32, "a leaf's packed runs fit a word");

// Asks for the cache lines of the `count` elements that follow (or, for a `direction`
// of -1, precede) `element` in memory. Elements made one after another lie side by side
// in their slab, so a run's elements often lie at the addresses after its first one:
// asking for them all at once overlaps their misses, where a walk would wait for each.
// Where they lie elsewhere, the request costs a few cache lines read for nothing.
void Prefetch(const ChildElement* element, std::uint32_t count, int direction) {
#if defined(__GNUC__)
  const char* at = reinterpret_cast<const char*>(element);
  const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(count * sizeof(ChildElement));
  for (std::ptrdiff_t b = 64; b < bytes + 64; b += 64) __builtin_prefetch(at + direction * b);
#else
  (void)element, (void)count, (void)direction;
#endif
}

#ifndef NDEBUG
std::uint64_t steps = 0;
inline void Step(std::uint64_t count = 1) { steps += count; }
#else
inline void Step(std::uint64_t = 1) {}
#endif

ChildElement* ElementIn(const Page* leaf, std::uint32_t i) { return static_cast<ChildElement*>(leaf->items[i]); }
Page* PageIn(const Page* page, std::uint32_t i) { return static_cast<Page*>(page->items[i]); }

// ---- Packed runs ----
//
// Elements made one after another lie side by side in their slab, in the order they
// were appended, and most lists keep most of their runs so. A run whose elements lie
// at consecutive addresses in list order, its k-th element at its first plus k, is
// packed, and its leaf says so: its element at any place is then found by arithmetic,
// with no walk, where a walk would wait on a cache miss for each element. Every change
// to a run keeps its bit true: a change that may break the order clears it, and only a
// check of the links themselves sets it.

bool Packed(const Page* leaf, std::uint32_t i) { return (leaf->packed >> i) & 1u; }

void SetPacked(Page* leaf, std::uint32_t i, bool packed) {
  leaf->packed = (leaf->packed & ~(1u << i)) | (std::uint32_t{packed} << i);
}

// The bits of entries below `i`.
std::uint32_t BitsBelow(std::uint32_t bits, std::uint32_t i) { return i >= 32 ? bits : bits & ((1u << i) - 1u); }

// Whether the `count` elements from `element` follow it at consecutive addresses: each
// one's `next` the address after it. Walks them.
bool LiesInOrder(const ChildElement* element, std::uint32_t count) {
  for (std::uint32_t k = 1; k < count; ++k, element = element->next) {
    Step();
    if (element->next != element + 1) return false;
  }
  return true;
}

// ---- The table: a run's leaf from its first element ----

// Open addressing with linear probing, at most three quarters full; a removal shifts
// the entries after it back, so no entry is ever a tombstone. Its array goes when the
// last index goes, and shrinks when it is mostly empty.
struct Entry {
  const ChildElement* first;  // null: an empty slot
  Page* leaf;
};

struct Table {
  Entry* slots = nullptr;
  std::uint32_t capacity = 0;  // a power of two, or 0
  std::uint32_t used = 0;
};

Table table;

constexpr std::uint32_t kFirstCapacity = 64;

std::uint32_t Home(const ChildElement* key, std::uint32_t capacity) {
  const std::uint64_t x = std::uint64_t{reinterpret_cast<std::uintptr_t>(key)} * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(x >> 32) & (capacity - 1);
}

// The entry of a run's first element, or null when it has none.
Entry* Probe(const ChildElement* first) {
  if (table.capacity == 0) return nullptr;
  const std::uint32_t mask = table.capacity - 1;
  for (std::uint32_t i = Home(first, table.capacity);; i = (i + 1) & mask) {
    Entry* entry = &table.slots[i];
    if (!entry->first || entry->first == first) return entry->first ? entry : nullptr;
  }
}

Entry* Slot(const ChildElement* first) {
  assert(first->StartsRun() && "only a run's first element is in the table");
  Entry* entry = Probe(first);
  assert(entry && "every marked element is in the table");
  return entry;
}

Page* LeafOf(const ChildElement* first) { return Slot(first)->leaf; }

// Whether `used` entries fit in `capacity` slots.
bool Fits(std::uint64_t used, std::uint64_t capacity) { return 4 * used <= 3 * capacity; }

// Room was reserved: at most three quarters of the slots are used after the insertion.
void Insert(const ChildElement* first, Page* leaf) {
  assert(Fits(table.used + 1, table.capacity) && "room was reserved");
  const std::uint32_t mask = table.capacity - 1;
  std::uint32_t i = Home(first, table.capacity);
  while (table.slots[i].first) i = (i + 1) & mask;
  table.slots[i] = Entry{first, leaf};
  ++table.used;
}

void Erase(const ChildElement* first) {
  const std::uint32_t mask = table.capacity - 1;
  std::uint32_t i = static_cast<std::uint32_t>(Slot(first) - table.slots);
  // Invariant: slot i is empty, and every slot between an entry's home and the entry
  // is occupied, except possibly slot i.
  table.slots[i] = Entry{nullptr, nullptr};
  --table.used;
  for (std::uint32_t j = (i + 1) & mask; table.slots[j].first; j = (j + 1) & mask) {
    const std::uint32_t home = Home(table.slots[j].first, table.capacity);
    if (((j - home) & mask) >= ((j - i) & mask)) {  // i lies between its home and j
      table.slots[i] = table.slots[j];
      table.slots[j] = Entry{nullptr, nullptr};
      i = j;
    }
  }
}

// Moves every entry to a new array of `capacity` slots; false, nothing changed, when
// out of memory.
bool Rehash(std::uint32_t capacity) {
  Entry* slots = nullptr;
  if (capacity) {
    slots = static_cast<Entry*>(memory::Allocate(std::size_t{capacity} * sizeof(Entry)));
    if (!slots) return false;
    std::memset(slots, 0, std::size_t{capacity} * sizeof(Entry));
  }
  const Table old = table;
  table = Table{slots, capacity, 0};
  for (std::uint32_t i = 0; i < old.capacity; ++i)
    if (old.slots[i].first) Insert(old.slots[i].first, old.slots[i].leaf);
  memory::Release(old.slots);
  return true;
}

// Makes room for `more` entries; false, nothing changed, when out of memory.
bool Reserve(std::uint32_t more) {
  const std::uint64_t needed = std::uint64_t{table.used} + more;
  if (Fits(needed, table.capacity)) return true;
  std::uint64_t capacity = table.capacity ? table.capacity : kFirstCapacity;
  while (!Fits(needed, capacity)) capacity *= 2;
  if (capacity > (std::uint64_t{1} << 31)) return false;
  return Rehash(static_cast<std::uint32_t>(capacity));
}

// Gives memory back once the table is mostly empty: all of it once no index is left.
void Tidy() {
  if (table.used == 0) {
    if (table.slots) Rehash(0);
    return;
  }
  std::uint32_t capacity = table.capacity;
  while (capacity > kFirstCapacity && 8 * table.used < capacity) capacity /= 2;
  if (capacity != table.capacity) Rehash(capacity);  // kept as it is when refused
}

// A run's first element changes: the old one is unmarked, the new one marked.
void Rekey(Page* leaf, std::uint32_t i, ChildElement* first) {
  ChildElement* old = ElementIn(leaf, i);
  Erase(old);
  old->MarkRun(false);
  first->MarkRun(true);
  leaf->items[i] = first;
  Insert(first, leaf);
}

// ---- Pages ----

Page* NewPage() { return static_cast<Page*>(memory::Allocate(sizeof(Page))); }

Page* RootOf(Page* page) {
  while (page->up) {
    Step();
    page = page->up;
  }
  return page;
}

// The place of a run in its leaf, found from its first element.
std::uint32_t PlaceIn(const Page* leaf, const ChildElement* first) {
  std::uint32_t i = 0;
  while (leaf->items[i] != first) ++i;
  return i;
}

// Tells the children of a page above the leaves their place, from entry `from` on.
void Reindex(Page* page, std::uint32_t from) {
  if (page->level == 0) return;
  for (std::uint32_t i = from; i < page->count; ++i) {
    PageIn(page, i)->up = page;
    PageIn(page, i)->index = static_cast<std::uint8_t>(i);
  }
}

// Tells the items that moved into a page, from entry `from` on, where they now lie: a
// leaf's runs in the table, a page's children by their `up` and `index`.
void Adopt(Page* page, std::uint32_t from) {
  if (page->level > 0) {
    Reindex(page, from);
    return;
  }
  for (std::uint32_t i = from; i < page->count; ++i) Slot(ElementIn(page, i))->leaf = page;
}

// Opens a gap at entry `i` of a page that has room, and fills it.
void Open(Page* page, std::uint32_t i, std::uint32_t size, void* item) {
  const std::uint32_t after = page->count - i;
  std::memmove(&page->sizes[i + 1], &page->sizes[i], after * sizeof page->sizes[0]);
  std::memmove(&page->items[i + 1], &page->items[i], after * sizeof page->items[0]);
  page->sizes[i] = size;
  page->items[i] = item;
  page->packed = BitsBelow(page->packed, i) | (page->packed & ~BitsBelow(page->packed, i)) << 1;
  ++page->count;
}

// Run `i` of a leaf (not its first) joins the run before it: its first element starts
// no run any more, and its count goes to that run's, leaving entry `i` empty for the
// caller to close.
void JoinToPrevious(Page* leaf, std::uint32_t i) {
  ChildElement* first = ElementIn(leaf, i);
  SetPacked(leaf, i - 1, Packed(leaf, i - 1) && Packed(leaf, i) && first == ElementIn(leaf, i - 1) + leaf->sizes[i - 1]);
  Erase(first);
  first->MarkRun(false);
  leaf->sizes[i - 1] += leaf->sizes[i];
  leaf->sizes[i] = 0;
}

// Closes entry `i` of a page, whose elements went elsewhere.
void Cut(Page* page, std::uint32_t i) {
  assert(page->sizes[i] == 0 && "an entry whose elements went elsewhere");
  const std::uint32_t after = page->count - i - 1;
  std::memmove(&page->sizes[i], &page->sizes[i + 1], after * sizeof page->sizes[0]);
  std::memmove(&page->items[i], &page->items[i + 1], after * sizeof page->items[0]);
  page->packed = BitsBelow(page->packed, i) | (page->packed & ~BitsBelow(page->packed, i + 1)) >> 1;
  --page->count;
  Reindex(page, i);
}

std::uint32_t TotalOf(const Page* page) {
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < page->count; ++i) total += page->sizes[i];
  return total;
}

// Adds `delta` (modulo 2^32) to the count of entry `i` of `page` and to the counts of
// the entries above it; returns the root.
Page* AddUp(Page* page, std::uint32_t i, std::uint32_t delta) {
  page->sizes[i] += delta;
  for (; page->up; page = page->up) {
    Step();
    page->up->sizes[page->index] += delta;
  }
  return page;
}

// The leaf of the last run, down the right edge from the root.
Page* LastLeaf(Page* root) {
  Page* page = root;
  while (page->level > 0) {
    Step();
    page = PageIn(page, page->count - 1u);
  }
  return page;
}

// The elements before entry `i` of `page` in its list.
std::uint32_t StartOf(const Page* page, std::uint32_t i) {
  std::uint32_t start = 0;
  for (;;) {
    Step();
    for (std::uint32_t j = 0; j < i; ++j) start += page->sizes[j];
    if (!page->up) return start;
    i = page->index;
    page = page->up;
  }
}

// The first element of the run after entry `i` of `leaf`, or null after the last run.
ChildElement* FirstAfter(const Page* leaf, std::uint32_t i) {
  if (i + 1 < leaf->count) return ElementIn(leaf, i + 1);
  const Page* page = leaf;
  while (page->up && page->index + 1u == page->up->count) {
    Step();
    page = page->up;
  }
  if (!page->up) return nullptr;
  page = PageIn(page->up, page->index + 1u);
  while (page->level > 0) {
    Step();
    page = PageIn(page, 0);
  }
  return ElementIn(page, 0);
}

// The leaf before `leaf`, which is not the first.
Page* LeafBefore(Page* leaf) {
  Page* page = leaf;
  while (page->index == 0) {
    Step();
    page = page->up;
  }
  page = PageIn(page->up, page->index - 1u);
  while (page->level > 0) {
    Step();
    page = PageIn(page, page->count - 1u);
  }
  return page;
}

// Puts an entry at place `i` of `page`, splitting full pages up to the root with the
// pages in `spare` (one for each full page met, and one more when the root is full).
// The counts above the page do not change: the entry's elements were counted under the
// page before. A leaf's new run must be in the table already; `packed` says whether it
// is packed.
void Put(Page* page, std::uint32_t i, std::uint32_t size, void* item, bool packed, Page*& spare) {
  for (;;) {
    if (page->count < kFan) {
      Open(page, i, size, item);
      if (page->level == 0) SetPacked(page, i, packed);
      Reindex(page, i);
      return;
    }
    // Full: the upper half moves to a new page after it, and the entry goes to its half.
    Page* later = spare;
    spare = spare->up;
    const std::uint32_t kept = kFan / 2;
    later->count = static_cast<std::uint16_t>(kFan - kept);
    later->level = page->level;
    std::memcpy(later->sizes, &page->sizes[kept], later->count * sizeof page->sizes[0]);
    std::memcpy(later->items, &page->items[kept], later->count * sizeof page->items[0]);
    later->packed = page->packed >> kept;
    page->packed = BitsBelow(page->packed, kept);
    page->count = kept;
    if (i <= kept) {
      Open(page, i, size, item);
      if (page->level == 0) SetPacked(page, i, packed);
      Reindex(page, i);
    } else {
      Open(later, i - kept, size, item);
      if (later->level == 0) SetPacked(later, i - kept, packed);
    }
    Adopt(later, 0);
    const std::uint32_t moved = TotalOf(later);
    if (!page->up) {
      // A new root over the two.
      Page* root = spare;
      spare = spare->up;
      root->up = nullptr;
      root->level = static_cast<std::uint8_t>(page->level + 1);
      root->packed = 0;
      root->count = 2;
      root->sizes[0] = TotalOf(page);
      root->sizes[1] = moved;
      root->items[0] = page;
      root->items[1] = later;
      Reindex(root, 0);
      return;
    }
    page->up->sizes[page->index] -= moved;
    i = page->index + 1u;
    size = moved;
    item = later;
    packed = false;
    page = page->up;
  }
}

// Takes out entry `i` of `page`, whose count is 0 (its elements went elsewhere under
// the same page, or are gone and were counted out), then mends the pages above: a
// page left empty goes, a page that fits beside a neighbour joins it (and two short
// runs meeting where two leaves join become one), and a root with one child gives way
// to it. Frees pages; needs none.
void Take(Page* page, std::uint32_t i) {
  for (;;) {
    Cut(page, i);
    Page* up = page->up;
    if (!up) {
      if (page->count == 0) {
        memory::Release(page);  // the index's last run went
        return;
      }
      // A root above the leaves with one child gives way to it.
      while (page->count == 1 && page->level > 0) {
        Page* child = PageIn(page, 0);
        child->up = nullptr;
        memory::Release(page);
        page = child;
      }
      return;
    }
    if (page->count == 0) {
      i = page->index;
      memory::Release(page);
      page = up;
      continue;
    }
    // Join a neighbour under the same parent when both fit in one page.
    Page* left = nullptr;
    if (page->index > 0 && PageIn(up, page->index - 1u)->count + page->count <= kPageJoin)
      left = PageIn(up, page->index - 1u);
    else if (page->index + 1u < up->count && PageIn(up, page->index + 1u)->count + page->count <= kPageJoin)
      left = page;
    if (!left) return;
    Page* right = PageIn(up, left->index + 1u);
    const std::uint32_t from = left->count;
    std::memcpy(&left->sizes[from], right->sizes, right->count * sizeof right->sizes[0]);
    std::memcpy(&left->items[from], right->items, right->count * sizeof right->items[0]);
    left->count = static_cast<std::uint16_t>(from + right->count);
    left->packed |= right->packed << from;
    Adopt(left, from);
    if (left->level == 0 && left->sizes[from - 1] + left->sizes[from] <= kJoin) {
      JoinToPrevious(left, from);
      Cut(left, from);
    }
    up->sizes[left->index] += up->sizes[right->index];
    up->sizes[right->index] = 0;
    i = right->index;
    memory::Release(right);
    page = up;
  }
}

// Pages for splitting a full leaf and every full page above it, in a chain through
// `up`; false, none kept, when out of memory.
bool GetSpares(const Page* leaf, Page*& spare) {
  spare = nullptr;
  const Page* page = leaf;
  for (; page && page->count == kFan; page = page->up) {
    Page* fresh = NewPage();
    if (!fresh) break;
    fresh->up = spare;
    spare = fresh;
    if (!page->up) {  // a full root needs a new root too
      fresh = NewPage();
      if (!fresh) break;
      fresh->up = spare;
      spare = fresh;
    }
  }
  if (page && page->count == kFan) {
    while (spare) {
      Page* next = spare->up;
      memory::Release(spare);
      spare = next;
    }
    return false;
  }
  return true;
}

// ---- Runs and their elements ----

struct Place {
  Page* leaf;
  std::uint32_t i;
  std::uint32_t offset;  // the element's distance from the run's first
};

// The run of a linked element of an indexed list, `element` itself counted in the run of
// the element before it unless it is marked, and its distance from the run's first:
// walks out both ways to the nearest mark. An element of the tail (after the counted
// elements) is found in the last run, at a distance of its size or more.
Place RunOf(const ChildElement* element) {
  const ChildElement* back = element;
  const ChildElement* ahead = element->next;
  for (std::uint32_t walked = 0;; ++walked) {
    if (back->StartsRun()) {
      Page* leaf = LeafOf(back);
      return Place{leaf, PlaceIn(leaf, back), walked};
    }
    if (ahead) {
      if (ahead->StartsRun()) {
        Page* leaf = LeafOf(ahead);
        std::uint32_t i = PlaceIn(leaf, ahead);
        if (i > 0) {
          --i;
        } else {
          leaf = LeafBefore(leaf);
          i = leaf->count - 1u;
        }
        return Place{leaf, i, leaf->sizes[i] - 1 - walked};
      }
      ahead = ahead->next;
    }
    back = back->prev;  // the list's first element is marked: `back` never wraps
    Step();
  }
}

// Joins run `i` of `leaf` with a neighbour in the same leaf when the two are short.
void JoinShort(Page* leaf, std::uint32_t i) {
  std::uint32_t gone;
  if (i > 0 && leaf->sizes[i - 1] + leaf->sizes[i] <= kJoin)
    gone = i;
  else if (i + 1 < leaf->count && leaf->sizes[i] + leaf->sizes[i + 1] <= kJoin)
    gone = i + 1;
  else
    return;
  JoinToPrevious(leaf, gone);
  Take(leaf, gone);
}

// Splits run `i` of `leaf`, longer than kMaxRun, in two halves; false, nothing changed,
// when the memory cannot be had.
bool Split(Page* leaf, std::uint32_t i) {
  Page* spare;
  if (!Reserve(1) || !GetSpares(leaf, spare)) return false;
  const std::uint32_t kept = leaf->sizes[i] / 2;
  ChildElement* first = ElementIn(leaf, i);
  for (std::uint32_t k = 0; k < kept; ++k) {
    Step();
    first = first->next;
  }
  first->MarkRun(true);
  Insert(first, leaf);  // Put moves it to its leaf
  const std::uint32_t moved = leaf->sizes[i] - kept;
  leaf->sizes[i] = kept;
  Put(leaf, i + 1, moved, first, Packed(leaf, i), spare);  // the halves of a packed run are packed
  assert(!spare && "every spare page was used");
  return true;
}

// Counts the tail in: the elements after the counted ones, at the end of a list of
// `count`, join the last run, which is split as it grows past kMaxRun (when memory can
// be had). `root` is the index's root. A packed last run stays packed when the tail
// lies in order after it, as appended elements mostly do: a walk of the tail tells.
void Fold(Page* root, std::uint32_t count) {
  const std::uint32_t tail = count - TotalOf(root);
  if (tail == 0) return;
  Page* leaf = LastLeaf(root);
  const std::uint32_t i = leaf->count - 1u;
  if (Packed(leaf, i)) SetPacked(leaf, i, LiesInOrder(ElementIn(leaf, i) + (leaf->sizes[i] - 1), tail + 1));
  AddUp(leaf, i, tail);
  // Each split leaves the later half last, until the last run holds at most kMaxRun.
  while (leaf->sizes[leaf->count - 1u] > kMaxRun && Split(leaf, leaf->count - 1u)) leaf = LastLeaf(RootOf(leaf));
}

}  // namespace

bool Make(ChildElement* first, std::uint32_t count) noexcept {
  assert(first && count > 0 && !first->StartsRun() && "a list without an index");
  const std::uint32_t runs = count / kMadeRun + (count % kMadeRun != 0);
  std::uint32_t pages = 0;
  for (std::uint32_t level = runs; level > 1 || pages == 0;) {
    level = level / kMadeFill + (level % kMadeFill != 0);
    pages += level;
  }
  // Everything the index needs is had before anything is marked.
  Page* fresh = nullptr;  // chained through `up`
  bool refused = !Reserve(runs);
  for (std::uint32_t i = 0; i < pages && !refused; ++i) {
    Page* page = NewPage();
    if (!page) {
      refused = true;
      break;
    }
    page->up = fresh;
    fresh = page;
  }
  if (refused) {
    while (fresh) {
      Page* next = fresh->up;
      memory::Release(fresh);
      fresh = next;
    }
    Tidy();
    return false;
  }
  // The leaves, then each level over the one below, every page kMadeFill entries full
  // but the last of its level. The pages of the level just made are chained, in order,
  // through `up` until their parents are made.
  Page* below = nullptr;  // the first page of the level below
  Page* tail = nullptr;
  ChildElement* element = first;
  for (std::uint32_t left = count; left > 0;) {
    Page* leaf = fresh;
    fresh = fresh->up;
    *leaf = Page{};
    for (; leaf->count < kMadeFill && left > 0; ++leaf->count) {
      const std::uint32_t size = left < kMadeRun ? left : kMadeRun;
      leaf->sizes[leaf->count] = size;
      leaf->items[leaf->count] = element;
      element->MarkRun(true);
      Insert(element, leaf);
      Step(size);
      bool packed = true;
      for (std::uint32_t k = 0; k < size; ++k) {
        ChildElement* next = element->next;
        packed = packed && (k + 1 == size || next == element + 1);
        element = next;
      }
      SetPacked(leaf, leaf->count, packed);
      left -= size;
    }
    (tail ? tail->up : below) = leaf;
    tail = leaf;
  }
  for (std::uint8_t level = 1; below->up; ++level) {
    Page* child = below;
    below = tail = nullptr;
    while (child) {
      Page* page = fresh;
      fresh = fresh->up;
      *page = Page{};
      page->level = level;
      for (; page->count < kMadeFill && child; ++page->count) {
        Page* next = child->up;
        page->sizes[page->count] = TotalOf(child);
        page->items[page->count] = child;
        child->up = page;
        child->index = static_cast<std::uint8_t>(page->count);
        child = next;
      }
      (tail ? tail->up : below) = page;
      tail = page;
    }
  }
  assert(!fresh && "every page was used");
  return true;
}

// Releases the pages from the bottom up with no recursion: a page goes once its last
// entry has gone, and its parent then loses its last entry.
void Drop(ChildElement* first) noexcept {
  assert(Indexed(first) && "a list with an index");
  Page* page = RootOf(LeafOf(first));
  for (;;) {
    if (page->level > 0 && page->count > 0) {
      page = PageIn(page, page->count - 1u);
      continue;
    }
    if (page->level == 0) {
      for (std::uint32_t i = 0; i < page->count; ++i) {
        Erase(ElementIn(page, i));
        ElementIn(page, i)->MarkRun(false);
      }
    }
    Page* up = page->up;
    memory::Release(page);
    if (!up) break;
    --up->count;
    page = up;
  }
  Tidy();
}

namespace {

// The entry of `page` under which `position`, below the page's elements, lies; takes
// the elements of the entries before it off `position`. Sums kGroup entries at a time
// first, then steps one at a time: on the path of every read, fewer instructions and
// branches than stepping one at a time throughout.
std::uint32_t EntryAt(const Page* page, std::uint32_t& position) {
  constexpr std::uint32_t kGroup = 8;
  std::uint32_t i = 0;
  for (; i + kGroup <= page->count; i += kGroup) {
    std::uint32_t group = 0;
    for (std::uint32_t k = 0; k < kGroup; ++k) group += page->sizes[i + k];
    if (position < group) break;
    position -= group;
  }
  for (; position >= page->sizes[i]; ++i) position -= page->sizes[i];
  return i;
}

}  // namespace

ChildElement* At(ChildElement* first, std::uint32_t count, std::uint32_t position) noexcept {
  Page* page = RootOf(LeafOf(first));
  const std::uint32_t counted = TotalOf(page);
  if (position >= counted) {
    // In the tail: walked back from the last element.
    ChildElement* element = first->prev;
    for (std::uint32_t back = count - 1 - position; back > 0; --back) {
      Step();
      element = element->prev;
    }
    return element;
  }
  std::uint32_t i;
  for (;;) {
    Step();
    i = EntryAt(page, position);
    if (page->level == 0) break;
    page = PageIn(page, i);
  }
  // A packed run's element lies at its place from the first; any other run is walked
  // from whichever end is nearer.
  if (Packed(page, i)) return ElementIn(page, i) + position;
  const std::uint32_t size = page->sizes[i];
  ChildElement* element;
  if (position <= size / 2) {
    element = ElementIn(page, i);
    Prefetch(element, position, 1);
    for (; position > 0; --position) {
      Step();
      element = element->next;
    }
  } else {
    ChildElement* after = FirstAfter(page, i);
    // After the last run: the tail's first element, or none.
    if (!after) after = counted < count ? At(first, count, counted) : nullptr;
    element = after ? after->prev : first->prev;
    Prefetch(element, size - 1 - position, -1);
    for (std::uint32_t back = size - 1 - position; back > 0; --back) {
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
    if (back->StartsRun()) {
      Page* leaf = LeafOf(back);
      return StartOf(leaf, PlaceIn(leaf, back)) + walked;
    }
    if (!ahead) return count - 1 - walked;
    if (ahead->StartsRun()) {
      Page* leaf = LeafOf(ahead);
      return StartOf(leaf, PlaceIn(leaf, ahead)) - 1 - walked;
    }
    Step();
    back = back->prev;
    ahead = ahead->next;
  }
}

void Appended(ChildElement* first, std::uint32_t count) noexcept {
  if (count % kTailFold == 0) Fold(RootOf(LeafOf(first)), count);
}

// Any tail is counted in once the element is: a tail lasts only through appends.
void Added(ChildElement* first, std::uint32_t count, ChildElement* element) noexcept {
  assert(!element->StartsRun() && element->next && "a newly linked element, not the last");
  ChildElement* next = element->next;
  Place run;
  if (next->StartsRun()) {
    // Before a run's first element (the list's own first among them): it becomes that
    // run's first.
    run.leaf = LeafOf(next);
    run.i = PlaceIn(run.leaf, next);
    SetPacked(run.leaf, run.i, Packed(run.leaf, run.i) && element + 1 == next);
    Rekey(run.leaf, run.i, element);
  } else {
    run = RunOf(element);
    if (run.offset > run.leaf->sizes[run.i]) {
      Fold(RootOf(run.leaf), count);  // inside the tail: counted in with it
      return;
    }
    // A packed run stays packed only when the element lies after its last, in memory
    // as in the list.
    if (Packed(run.leaf, run.i)) {
      const ChildElement* end = ElementIn(run.leaf, run.i) + run.leaf->sizes[run.i];
      SetPacked(run.leaf, run.i, element == end && element->prev == end - 1);
    }
  }
  Page* root = AddUp(run.leaf, run.i, 1);
  if (run.leaf->sizes[run.i] > kMaxRun && Split(run.leaf, run.i)) root = RootOf(LeafOf(first));
  Fold(root, count);
}

// Any tail is counted in first, while the element is still linked and counted.
void Removing(ChildElement* first, std::uint32_t count, ChildElement* element) noexcept {
  Place run;
  if (!element->next) {
    // The list's last element: of the tail when there is one, else of the last run.
    Page* root = RootOf(LeafOf(first));
    if (TotalOf(root) < count) return;
    run.leaf = LastLeaf(root);
    run.i = run.leaf->count - 1u;
  } else {
    run = RunOf(element);
    if (run.offset >= run.leaf->sizes[run.i]) return;  // of the tail
    Page* root = RootOf(run.leaf);
    if (TotalOf(root) < count) {
      Fold(root, count);
      run = RunOf(element);
    }
  }
  // A packed run stays packed when it loses its first or last element.
  if (Packed(run.leaf, run.i) && element != ElementIn(run.leaf, run.i) &&
      element != ElementIn(run.leaf, run.i) + (run.leaf->sizes[run.i] - 1))
    SetPacked(run.leaf, run.i, false);
  AddUp(run.leaf, run.i, 0u - 1u);
  if (element->StartsRun()) {
    if (run.leaf->sizes[run.i] > 0) {
      Rekey(run.leaf, run.i, element->next);
    } else {
      Erase(element);
      element->MarkRun(false);
      Take(run.leaf, run.i);
      Tidy();
      return;
    }
  }
  JoinShort(run.leaf, run.i);
  Tidy();
}

void ReleaseAll() noexcept {
  // Every page is reached from a leaf: the leaves are in the table, their parents
  // through `up`. A page is released once, when the last of its entries was seen.
  for (std::uint32_t i = 0; i < table.capacity; ++i) {
    Entry& entry = table.slots[i];
    if (!entry.first) continue;
    Page* page = entry.leaf;
    // Counts down the entries of each page still to be seen; a page whose count reaches
    // zero goes, and its parent's count goes down by one.
    while (page && --page->count == 0) {
      Page* up = page->up;
      memory::Release(page);
      page = up;
    }
  }
  memory::Release(table.slots);
  table = Table();
}

#ifndef NDEBUG
namespace {

// Checks one page and returns the elements under it, walking them from `element`, which
// moves past them; null `broken` when all hold.
std::uint32_t CheckPage(const Page* page, const ChildElement*& element, std::size_t* runs, const char*& broken) {
  std::uint32_t total = 0;
  if (page->count == 0 || page->count > kFan) broken = "a page with no entry or too many";
  else if (page->packed != (page->level == 0 ? BitsBelow(page->packed, page->count) : 0u))
    broken = "a packed bit past a page's entries, or above the leaves";
  for (std::uint32_t i = 0; i < page->count && !broken; ++i) {
    std::uint32_t size;
    if (page->level == 0) {
      ++*runs;
      size = page->sizes[i];
      if (size == 0) broken = "an empty run";
      if (ElementIn(page, i) != element) broken = "a run does not start after the run before it";
      if (!broken && !element->StartsRun()) broken = "a run's first element is unmarked";
      if (!broken && (!Probe(element) || Probe(element)->leaf != page)) broken = "a run's entry in the table is wrong";
      if (i > 0 && page->sizes[i - 1] + size <= kJoin) broken = "two neighbouring runs short enough to join";
      const ChildElement* runFirst = element;
      for (std::uint32_t k = 0; k < size && !broken; ++k) {
        if (!element) broken = "a run counts more elements than the list has";
        else if (k > 0 && element->StartsRun()) broken = "a mark inside a run";
        else if (Packed(page, i) && element != runFirst + k) broken = "a packed run out of order in memory";
        else element = element->next;
      }
    } else {
      const Page* child = PageIn(page, i);
      if (child->up != page || child->index != i) broken = "a child whose `up` or `index` is wrong";
      if (child->level + 1 != page->level) broken = "pages of one level at different depths";
      if (broken) break;
      size = CheckPage(child, element, runs, broken);
      if (!broken && size != page->sizes[i]) broken = "a page's count is not the elements under it";
    }
    total += size;
  }
  return total;
}

}  // namespace

// The depth of the tree is a few pages: checking it recursively is safe.
const char* Check(const ChildElement* first, std::uint32_t count, std::size_t* runs) noexcept {
  if (!Indexed(first)) return "the list's first element is unmarked";
  if ((table.capacity & (table.capacity - 1)) != 0 || !Fits(table.used, table.capacity))
    return "the table is more than three quarters full";
  if (!Probe(first)) return "the first element's run is not in the table";
  const Page* leaf = Probe(first)->leaf;
  if (PlaceIn(leaf, first) != 0) return "the first element's run is not first in its leaf";
  const Page* root = RootOf(const_cast<Page*>(leaf));
  if (root->level > 0 && root->count < 2) return "a root above the leaves with one child";
  const ChildElement* element = first;
  const char* broken = nullptr;
  const std::uint32_t total = CheckPage(root, element, runs, broken);
  if (broken) return broken;
  if (total > count || count - total >= kTailFold) return "the runs do not count the list, but for a short tail";
  for (std::uint32_t k = total; k < count; ++k, element = element->next) {
    if (!element) return "a list shorter than its runs and tail";
    if (element->StartsRun()) return "a mark in the tail";
  }
  if (element) return "elements after the tail";
  return nullptr;
}

std::size_t Runs() noexcept { return table.used; }
std::uint64_t Steps() noexcept { return steps; }
#endif

}  // namespace positions
}  // namespace vornik

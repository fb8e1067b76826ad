// The pages of an index: a B+ tree that counts a long list's runs in list order, the
// descent to the entry that holds a position, and the split and join of pages.
//
// A page holds up to kFan entries, each a count and an item: in a leaf (level 0) the
// item is the first element of a run and the count the run's elements; above, the item
// is a page one level down and the count the elements under it. Pages are wide so that
// a descent from the root to a run reads a few cache lines per level and a few levels.
// The tree has no root pointer: the root is reached by climbing from any leaf, and the
// first leaf from the list's first element through the table (index_table.h).
//
// Invariants: every page but the root holds at least one entry; every count is the
// number of elements under its entry; a page's `up` is its parent (null for the root)
// and `place` its entry's place there; all leaves lie at level 0; and a page that loses
// an entry joins a neighbour under the same parent when the two fit in kPageJoin.
#ifndef VORNIK_INDEX_PAGES_H
#define VORNIK_INDEX_PAGES_H

#include <cstdint>

#include "store.h"

namespace vornik {
namespace positions {

// Entries in a page, at most.
inline constexpr std::uint32_t kFan = 32;
// Two neighbouring pages under one parent with this many entries or fewer become one.
inline constexpr std::uint32_t kPageJoin = kFan * 3 / 4;
// The entries of a page an index is made with.
inline constexpr std::uint32_t kMadeFill = kFan * 3 / 4;

// One node of an index's tree. Owns the pages below it; a leaf's items are elements
// of the list, which the page does not own.
struct Page {
  Page* up;              // null for the root
  std::uint16_t count;   // entries
  std::uint8_t level;    // 0 for a leaf
  std::uint8_t place;    // its entry's place in `up`
  // In a leaf, bit i set only when run i is packed (index_runs.h); no bit past the
  // entries, nor above the leaves. An entry moved takes its bit with it.
  std::uint32_t packed;
  std::uint32_t sizes[kFan];
  void* items[kFan];  // ChildElement* in a leaf, Page* above
};

static_assert(kFan <= 255, "a page's place in its parent fits a byte");
static_assert(kFan <= 32, "a leaf's packed runs fit a word");

// The steps taken from element to element and from page to page, counted in debug
// builds for the tests of how far each call goes.
#ifndef NDEBUG
inline std::uint64_t steps = 0;
inline void Step(std::uint64_t count = 1) { steps += count; }
#else
inline void Step(std::uint64_t = 1) {}
#endif

inline ChildElement* ElementIn(const Page* leaf, std::uint32_t i) { return static_cast<ChildElement*>(leaf->items[i]); }
inline Page* PageIn(const Page* page, std::uint32_t i) { return static_cast<Page*>(page->items[i]); }

inline bool Packed(const Page* leaf, std::uint32_t i) { return (leaf->packed >> i) & 1u; }

inline void SetPacked(Page* leaf, std::uint32_t i, bool packed) {
  leaf->packed = (leaf->packed & ~(1u << i)) | (std::uint32_t{packed} << i);
}

// The bits of entries below `i`.
inline std::uint32_t BitsBelow(std::uint32_t bits, std::uint32_t i) { return i >= 32 ? bits : bits & ((1u << i) - 1u); }

inline Page* RootOf(Page* page) {
  while (page->up) {
    Step();
    page = page->up;
  }
  return page;
}

// The place of a run in its leaf, found from its first element.
inline std::uint32_t PlaceIn(const Page* leaf, const ChildElement* first) {
  std::uint32_t i = 0;
  while (leaf->items[i] != first) ++i;
  return i;
}

inline std::uint32_t TotalOf(const Page* page) {
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < page->count; ++i) total += page->sizes[i];
  return total;
}

// Adds `delta` (modulo 2^32) to the count of entry `i` of `page` and to the counts of
// the entries above it; returns the root.
inline Page* AddUp(Page* page, std::uint32_t i, std::uint32_t delta) {
  page->sizes[i] += delta;
  for (; page->up; page = page->up) {
    Step();
    page->up->sizes[page->place] += delta;
  }
  return page;
}

// The leaf of the last run, down the right edge from the root.
inline Page* LastLeaf(Page* root) {
  Page* page = root;
  while (page->level > 0) {
    Step();
    page = PageIn(page, page->count - 1u);
  }
  return page;
}

// The elements before entry `i` of `page` in its list.
inline std::uint32_t StartOf(const Page* page, std::uint32_t i) {
  std::uint32_t start = 0;
  for (;;) {
    Step();
    for (std::uint32_t j = 0; j < i; ++j) start += page->sizes[j];
    if (!page->up) return start;
    i = page->place;
    page = page->up;
  }
}

// The entry of `page` under which `position`, below the page's elements, lies; takes
// the elements of the entries before it off `position`. Sums kGroup entries at a time
// first, then steps one at a time: on the path of every read, fewer instructions and
// branches than stepping one at a time throughout.
inline std::uint32_t EntryAt(const Page* page, std::uint32_t& position) {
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

// The first element of the run after entry `i` of `leaf`, or null after the last run.
inline ChildElement* FirstAfter(const Page* leaf, std::uint32_t i) {
  if (i + 1 < leaf->count) return ElementIn(leaf, i + 1);
  const Page* page = leaf;
  while (page->up && page->place + 1u == page->up->count) {
    Step();
    page = page->up;
  }
  if (!page->up) return nullptr;
  page = PageIn(page->up, page->place + 1u);
  while (page->level > 0) {
    Step();
    page = PageIn(page, 0);
  }
  return ElementIn(page, 0);
}

// The leaf before `leaf`, which is not the first.
inline Page* LeafBefore(Page* leaf) {
  Page* page = leaf;
  while (page->place == 0) {
    Step();
    page = page->up;
  }
  page = PageIn(page->up, page->place - 1u);
  while (page->level > 0) {
    Step();
    page = PageIn(page, page->count - 1u);
  }
  return page;
}

// `count` new pages chained through `up`, or null, none kept, when out of memory.
Page* NewPages(std::uint32_t count);
// Releases the pages of a chain through `up`.
void ReleaseChain(Page* chain);
// Spare pages for splitting a full leaf and every full page above it, chained through
// `up` (one for each full page, and one more when the root is full); false, none
// kept, when out of memory.
bool GetSpares(const Page* leaf, Page*& spare);

// Puts an entry at place `i` of `page`, splitting full pages up to the root with the
// pages in `spare` from GetSpares. The counts above the page do not change: the
// entry's elements were counted under the page before. A leaf's new run must be in the
// table already; `packed` says whether it is packed.
void PutEntry(Page* page, std::uint32_t i, std::uint32_t size, void* item, bool packed, Page*& spare);
// Closes entry `i` of `page`, whose count is 0 (its elements went elsewhere under the
// same page, or are gone and were counted out), then mends the pages above: a page left
// empty goes, a page that fits beside a neighbour joins it (and two short runs meeting
// where two leaves join become one), and a root with one child gives way to it. Frees
// pages; needs none.
void RemoveEntry(Page* page, std::uint32_t i);
// Closes entry `i` of a page, whose elements went elsewhere; no page above changes.
void Cut(Page* page, std::uint32_t i);

// The pages above `leaves`, a chain of leaves in list order through `up`, built level
// by level with pages taken from `fresh`: every page kMadeFill entries full but the
// last of its level.
void BuildLevels(Page* leaves, Page*& fresh);
// The pages of a tree of `runs` runs built so.
std::uint32_t PagesFor(std::uint32_t runs);

}  // namespace positions
}  // namespace vornik

#endif

// The runs of an index: the consecutive elements each leaf entry counts, found from any
// of their elements, split when long and joined when short; and packed runs, whose
// elements are found with no walk.
//
// Packed runs: elements made one after another lie side by side in their slab, in the
// order they were appended, and most lists keep most of their runs so. A run whose
// elements lie at consecutive addresses in list order, its k-th element at its first
// plus k, is packed, and its leaf says so: its element at any place is then found by
// arithmetic, with no walk, where a walk would wait on a cache miss for each element.
// Every change to a run keeps its bit true: a change that may break the order clears
// it, and only a check of the links themselves sets it.
//
// Invariants: the leaves' entries, in order, partition the list into runs of
// consecutive elements, each of at least one element, and a tail of fewer than
// kTailFold elements after the last run, which no count includes (appends leave it);
// two neighbouring runs in one leaf hold more than kJoin elements together, so that a
// run holds kJoin / 2 elements on average at the least; a run holds at most kMaxRun
// elements unless the memory to split it was refused; and a leaf's bit of a packed run
// is set only when the run's k-th element lies at its first element's address plus k.
#ifndef VORNIK_INDEX_RUNS_H
#define VORNIK_INDEX_RUNS_H

#include <cstddef>
#include <cstdint>

#include "index_pages.h"
#include "store.h"

namespace vornik {
namespace positions {

// A run longer than this is split in two halves.
inline constexpr std::uint32_t kMaxRun = 32;
// Appending to an indexed list leaves the new elements uncounted, in a tail after the
// last run, which is counted in whenever the count reaches a multiple of this (or
// anything else changes the list): an append then costs no more than in a list
// without an index.
inline constexpr std::uint32_t kTailFold = 32;
// Two neighbouring runs of one leaf that hold this many elements or fewer become one.
inline constexpr std::uint32_t kJoin = kMaxRun / 2;
// The length of the runs an index is made with.
inline constexpr std::uint32_t kMadeRun = kMaxRun * 3 / 4;

// Where an element lies: in run `i` of `leaf`, `offset` elements after the run's first.
// Points at the leaf, owns nothing.
struct Place {
  Page* leaf;
  std::uint32_t i;
  std::uint32_t offset;
};

// Asks for the cache lines of the `count` elements that follow (or, for a `direction`
// of -1, precede) `element` in memory. Elements made one after another lie side by side
// in their slab, so a run's elements often lie at the addresses after its first one:
// asking for them all at once overlaps their misses, where a walk would wait for each.
// Where they lie elsewhere, the request costs a few cache lines read for nothing.
inline void Prefetch(const ChildElement* element, std::uint32_t count, int direction) {
#if defined(__GNUC__)
  const char* at = reinterpret_cast<const char*>(element);
  const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(count * sizeof(ChildElement));
  for (std::ptrdiff_t b = 64; b < bytes + 64; b += 64) __builtin_prefetch(at + direction * b);
#else
  (void)element, (void)count, (void)direction;
#endif
}

// Whether the `count` elements from `element` are packed: each one's `next` the
// address after it. Walks them.
inline bool LiesPacked(const ChildElement* element, std::uint32_t count) {
  for (std::uint32_t k = 1; k < count; ++k, element = element->next) {
    Step();
    if (element->next != element + 1) return false;
  }
  return true;
}

// Whether runs `i` - 1 and `i` of `leaf` are short enough to become one.
inline bool ShortPair(const Page* leaf, std::uint32_t i) { return leaf->sizes[i - 1] + leaf->sizes[i] <= kJoin; }

// The run of a linked element of an indexed list, `element` itself counted in the run of
// the element before it unless it starts a run, and its distance from the run's first:
// walks out both ways to the nearest element that starts a run. An element of the tail
// (after the counted elements) is found in the last run, at a distance of its size or
// more.
Place RunOf(const ChildElement* element);

// The run at place `i` of a leaf gets `first` for its first element in place of the
// one it had.
void Rekey(Page* leaf, std::uint32_t i, ChildElement* first);
// Run `i` of a leaf (not its first) joins the run before it: its first element starts
// no run any more, and its count goes to that run's, leaving entry `i` empty for the
// caller to close.
void JoinToPrevious(Page* leaf, std::uint32_t i);
// Joins run `i` of `leaf` with a neighbour in the same leaf when the two are short.
void JoinShort(Page* leaf, std::uint32_t i);
// Splits run `i` of `leaf`, longer than kMaxRun, in two halves; false, nothing changed,
// when the memory cannot be had.
bool Split(Page* leaf, std::uint32_t i);
// Counts the tail in: the elements after the counted ones, at the end of a list of
// `count`, join the last run, which is split as it grows past kMaxRun (when memory can
// be had). `root` is the index's root.
void Fold(Page* root, std::uint32_t count);

// The leaves of a new index over the `count` elements from `first`, runs of kMadeRun
// and kMadeFill runs a leaf but the last, in a chain through `up`, with pages taken from
// `fresh`; room for every run was reserved in the table.
Page* MakeLeaves(ChildElement* first, std::uint32_t count, Page*& fresh);

}  // namespace positions
}  // namespace vornik

#endif

// Positions in long child lists: an index that finds the element at a position, and
// the position of an element, in steps logarithmic in the list's length.
//
// A long list's elements are cut into runs of consecutive elements, and the runs are
// counted, in list order, in a B+ tree of wide pages (positions.cpp and the index_*
// files beside it). The first element of every run starts it (ChildElement::StartsRun),
// and a table finds the run from it. So an element finds its run by walking to the
// nearest element that starts one (a run is short), and its position is its place in
// the run plus the elements of the runs before it, summed climbing the tree. The
// element at a position is found descending the tree to its run, then walking the run
// from its nearer end, or with no walk when the run's elements lie in order in memory,
// as appended elements do. A list has an index exactly when its first element starts a
// run: an index needs no field in the list.
//
// The list itself stays the doubly linked list it is; the index only counts. Its owner
// (the store's list operations) tells it of every change: Added after an element is
// linked into an indexed list, Removing before one is unlinked. Neither ever fails:
// a run that cannot be split for want of memory just stays long.
#ifndef VORNIK_POSITIONS_H
#define VORNIK_POSITIONS_H

#include <cstddef>
#include <cstdint>

#include "store.h"

namespace vornik {
namespace positions {

// A list is given an index only from this many elements: a shorter one is walked.
inline constexpr std::uint32_t kLongList = 64;
// A walk longer than this from the nearest known element is left to the index; when
// the list has one already, a walk longer than kNearWalk.
inline constexpr std::uint32_t kFarWalk = kLongList / 2;
inline constexpr std::uint32_t kNearWalk = 8;
// An index is dropped when its list falls below this many elements.
inline constexpr std::uint32_t kShortList = kLongList / 2;

// Whether the list whose first element (or null) is `first` has an index.
inline bool Indexed(const ChildElement* first) noexcept { return first && first->StartsRun(); }

// Makes an index for the `count` elements (at least one) from `first`, a list without
// one; false when out of memory, with nothing made.
VORNIK_APART bool Make(ChildElement* first, std::uint32_t count) noexcept;
// Releases the index of the list starting at `first`, leaving no element starting a run.
VORNIK_APART void Drop(ChildElement* first) noexcept;

// The element at `position`, below `count`, of the indexed list starting at `first`.
VORNIK_APART ChildElement* At(ChildElement* first, std::uint32_t count, std::uint32_t position) noexcept;
// The position of a linked element of an indexed list of `count` elements.
VORNIK_APART std::uint32_t IndexedPosition(const ChildElement* element, std::uint32_t count) noexcept;

// The changes, told with the list's first element and count as they are when called.
// Appended: an element was linked last. Added: `element` was linked anywhere else.
// Removing: `element` is about to be unlinked. The index goes with the list's last
// element.
VORNIK_APART void Appended(ChildElement* first, std::uint32_t count) noexcept;
VORNIK_APART void Added(ChildElement* first, std::uint32_t count, ChildElement* element) noexcept;
VORNIK_APART void Removing(ChildElement* first, std::uint32_t count, ChildElement* element) noexcept;

// Releases every index at once, at the store's teardown, the elements' StartsRun left
// as it is.
VORNIK_APART void ReleaseAll() noexcept;

#ifndef NDEBUG
// Debug and test builds only. Checks the index of the list of `count` elements from
// `first`: which elements start runs, every run's count and place, the pages' counts,
// levels and links, and the table's entries; adds its runs to `*runs`. Null when all
// hold; else what is broken.
const char* Check(const ChildElement* first, std::uint32_t count, std::size_t* runs) noexcept;
// The runs of every index alive.
std::size_t Runs() noexcept;
// Steps taken from element to element and from run to run since the load.
std::uint64_t Steps() noexcept;
#endif

}  // namespace positions
}  // namespace vornik

#endif

// The index of long child lists (positions.h), made of three parts: the pages of a B+
// tree that count the runs (index_pages.h), the runs and their split and join
// (index_runs.h), and the table that finds a run's leaf from its first element
// (index_table.h). Each part's header states the invariants it keeps; every one holds
// after each call here, and Check (index_check.cpp) checks them all.
#include "positions.h"

#include <cassert>

#include "index_pages.h"
#include "index_runs.h"
#include "index_table.h"
#include "memory.h"

namespace vornik {
namespace positions {

// Everything the index needs is had before any element starts a run.
bool Make(ChildElement* first, std::uint32_t count) noexcept {
  assert(first && count > 0 && !first->StartsRun() && "a list without an index");
  const std::uint32_t runs = count / kMadeRun + (count % kMadeRun != 0);
  Page* fresh = Reserve(runs) ? NewPages(PagesFor(runs)) : nullptr;
  if (!fresh) {
    Tidy();
    return false;
  }
  BuildLevels(MakeLeaves(first, count, fresh), fresh);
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
    if (page->level == 0)
      for (std::uint32_t i = 0; i < page->count; ++i) ClearStart(ElementIn(page, i));
    Page* up = page->up;
    memory::Release(page);
    if (!up) break;
    --up->count;
    page = up;
  }
  Tidy();
}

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

// The walk of RunOf, out both ways to the nearest element that starts a run, kept
// apart so that the end of the list gives the position with no climb, and a run found
// ahead gives it with no step back to the leaf before.
std::uint32_t IndexedPosition(const ChildElement* element, std::uint32_t count) noexcept {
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
    // The list's last element: of the tail when there is one, else of the last run,
    // found down the right edge where RunOf would walk back to the run's first.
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
      ClearStart(element);
      RemoveEntry(run.leaf, run.i);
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
    Entry& entry = table.entries[i];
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
  memory::Release(table.entries);
  table = Table();
}

}  // namespace positions
}  // namespace vornik

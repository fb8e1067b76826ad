// The check of an index (positions.h, debug and test builds only): every invariant its
// parts' headers state, walked page by page and element by element.
#ifndef NDEBUG
#include "index_pages.h"
#include "index_runs.h"
#include "index_table.h"
#include "positions.h"

namespace vornik {
namespace positions {

namespace {

// Checks one page and returns the elements under it, walking them from `element`, which
// moves past them; null `broken` when all hold.
std::uint32_t CheckPage(const Page* page, const ChildElement*& element, std::size_t* runs, const char*& broken) {
  std::uint32_t total = 0;
  // The count is tested first because the loop indexes the page's arrays by it. With 3 entries the
  // mask keeps bits 0 to 2, so a stray bit 3 makes the two sides differ.
  if (page->count == 0 || page->count > kFan) broken = "a page with no entry or too many";
  else if (page->packed != (page->level == 0 ? BitsBelow(page->packed, page->count) : 0u))
    broken = "a packed bit past a page's entries, or above the leaves";
  for (std::uint32_t i = 0; i < page->count && !broken; ++i) {
    std::uint32_t size;
    if (page->level == 0) {
      // Added to the caller's tally and never reset here, so one counter can run on over several
      // lists.
      ++*runs;
      size = page->sizes[i];
      if (size == 0) broken = "an empty run";
      // `element` is where the walk of the run before ended, so a match here shows that the runs
      // leave no gap and do not overlap.
      if (ElementIn(page, i) != element) broken = "a run does not start after the run before it";
      if (!broken && !element->StartsRun()) broken = "a run's first element does not start a run";
      if (!broken && (!Probe(element) || Probe(element)->leaf != page)) broken = "a run's entry in the table is wrong";
      // Compares runs within one leaf only; a short pair that meets across two leaves is not
      // reported.
      if (i > 0 && ShortPair(page, i)) broken = "two neighbouring runs short enough to join";
      const ChildElement* runFirst = element;
      for (std::uint32_t k = 0; k < size && !broken; ++k) {
        if (!element) broken = "a run counts more elements than the list has";
        else if (k > 0 && element->StartsRun()) broken = "an element inside a run starts one";
        else if (Packed(page, i) && element != runFirst + k) broken = "a packed run out of order in memory";
        else element = element->next;
      }
    } else {
      const Page* child = PageIn(page, i);
      if (child->up != page || child->place != i) broken = "a child whose `up` or `place` is wrong";
      if (child->level + 1 != page->level) broken = "pages of one level at different depths";
      // Stops before descending: a child proven one level lower means the recursion ends at level
      // 0 even in a damaged tree.
      if (broken) break;
      size = CheckPage(child, element, runs, broken);
      // Children holding 40 and 25 elements must stand as 40 and 25 here, and this page then
      // returns 65 to be held against its own entry above.
      if (!broken && size != page->sizes[i]) broken = "a page's count is not the elements under it";
    }
    total += size;
  }
  return total;
}

}  // namespace

// The depth of the tree is a few pages: checking it recursively is safe.
const char* Check(const ChildElement* first, std::uint32_t count, std::size_t* runs) noexcept {
  if (!Indexed(first)) return "the list's first element does not start a run";
  // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64.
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
  // The runs may stop short of the list's end: with 1000 elements and 990 in runs, the 10 left
  // pass only if kTailFold is above 10.
  if (total > count || count - total >= kTailFold) return "the runs do not count the list, but for a short tail";
  // Goes on from the element at which CheckPage left off.
  for (std::uint32_t k = total; k < count; ++k, element = element->next) {
    if (!element) return "a list shorter than its runs and tail";
    if (element->StartsRun()) return "an element of the tail starts a run";
  }
  if (element) return "elements after the tail";
  return nullptr;
}

std::size_t Runs() noexcept { return table.used; }
// Check adds to this too, since RootOf counts each page it climbs.
std::uint64_t Steps() noexcept { return steps; }

}  // namespace positions
}  // namespace vornik
#endif

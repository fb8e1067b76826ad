// The runs of an index (index_runs.h): finding an element's run, and the split and join
// of runs.
#include "index_runs.h"

#include <cassert>

#include "index_table.h"

namespace vornik {
namespace positions {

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
    back = back->prev;  // the list's first element starts a run: `back` never wraps
    Step();
  }
}

void Rekey(Page* leaf, std::uint32_t i, ChildElement* first) {
  ClearStart(ElementIn(leaf, i));
  leaf->items[i] = first;
  SetStart(first, leaf);
}

void JoinToPrevious(Page* leaf, std::uint32_t i) {
  ChildElement* first = ElementIn(leaf, i);
  SetPacked(leaf, i - 1, Packed(leaf, i - 1) && Packed(leaf, i) && first == ElementIn(leaf, i - 1) + leaf->sizes[i - 1]);
  ClearStart(first);
  leaf->sizes[i - 1] += leaf->sizes[i];
  leaf->sizes[i] = 0;
}

void JoinShort(Page* leaf, std::uint32_t i) {
  std::uint32_t gone;
  if (i > 0 && ShortPair(leaf, i))
    gone = i;
  else if (i + 1 < leaf->count && ShortPair(leaf, i + 1))
    gone = i + 1;
  else
    return;
  JoinToPrevious(leaf, gone);
  RemoveEntry(leaf, gone);
}

bool Split(Page* leaf, std::uint32_t i) {
  Page* spare;
  if (!Reserve(1) || !GetSpares(leaf, spare)) return false;
  const std::uint32_t kept = leaf->sizes[i] / 2;
  ChildElement* first = ElementIn(leaf, i);
  for (std::uint32_t k = 0; k < kept; ++k) {
    Step();
    first = first->next;
  }
  SetStart(first, leaf);  // PutEntry moves its entry to its leaf
  const std::uint32_t moved = leaf->sizes[i] - kept;
  leaf->sizes[i] = kept;
  PutEntry(leaf, i + 1, moved, first, Packed(leaf, i), spare);  // the halves of a packed run are packed
  assert(!spare && "every spare page was used");
  return true;
}

// A packed last run stays packed when the tail lies in order after it, as appended
// elements mostly do: a walk of the tail tells.
void Fold(Page* root, std::uint32_t count) {
  const std::uint32_t tail = count - TotalOf(root);
  if (tail == 0) return;
  Page* leaf = LastLeaf(root);
  const std::uint32_t i = leaf->count - 1u;
  if (Packed(leaf, i)) SetPacked(leaf, i, LiesPacked(ElementIn(leaf, i) + (leaf->sizes[i] - 1), tail + 1));
  AddUp(leaf, i, tail);
  // Each split leaves the later half last, until the last run holds at most kMaxRun.
  while (leaf->sizes[leaf->count - 1u] > kMaxRun && Split(leaf, leaf->count - 1u)) leaf = LastLeaf(RootOf(leaf));
}

Page* MakeLeaves(ChildElement* first, std::uint32_t count, Page*& fresh) {
  Page* leaves = nullptr;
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
      SetStart(element, leaf);
      Step(size);
      // The walk to the next run's first tells what LiesPacked would, on the way.
      bool packed = true;
      for (std::uint32_t k = 0; k < size; ++k) {
        ChildElement* next = element->next;
        packed = packed && (k + 1 == size || next == element + 1);
        element = next;
      }
      SetPacked(leaf, leaf->count, packed);
      left -= size;
    }
    (tail ? tail->up : leaves) = leaf;
    tail = leaf;
  }
  return leaves;
}

}  // namespace positions
}  // namespace vornik

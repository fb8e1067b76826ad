// Releasing nodes and texts, and when the memory they leave goes back to the system:
// the store's steps shared by its files (values.cpp, links.cpp, store.cpp), inline so
// that they compile into the exports' flat code.
//
// A release puts memory back in the store's own hands: a slot back to the slots, a
// text's block back to its chunk or the C heap, a cursor dropped. What goes back to the
// system goes at the end of a call that released nodes, in GiveBackMemory: empty slabs
// past those the slots hold back (their rule is the slots', slots.h), and the heap's free
// pages once many texts went.
#ifndef VORNIK_RELEASE_H
#define VORNIK_RELEASE_H

#include <cstddef>

#include "cursors.h"
#include "memory.h"
#include "slots.h"
#include "store.h"
#include "texts.h"

namespace vornik {

// Once this many bytes of texts were released to the C heap, the heap is trimmed at the
// end of the next call that gives slabs back: the C heap keeps what is freed in the
// middle of it. Trimming walks the whole heap, and what it gives back is taken again page
// by page as the heap grows once more, so it waits for a release as large as that.
inline constexpr std::size_t kTrimAt = std::size_t{2} << 20;

// Bytes of texts released to the C heap since it was last trimmed, each block counted as
// the heap lays it out.
// Defined in store.cpp.
extern std::size_t textBytesReleased;

// Releases a text's block, counting the bytes it hands the heap towards the next trim.
inline void ReleaseText(char* chars) noexcept { textBytesReleased += texts::Release(chars); }

// Releases an unlinked element whose node has no children. The cursor goes first: its
// number is read in one word with the kind, which a store of the kind just before would
// make wait.
inline void ReleaseElement(ChildElement* element) noexcept {
  cursors::Drop(&element->node);
  element->node.ClearValue();
  slots::Release(element);
}

// Releases every descendant of `top`, which is left with no children, no index and an
// empty cursor (store.cpp).
void ReleaseDescendants(Node* top) noexcept;

// What releasing nodes left unused goes back: empty slabs, with them the heap's free
// pages once many texts went (the heap trimmed); and the cursors' array shrinks to what
// the held ones need. At the end of each call that releases nodes.
inline void GiveBackMemory() noexcept {
  if (slots::GiveBackEmpty() && textBytesReleased >= kTrimAt) {
    memory::TrimHeap();
    textBytesReleased = 0;
  }
  cursors::ShrinkIfSparse();
}

}  // namespace vornik

#endif

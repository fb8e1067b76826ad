// Cursors: the position a node's children were last read at, so that walking a list by
// increasing or decreasing position costs one step a call.
//
// A node whose children are read at a position other than their ends is given a cursor
// of its own, which it keeps until the cursor is dropped, as the node is released or
// emptied; so walking any number of lists at once, nested or in step, costs one step a
// call, and a cursor only ever serves a node that is alive. A cursor is empty or names a
// linked child element of its node and that element's position; the list operations
// (links.cpp) keep that true through every link and unlink. Only when no cursor can be
// had (out of memory, or kMaxCursors in use) is one taken over, in turn, from another
// node: a node uses the cursor its `cursor` bytes name only while that cursor's `holder`
// is the node itself.
#ifndef VORNIK_CURSORS_H
#define VORNIK_CURSORS_H

#include <cstdint>

#include "store.h"

namespace vornik {

// One node's remembered position. Owns nothing: `holder` and `at` are plain links to the
// node it serves and to one of that node's children.
struct Cursor {
  Node* holder;            // the node whose children it serves; null for a dropped cursor
  ChildElement* at;        // null: the cursor is empty
  std::uint32_t position;  // for a dropped cursor: 1 + the next in the chain of dropped ones; 0 ends it
};

namespace cursors {

// The number in `holder`'s `cursor` bytes: 0 for none, else 1 + the number of a cursor,
// which may since have been taken over by another node.
std::uint32_t NumberOf(const Node* holder) noexcept;
// The cursor serving `holder`, or null when it has none.
Cursor* Of(const Node* holder) noexcept;
// Remembers in `known`, `holder`'s cursor, that `element` stands at `position` among
// its children. With `known` null, `holder` is given a cursor first; without one to be
// had, nothing is remembered.
void Remember(Node* holder, Cursor* known, ChildElement* element, std::uint32_t position) noexcept;
// Drops `holder`'s cursor, if it has one, for another node to be given: as the node is
// released or emptied.
void Drop(Node* holder) noexcept;
// Shrinks the cursors' array, its room released to the heap, once fewer than an eighth
// of it serves a node. Only between calls' work on lists, where no cursor is in hand.
void ShrinkIfSparse() noexcept;
// Releases every cursor and their room at once, leaving every node's `cursor` bytes as
// they are: at the store's teardown, which empties every node.
void ReleaseAll() noexcept;

#ifndef NDEBUG
// Debug and test builds only. The cursors' counts, the chain of dropped cursors, and each
// held cursor against its node and the element at its position. Null when all hold; else
// what is broken.
const char* Check() noexcept;
// Whether `holder`'s `cursor` bytes name no cursor or one that serves it.
bool NamesItsOwn(const Node& holder) noexcept;
#endif

}  // namespace cursors
}  // namespace vornik

#endif

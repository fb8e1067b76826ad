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

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memory.h"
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

inline constexpr std::uint32_t kMaxCursors = (std::uint32_t{1} << 24) - 1;  // three bytes name one

// The cursors' array. Owns `all`, the array every cursor lies in. Every cursor below
// `used` has been handed out: one that serves a node has it as its `holder`, whose
// `cursor` bytes name it; a dropped one has a null `holder` and lies on the chain of
// dropped cursors, latest dropped first, from which new ones are handed out before the
// array's unused room is.
struct Room {
  Cursor* all = nullptr;
  std::uint32_t used = 0;      // handed out at least once, from the first
  std::uint32_t capacity = 0;  // room in `all`
  std::uint32_t held = 0;      // of those used, the ones serving a node
  std::uint32_t dropped = 0;   // 1 + the cursor dropped last; 0: none
  std::uint32_t taken = 0;     // the next to take over when no cursor can be had
};

// The one array (cursors.cpp), declared here so that the list operations' reads of a
// cursor compile into the exports' code; only this header and cursors.cpp touch it.
extern Room room;

// The number in `holder`'s `cursor` bytes: 0 for none, else 1 + the number of a cursor,
// which may since have been taken over by another node. Read in one load with the
// kind's byte beside them, which the mask drops: the cursor bytes are little-endian, as
// the word is on every platform the library is built for.
inline std::uint32_t NumberOf(const Node* holder) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  return holder->cursor[0] | std::uint32_t{holder->cursor[1]} << 8 | std::uint32_t{holder->cursor[2]} << 16;
#else
  std::uint32_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(holder) + offsetof(Node, cursor), sizeof word);
  return word & 0xFFFFFFu;
#endif
}

inline void SetNumber(Node* holder, std::uint32_t number) noexcept {
  holder->cursor[0] = static_cast<std::uint8_t>(number);
  holder->cursor[1] = static_cast<std::uint8_t>(number >> 8);
  holder->cursor[2] = static_cast<std::uint8_t>(number >> 16);
}

// The cursor serving `holder`, or null when it has none.
inline Cursor* Of(const Node* holder) noexcept {
  const std::uint32_t number = NumberOf(holder);
  if (number == 0) return nullptr;
  Cursor* cursor = &room.all[number - 1];
  return cursor->holder == holder ? cursor : nullptr;
}

// An empty cursor for `holder`, which has none: a dropped one, else one of the array's
// room, else one taken over from another node; null only before any cursor could be made.
VORNIK_COLD Cursor* NewCursor(Node* holder) noexcept;

// Remembers in `known`, `holder`'s cursor, that `element` stands at `position` among
// its children. With `known` null, `holder` is given a cursor first; without one to be
// had, nothing is remembered.
inline void Remember(Node* holder, Cursor* known, ChildElement* element, std::uint32_t position) noexcept {
  if (!known) known = NewCursor(holder);
  if (!known) return;
  known->at = element;
  known->position = position;
}

// Drops `holder`'s cursor, if it has one, for another node to be given: as the node is
// released or emptied.
inline void Drop(Node* holder) noexcept {
  if (Cursor* cursor = Of(holder)) {
    const std::uint32_t number = static_cast<std::uint32_t>(cursor - room.all);
    *cursor = Cursor{nullptr, nullptr, room.dropped};
    room.dropped = number + 1;
    --room.held;
    SetNumber(holder, 0);
  }
}

// Moves the cursors held to the front of a smaller array, twice their number or 64; none
// held, the array goes. Without memory for the smaller array, all stays as it was.
VORNIK_COLD void Shrink() noexcept;

// Shrinks the cursors' array, its room released to the heap, once fewer than an eighth
// of it serves a node. Only between calls' work on lists, where no cursor is in hand.
inline void ShrinkIfSparse() noexcept {
  if (room.held < room.capacity / 8 && (room.capacity > 64 || room.held == 0)) Shrink();
}

// Releases every cursor and their room at once, leaving every node's `cursor` bytes as
// they are: at the store's teardown, which empties every node.
inline void ReleaseAll() noexcept {
  memory::Release(room.all);
  room = Room();
}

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

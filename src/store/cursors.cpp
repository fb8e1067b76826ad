// The cursors' allocator: one array of cursors, numbered from 1 in the nodes' `cursor`
// bytes.
//
// Every cursor below `used` has been handed out; one that serves a node has that node
// as its `holder`, whose `cursor` bytes name it, and a dropped one has a null `holder`
// and lies on the chain of dropped cursors, latest dropped first, from which new ones
// are handed out before the array's unused room is. The array grows by doubling and
// shrinks, when most of it serves no node, between calls.
#include "cursors.h"

#include <cstring>

#include "memory.h"

namespace vornik {
namespace cursors {
namespace {

constexpr std::uint32_t kMaxCursors = (std::uint32_t{1} << 24) - 1;  // three bytes name one

// Owns `all`, the array every cursor lies in.
struct Room {
  Cursor* all = nullptr;
  std::uint32_t used = 0;      // handed out at least once, from the first
  std::uint32_t capacity = 0;  // room in `all`
  std::uint32_t held = 0;      // of those used, the ones serving a node
  std::uint32_t dropped = 0;   // 1 + the cursor dropped last; 0: none
  std::uint32_t taken = 0;     // the next to take over when no cursor can be had
};

Room room;

void SetNumber(Node* holder, std::uint32_t number) {
  holder->cursor[0] = static_cast<std::uint8_t>(number);
  holder->cursor[1] = static_cast<std::uint8_t>(number >> 8);
  holder->cursor[2] = static_cast<std::uint8_t>(number >> 16);
}

VORNIK_COLD bool Grow() {
  if (room.capacity == kMaxCursors) return false;
  const std::uint32_t capacity =
      room.capacity == 0 ? 64 : (room.capacity > kMaxCursors / 2 ? kMaxCursors : 2 * room.capacity);
  auto* grown = static_cast<Cursor*>(memory::Allocate(std::size_t{capacity} * sizeof(Cursor)));
  if (!grown) return false;
  if (room.used) std::memcpy(grown, room.all, std::size_t{room.used} * sizeof(Cursor));
  memory::Release(room.all);
  room.all = grown;
  room.capacity = capacity;
  return true;
}

// An empty cursor for `holder`, which has none; null only before any cursor could be made.
VORNIK_COLD Cursor* NewCursor(Node* holder) {
  std::uint32_t number;
  if (room.dropped) {
    number = room.dropped - 1;
    room.dropped = room.all[number].position;
  } else if (room.used < room.capacity || Grow()) {
    number = room.used++;
  } else if (room.used) {
    number = room.taken;
    room.taken = (room.taken + 1) % room.used;
    SetNumber(room.all[number].holder, 0);
    --room.held;
  } else {
    return nullptr;
  }
  ++room.held;
  Cursor* cursor = &room.all[number];
  *cursor = Cursor{holder, nullptr, 0};
  SetNumber(holder, number + 1);
  return cursor;
}

// The cursors still held move to the front of a smaller array, twice their number or
// 64, and each holder is told its cursor's new number; none held, the array goes,
// whatever its size. Without memory for the smaller array, all stays as it was.
VORNIK_COLD void Shrink() {
  if (room.held == 0) {
    memory::Release(room.all);
    room = Room();
    return;
  }
  std::uint32_t capacity = 64;
  while (capacity < 2 * room.held) capacity *= 2;
  auto* smaller = static_cast<Cursor*>(memory::Allocate(std::size_t{capacity} * sizeof(Cursor)));
  if (!smaller) return;
  std::uint32_t kept = 0;
  for (std::uint32_t number = 0; number < room.used; ++number) {
    const Cursor& cursor = room.all[number];
    if (!cursor.holder) continue;
    smaller[kept] = cursor;
    SetNumber(cursor.holder, ++kept);
  }
  memory::Release(room.all);
  room = Room{smaller, kept, capacity, kept, 0, 0};
}

}  // namespace

// Read in one load with the kind's byte beside them, which the mask drops: the cursor
// bytes are little-endian, as the word is on every platform the library is built for.
std::uint32_t NumberOf(const Node* holder) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  return holder->cursor[0] | std::uint32_t{holder->cursor[1]} << 8 | std::uint32_t{holder->cursor[2]} << 16;
#else
  std::uint32_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(holder) + offsetof(Node, cursor), sizeof word);
  return word & 0xFFFFFFu;
#endif
}

Cursor* Of(const Node* holder) noexcept {
  const std::uint32_t number = NumberOf(holder);
  if (number == 0) return nullptr;
  Cursor* cursor = &room.all[number - 1];
  return cursor->holder == holder ? cursor : nullptr;
}

void Remember(Node* holder, Cursor* known, ChildElement* element, std::uint32_t position) noexcept {
  if (!known) known = NewCursor(holder);
  if (!known) return;
  known->at = element;
  known->position = position;
}

void Drop(Node* holder) noexcept {
  if (Cursor* cursor = Of(holder)) {
    const std::uint32_t number = static_cast<std::uint32_t>(cursor - room.all);
    *cursor = Cursor{nullptr, nullptr, room.dropped};
    room.dropped = number + 1;
    --room.held;
    SetNumber(holder, 0);
  }
}

void ShrinkIfSparse() noexcept {
  if (room.held < room.capacity / 8 && (room.capacity > 64 || room.held == 0)) Shrink();
}

void ReleaseAll() noexcept {
  memory::Release(room.all);
  room = Room();
}

#ifndef NDEBUG

VORNIK_CHECK const char* Check() noexcept {
  if (room.used > room.capacity || room.capacity > kMaxCursors) return "cursors: more used than made";
  if (room.taken >= (room.used ? room.used : 1)) return "cursors: the next to take over is not in use";
  std::uint32_t dropped = 0;
  for (std::uint32_t i = 0; i < room.used; ++i) {
    const Cursor& cursor = room.all[i];
    if (!cursor.holder) {
      ++dropped;
      continue;
    }
    const Node& holder = *cursor.holder;
    if (NumberOf(&holder) != i + 1) return "cursors: a cursor serving a node that names another";
    if (!cursor.at) continue;
    if (cursor.position >= holder.count) return "cursors: a position past the end";
    const ChildElement* e = holder.first;
    for (std::uint32_t p = 0; p < cursor.position; ++p) e = e->next;
    if (e != cursor.at) return "cursors: an element not at the position remembered";
  }
  std::uint32_t chained = 0;
  for (std::uint32_t number = room.dropped; number; number = room.all[number - 1].position) {
    if (number > room.used || ++chained > dropped) return "cursors: a broken chain of dropped cursors";
    if (room.all[number - 1].holder) return "cursors: a dropped cursor still serves a node";
  }
  if (chained != dropped) return "cursors: a dropped cursor missing from the chain";
  if (room.held != room.used - dropped) return "cursors: the count of those held is wrong";
  return nullptr;
}

VORNIK_CHECK bool NamesItsOwn(const Node& holder) noexcept {
  const std::uint32_t number = NumberOf(&holder);
  return number <= room.used && (number == 0 || Of(&holder));
}

#endif

}  // namespace cursors
}  // namespace vornik

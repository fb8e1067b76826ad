// The cursors' array: its growth, the cursors it hands out and takes over, its shrinking,
// and its check.
//
// The array grows by doubling and shrinks, when most of it serves no node, between
// calls. What the list operations do on every call (reading a node's cursor, remembering
// a position, dropping a cursor) is inline in cursors.h; what is here is off their path.
#include "cursors.h"

namespace vornik {
namespace cursors {

Room room;

namespace {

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

}  // namespace

VORNIK_COLD Cursor* NewCursor(Node* holder) noexcept {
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

// Each holder is told its cursor's new number.
VORNIK_COLD void Shrink() noexcept {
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

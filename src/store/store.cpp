// The node store's operations: values and their texts, child lists, nodes.
//
// Unlinked elements have null links. Positions found by ChildList::At and PositionOf are
// remembered in cursors, one per list that was read in its middle; a cursor is either
// empty or names a linked element of its list and that element's position, and every
// link and unlink keeps that true.
#include "store.h"

#include <cassert>
#include <cstring>

#include "memory.h"
#include "positions.h"
#include "slots.h"

namespace vornik {

// ---- Texts and values ----

namespace {

constexpr std::size_t kTextHeader = sizeof(std::size_t);

std::size_t CapacityOf(const char* chars) {
  std::size_t capacity;
  std::memcpy(&capacity, chars - kTextHeader, sizeof capacity);
  return capacity;
}

// A text block with room for `capacity` bytes; null when out of memory.
char* NewText(std::size_t capacity) {
  auto* block = static_cast<char*>(memory::Allocate(kTextHeader + capacity));
  if (!block) return nullptr;
  std::memcpy(block, &capacity, sizeof capacity);
  return block + kTextHeader;
}

void FreeText(char* chars) { memory::Release(chars - kTextHeader); }

// A text is rewritten in place when the new one fits and leaves at most its own size
// plus this much unused; a much shorter text gets a block of its own size.
constexpr std::size_t kSlack = 64;

}  // namespace

void NodeValue::Clear() noexcept {
  if (kind == ValueKind::String) FreeText(payload.chars);
  payload.real = 0.0;
  kind = ValueKind::None;
}

void NodeValue::SetReal(double x) noexcept {
  Clear();
  payload.real = x;
  kind = ValueKind::Real;
}

// `text` may point into this value's own text: it is moved in place with memmove, or
// copied into the new block before the old one is released.
bool NodeValue::SetString(const char* text) noexcept {
  const char* source = text ? text : "";
  const std::size_t size = std::strlen(source) + 1;
  if (kind == ValueKind::String) {
    const std::size_t capacity = CapacityOf(payload.chars);
    if (size <= capacity && capacity - size <= size + kSlack) {
      std::memmove(payload.chars, source, size);
      return true;
    }
  }
  char* chars = NewText(size);
  if (!chars) return false;
  std::memcpy(chars, source, size);
  Clear();
  payload.chars = chars;
  kind = ValueKind::String;
  return true;
}

char* NodeValue::MakeText(std::size_t length) noexcept {
  char* chars = NewText(length + 1);
  if (!chars) return nullptr;
  chars[length] = '\0';
  Clear();
  payload.chars = chars;
  kind = ValueKind::String;
  return chars;
}

bool NodeValue::CopyFrom(const NodeValue& other) noexcept {
  if (other.kind == ValueKind::String) return SetString(other.payload.chars);
  Clear();
  if (other.kind == ValueKind::Real) {
    // Copied as bytes, so that every real, a signalling NaN included, keeps its bits.
    std::memcpy(&payload, &other.payload, sizeof payload);
    kind = ValueKind::Real;
  }
  return true;
}

// ---- Cursors ----

namespace {

#ifndef NDEBUG
std::uint64_t walkSteps = 0;
void CountSteps(std::uint64_t steps) { walkSteps += steps; }
#else
void CountSteps(std::uint64_t) {}
#endif

// The position a list was last asked for. A list that is read at a position other than
// its ends is given a cursor of its own, which it keeps until its node is released; so
// walking any number of lists at once, nested or in step, costs one step a call. Only
// when no cursor can be had (out of memory, or kMaxCursors in use) is one taken over,
// in turn, from another list: a list uses the cursor its `cursor` bytes name only while
// that cursor's `list` is the list itself.
struct Cursor {
  ChildList* list;   // the list it serves; null for a cursor given back
  ChildElement* at;  // null: the cursor is empty
  std::uint32_t position;  // for a cursor given back: 1 + the next one given back
};

constexpr std::uint32_t kMaxCursors = (std::uint32_t{1} << 24) - 1;  // three bytes name one

struct Cursors {
  Cursor* all = nullptr;
  std::uint32_t used = 0;      // handed out at least once, from the first
  std::uint32_t capacity = 0;  // room in `all`
  std::uint32_t given = 0;     // 1 + the cursor given back last; 0: none
  std::uint32_t taken = 0;     // the next to take over when no cursor can be had
};

Cursors cursors;

std::uint32_t CursorNumber(const ChildList* list) {
  return list->cursor[0] | std::uint32_t{list->cursor[1]} << 8 | std::uint32_t{list->cursor[2]} << 16;
}

void SetCursorNumber(ChildList* list, std::uint32_t number) {
  list->cursor[0] = static_cast<std::uint8_t>(number);
  list->cursor[1] = static_cast<std::uint8_t>(number >> 8);
  list->cursor[2] = static_cast<std::uint8_t>(number >> 16);
}

// The cursor of `list`, or null when it has none.
Cursor* CursorOf(const ChildList* list) {
  const std::uint32_t number = CursorNumber(list);
  if (number == 0) return nullptr;
  Cursor* cursor = &cursors.all[number - 1];
  return cursor->list == list ? cursor : nullptr;
}

VORNIK_COLD bool GrowCursors() {
  if (cursors.capacity == kMaxCursors) return false;
  const std::uint32_t capacity =
      cursors.capacity == 0 ? 64 : (cursors.capacity > kMaxCursors / 2 ? kMaxCursors : 2 * cursors.capacity);
  auto* grown = static_cast<Cursor*>(memory::Allocate(std::size_t{capacity} * sizeof(Cursor)));
  if (!grown) return false;
  if (cursors.used) std::memcpy(grown, cursors.all, std::size_t{cursors.used} * sizeof(Cursor));
  memory::Release(cursors.all);
  cursors.all = grown;
  cursors.capacity = capacity;
  return true;
}

// An empty cursor for `list`, which has none; null only before any cursor could be made.
VORNIK_COLD Cursor* NewCursor(ChildList* list) {
  std::uint32_t number;
  if (cursors.given) {
    number = cursors.given - 1;
    cursors.given = cursors.all[number].position;
  } else if (cursors.used < cursors.capacity || GrowCursors()) {
    number = cursors.used++;
  } else if (cursors.used) {
    number = cursors.taken;
    cursors.taken = (cursors.taken + 1) % cursors.used;
  } else {
    return nullptr;
  }
  Cursor* cursor = &cursors.all[number];
  *cursor = Cursor{list, nullptr, 0};
  SetCursorNumber(list, number + 1);
  return cursor;
}

// Called as a node is released: its list's cursor goes back for another list. The list
// forgets the cursor's number when the slot is released (slots::Release).
void GiveBackCursor(const ChildList* list) {
  if (Cursor* cursor = CursorOf(list)) {
    const std::uint32_t number = static_cast<std::uint32_t>(cursor - cursors.all);
    *cursor = Cursor{nullptr, nullptr, cursors.given};
    cursors.given = number + 1;
  }
}

// Remembers that `element` stands at `position` of `list`.
void Remember(ChildList* list, Cursor* known, ChildElement* element, std::uint32_t position) {
  if (!known) known = NewCursor(list);
  if (!known) return;
  known->at = element;
  known->position = position;
}

// Releases an unlinked element whose node has no children.
void ReleaseElement(ChildElement* element) {
  element->node.value.Clear();
  GiveBackCursor(&element->node.children);
  slots::Release(element);
}

// Whether `list` has an index, or was just given one: a list is given one when it is
// long and a position far from every known element is wanted. Without memory for it,
// the list is walked.
bool HasIndex(const ChildList* list) {
  if (positions::Indexed(list->first)) return true;
  return list->count >= positions::kLongList && positions::Make(list->first, list->count);
}

// The element at `position`, below the count and not at an end: walked from the nearest
// known element (first, last or the cursor) when that is near, else found by the index.
ChildElement* Locate(const ChildList* list, const Cursor* known, std::uint32_t position) {
  ChildElement* element = list->first;
  std::uint32_t at = 0;
  std::uint32_t distance = position;
  if (list->count - 1 - position < distance) {
    element = list->first->prev;
    at = list->count - 1;
    distance = list->count - 1 - position;
  }
  if (known && known->at) {
    const std::uint32_t p = known->position;
    const std::uint32_t fromCursor = position > p ? position - p : p - position;
    if (fromCursor < distance) {
      element = known->at;
      at = p;
      distance = fromCursor;
    }
  }
  if (distance > positions::kNearWalk && positions::Indexed(list->first))
    return positions::At(list->first, position);
  if (distance > positions::kFarWalk && HasIndex(list)) return positions::At(list->first, position);
  CountSteps(at < position ? position - at : at - position);
  for (; at < position; ++at) element = element->next;
  for (; at > position; --at) element = element->prev;
  return element;
}

// How far a position is walked to before the index is asked.
std::uint32_t WalkLimit(const ChildList* list) {
  return positions::Indexed(list->first) ? positions::kNearWalk : positions::kFarWalk;
}

// The position of a linked element, found walking out from it both ways at once, at
// most `limit` steps each way, until it meets an end of the list or the cursor's
// element, whichever is nearest; false when none lies that near.
bool WalkOut(const ChildList* list, const Cursor* known, const ChildElement* element, std::uint32_t limit,
             std::uint32_t* position) {
  const ChildElement* first = list->first;
  const ChildElement* last = first->prev;
  const ChildElement* mark = known ? known->at : nullptr;
  // Invariant: `back` and `ahead` stand `steps` places before and after the element,
  // and neither has passed an end of the list or met the cursor's element.
  const ChildElement* back = element;
  const ChildElement* ahead = element;
  for (std::uint32_t steps = 0;; ++steps) {
    if (back == first) {
      *position = steps;
      return true;
    }
    if (ahead == last) {
      *position = list->count - 1 - steps;
      return true;
    }
    if (back == mark) {
      *position = known->position + steps;
      return true;
    }
    if (ahead == mark) {
      *position = known->position - steps;
      return true;
    }
    if (steps == limit) return false;
    CountSteps(1);
    back = back->prev;
    ahead = ahead->next;
  }
}

}  // namespace

// ---- ChildList ----

void ChildList::LinkLast(ChildElement* element) noexcept {
  assert(!element->prev && !element->next && "only an unlinked element is linked");
  const bool indexed = positions::Indexed(first);
  if (first) {
    ChildElement* last = first->prev;
    last->next = element;
    element->prev = last;
    first->prev = element;
  } else {
    first = element;
    element->prev = element;
  }
  ++count;
  if (indexed) positions::Added(element);
}

// The cursor stays right: an element's place relative to it is told by its neighbours,
// by a short walk, or by the index; only a list that has none and can be given none
// loses its cursor, when the element lies far from it and from both ends.
void ChildList::Unlink(ChildElement* element) noexcept {
  assert(count > 0 && &element->node.parent->children == this && "unlinking an element of this list");
  ChildElement* before = Before(element);
  ChildElement* after = element->next;
  Cursor* known = CursorOf(this);
  if (known && known->at) {
    if (element == known->at) {
      if (after) {
        known->at = after;
      } else if (before) {
        known->at = before;
        --known->position;
      } else {
        known->at = nullptr;
      }
    } else if (after == known->at || !before) {
      --known->position;  // it stood before the cursor
    } else if (before != known->at && after) {
      // Neither neighbour tells: a short walk does, or the index.
      std::uint32_t position = 0;
      if (WalkOut(this, known, element, WalkLimit(this), &position)) {
        if (position < known->position) --known->position;
      } else if (HasIndex(this)) {
        if (positions::PositionOf(element, count) < known->position) --known->position;
      } else {
        known->at = nullptr;
      }
    }
  }
  if (positions::Indexed(first)) positions::Removing(element);
  if (before)
    before->next = after;
  else
    first = after;
  if (after)
    after->prev = element->prev;  // the first element's `prev` is the last
  else if (first)
    first->prev = before;  // `before` is the new last
  --count;
  element->prev = element->next = nullptr;
  if (count < positions::kShortList && positions::Indexed(first)) positions::Drop(first);
}

void ChildList::LinkAt(ChildElement* element, std::uint32_t position) noexcept {
  assert(position <= count && "a position from 0 to the count");
  assert(!element->prev && !element->next && "only an unlinked element is linked");
  if (position == count) {
    LinkLast(element);
    return;
  }
  // Found without moving the cursor: inserting is no reading.
  Cursor* known = CursorOf(this);
  ChildElement* at = position == 0 ? first : Locate(this, known, position);
  // Every element from `position` on moves one place up, the cursor's among them.
  if (known && known->at && position <= known->position) ++known->position;
  const bool indexed = positions::Indexed(first);
  element->prev = at->prev;
  element->next = at;
  if (at == first)
    first = element;
  else
    at->prev->next = element;
  at->prev = element;
  ++count;
  if (indexed) positions::Added(element);
}

void ChildList::Remove(ChildElement* element) noexcept {
  if (element->node.children.first) element->node.ClearChildren();
  Unlink(element);
  ReleaseElement(element);
}

bool ChildList::TransferIn(ChildElement* element) noexcept {
  assert(element && element->node.parent && "only a linked element moves");
  ChildList& from = element->node.parent->children;
  if (&from == this) return false;
  from.Unlink(element);
  LinkLast(element);
  return true;
}

ChildElement* ChildList::At(std::uint32_t position) noexcept {
  if (position >= count) return nullptr;
  // The ends are known without a cursor, and leave it where it was.
  if (position == 0) return first;
  if (position == count - 1) return first->prev;
  Cursor* known = CursorOf(this);
  ChildElement* element = Locate(this, known, position);
  Remember(this, known, element, position);
  return element;
}

std::uint32_t ChildList::PositionOf(ChildElement* element) noexcept {
  assert(count > 0 && &element->node.parent->children == this && "an element of this list");
  if (element == first) return 0;
  if (element == first->prev) return count - 1;
  Cursor* known = CursorOf(this);
  if (known && element == known->at) return known->position;
  std::uint32_t position = 0;
  if (!WalkOut(this, known, element, WalkLimit(this), &position)) {
    if (HasIndex(this))
      position = positions::PositionOf(element, count);
    else
      WalkOut(this, known, element, count, &position);  // meets an end at the latest
  }
  Remember(this, known, element, position);
  return position;
}

// ---- Node ----

Node* NewDetached() noexcept {
  ChildElement* element = slots::Make();
  if (!element) return nullptr;
  element->node.value.SetReal(0.0);
  return &element->node;
}

void ReleaseDetached(Node* node) noexcept {
  assert(!node->parent && "a detached node has no parent");
  if (node->children.first) node->ClearChildren();
  ReleaseElement(ElementOf(node));
}

// Neither list keeps an index: each would be told of every element, one at a time.
void Node::MoveChildrenTo(Node* receiver) noexcept {
  if (positions::Indexed(children.first)) positions::Drop(children.first);
  if (positions::Indexed(receiver->children.first)) positions::Drop(receiver->children.first);
  while (ChildElement* element = children.first) {
    receiver->children.TransferIn(element);
    element->node.parent = receiver;
  }
}

Node* Node::CreateChild() noexcept {
  Node* child = NewDetached();
  if (!child) return nullptr;
  child->parent = this;
  children.LinkLast(ElementOf(child));
  return child;
}

// Releases the descendants with no recursion and no memory: the loop descends along
// first children and climbs back through the parent of the leaf it releases.
VORNIK_COLD void Node::ClearChildren() noexcept {
  Node* current = this;
  // Invariant: `current` is this node or a descendant of it, and every node released
  // so far came before `current` in depth-first order, after its own descendants.
  for (;;) {
    if (ChildElement* firstChild = current->children.first) {
      // The list goes whole: its index first, rather than element by element.
      if (positions::Indexed(firstChild)) positions::Drop(firstChild);
      current = &firstChild->node;
      continue;
    }
    if (current == this) return;
    Node* holder = current->parent;
    holder->children.Remove(ElementOf(current));  // a leaf: only its value goes
    current = holder;
  }
}

// ---- The whole store ----

#ifndef NDEBUG
std::uint64_t WalkSteps() noexcept { return walkSteps + positions::Steps(); }
#endif

std::uint64_t NameOf(const Node* node) noexcept {
  return slots::NameOf(reinterpret_cast<const ChildElement*>(node));
}

Node* LiveNodeNamed(std::uint64_t name) noexcept {
  ChildElement* element = slots::LiveNamed(name);
  return element ? &element->node : nullptr;
}

void ReleaseAll(Node& root) noexcept {
  slots::ReleaseAll();
  positions::ReleaseAll();
  root.children = ChildList();
  memory::Release(cursors.all);
  cursors = Cursors();
}

static_assert(offsetof(ChildElement, node) == 0, "an element and its node share one address");
static_assert(sizeof(void*) != 4 || sizeof(ChildElement) == 36, "a 32-bit element is 36 bytes");
static_assert(sizeof(void*) != 8 || sizeof(ChildElement) == 56, "a 64-bit element is 56 bytes");
static_assert(offsetof(ChildElement, prev) % sizeof(void*) == 0, "links on their alignment");

}  // namespace vornik

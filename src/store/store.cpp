// The node store's operations: values and their texts, child lists, nodes.
//
// Unlinked elements have null links. Positions found by ChildList::At are remembered in
// a few cursors shared by all lists; a cursor is either empty or names a linked element
// of its list and that element's position, and every unlink keeps that true.
#include "store.h"

#include <cassert>
#include <cstring>

#include "memory.h"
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

// ---- Cursors ----

namespace {

// The position a list was last asked for. A list uses the cursor its `cursor` byte
// names only while that cursor's `list` is the list itself; a cursor taken over by
// another list is simply no longer its. A new node's list starts with no cursor, so it
// never sees one left by a released node at the same address.
struct Cursor {
  ChildList* list;
  ChildElement* at;  // null: the cursor is empty
  std::uint32_t position;
};

// Enough for a host's nested or interleaved walks over many lists at once; the cursor
// taken over when a new list is walked is the one taken longest ago.
constexpr unsigned kCursors = 32;
static_assert(kCursors < 256, "a list names its cursor in one byte");
Cursor cursors[kCursors];
unsigned nextCursor;

// The cursor of `list`, or null when it has none.
Cursor* CursorOf(const ChildList* list) {
  if (list->cursor == 0) return nullptr;
  Cursor* cursor = &cursors[list->cursor - 1];
  return cursor->list == list ? cursor : nullptr;
}

}  // namespace

// ---- ChildList ----

void ChildList::LinkLast(ChildElement* element) noexcept {
  assert(!element->prev && !element->next && "only an unlinked element is linked");
  element->prev = last;
  if (last)
    last->next = element;
  else
    first = element;
  last = element;
  ++count;
}

// Where the element's place relative to the cursor cannot be told without a walk, the
// cursor is emptied.
void ChildList::Unlink(ChildElement* element) noexcept {
  assert(count > 0 && &element->node.parent->children == this && "unlinking an element of this list");
  Cursor* known = CursorOf(this);
  if (known && known->at) {
    if (element == known->at) {
      if (element->next) {
        known->at = element->next;
      } else if (element->prev) {
        known->at = element->prev;
        --known->position;
      } else {
        known->at = nullptr;
      }
    } else if (element->next == known->at || element == first) {
      --known->position;  // it stood before the cursor
    } else if (element->prev != known->at && element != last) {
      known->at = nullptr;
    }
  }
  if (element->prev)
    element->prev->next = element->next;
  else
    first = element->next;
  if (element->next)
    element->next->prev = element->prev;
  else
    last = element->prev;
  --count;
  element->prev = element->next = nullptr;
}

void ChildList::Remove(ChildElement* element) noexcept {
  if (element->node.children.first) element->node.ClearChildren();
  Unlink(element);
  element->node.value.Clear();
  slots::Release(element);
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
  if (position == count - 1) return last;
  Cursor* known = CursorOf(this);
  // Start from whichever known element is nearest: first, last or the cursor.
  ChildElement* element = first;
  std::uint32_t at = 0;
  std::uint32_t distance = position;
  if (count - 1 - position < distance) {
    element = last;
    at = count - 1;
    distance = count - 1 - position;
  }
  if (known && known->at) {
    const std::uint32_t p = known->position;
    if ((position > p ? position - p : p - position) < distance) {
      element = known->at;
      at = p;
    }
  }
  for (; at < position; ++at) element = element->next;
  for (; at > position; --at) element = element->prev;
  if (!known) {
    known = &cursors[nextCursor];
    known->list = this;
    cursor = static_cast<std::uint8_t>(nextCursor + 1);
    nextCursor = (nextCursor + 1) % kCursors;
  }
  known->at = element;
  known->position = position;
  return element;
}

// ---- Node ----

Node* Node::CreateChild() noexcept {
  ChildElement* element = slots::Make();
  if (!element) return nullptr;
  element->node.value.SetReal(0.0);
  element->node.parent = this;
  children.LinkLast(element);
  return &element->node;
}

// Releases the descendants with no recursion and no memory: the loop descends along
// first children and climbs back through the parent of the leaf it releases.
void Node::ClearChildren() noexcept {
  Node* current = this;
  // Invariant: `current` is this node or a descendant of it, and every node released
  // so far came before `current` in depth-first order, after its own descendants.
  for (;;) {
    if (ChildElement* firstChild = current->children.first) {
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

Node* LiveNodeAt(std::uintptr_t address) noexcept {
  ChildElement* element = slots::LiveAt(address);
  return element ? &element->node : nullptr;
}

void ReleaseAll(Node& root) noexcept {
  slots::ReleaseAll();
  root.children = ChildList();
  for (Cursor& cursor : cursors) cursor = Cursor();
  nextCursor = 0;
}

static_assert(offsetof(ChildElement, node) == 0, "an element and its node share one address");
static_assert(sizeof(void*) != 4 || sizeof(ChildElement) == 36, "a 32-bit element is 36 bytes");
static_assert(sizeof(void*) != 8 || sizeof(ChildElement) == 56, "a 64-bit element is 56 bytes");

}  // namespace vornik

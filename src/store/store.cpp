// The node store's operations: values and their texts, child lists, nodes, the root.
//
// Unlinked elements have null links. Positions found by Node::ElementAt and IndexOf are
// remembered in cursors, one per node whose children were read in their middle; a
// cursor is either empty or names a linked child element of its node and that
// element's position, and every link and unlink keeps that true. A node's cursor goes
// back when the node is released or emptied, so a cursor only ever serves a node that
// is alive.
#include "store.h"

#include <cassert>
#include <cstring>

#include "memory.h"
#include "positions.h"
#include "slots.h"
#include "texts.h"

namespace vornik {

// Constant-initialised (zero) before any code runs: an empty node is a constant.
Node RootNode;
static_assert(Node().count == 0 && Node().kind == ValueKind::None, "an empty node needs no code");

#ifndef NDEBUG
namespace {
std::uint64_t walkSteps = 0;
}
std::uint64_t WalkSteps() noexcept { return walkSteps + positions::Steps(); }
#define VORNIK_COUNT_STEPS(n) (walkSteps += (n))
#else
#define VORNIK_COUNT_STEPS(n) ((void)0)
#endif

// ---- Texts and values ----

namespace {

// Bytes of heap given back with texts since the heap was last trimmed, each block
// counted as the C heap lays it out.
std::size_t textBytesReleased = 0;

// Once this many bytes of texts were released, the heap is trimmed at the end of the
// next call that gives slabs back: the C heap keeps what is freed in the middle of it.
// Trimming walks the whole heap, and what it gives back is taken again page by page as
// the heap grows once more, so it waits for a release as large as that.
constexpr std::size_t kTrimAt = std::size_t{2} << 20;

void FreeText(char* chars) { textBytesReleased += texts::Release(chars); }

// A text is rewritten in place when the new one fits and leaves at most its own size
// plus this much unused; a much shorter text gets a block of its own size.
constexpr std::size_t kSlack = 64;

}  // namespace

void Node::ClearValue() noexcept {
  if (kind == ValueKind::String) FreeText(payload.chars);
  payload = Payload();
  kind = ValueKind::None;
}

void Node::SetReal(std::uint64_t bits) noexcept {
  ClearValue();
  std::memcpy(payload.realBytes, &bits, sizeof bits);
  kind = ValueKind::Real;
}

std::uint64_t Node::Real() const noexcept {
  std::uint64_t bits = 0;
  if (kind == ValueKind::Real) std::memcpy(&bits, payload.realBytes, sizeof bits);
  return bits;
}

const char* Node::Chars() const noexcept { return kind == ValueKind::String ? payload.chars : nullptr; }

// `text` may point into this value's own text: it is moved in place with memmove, or
// copied into the new block before the old one is released.
bool Node::SetString(const char* text) noexcept {
  const char* source = text ? text : "";
  const std::size_t size = std::strlen(source) + 1;
  if (kind == ValueKind::String) {
    const std::size_t capacity = texts::Capacity(payload.chars);
    if (size <= capacity && capacity - size <= size + kSlack) {
      std::memmove(payload.chars, source, size);
      return true;
    }
  }
  char* chars = texts::Make(size);
  if (!chars) return false;
  std::memcpy(chars, source, size);
  ClearValue();
  payload.chars = chars;
  kind = ValueKind::String;
  return true;
}

std::size_t Node::TextCapacity() const noexcept {
  return kind == ValueKind::String ? texts::Capacity(payload.chars) : 0;
}

const char* Node::TextBlockEnd() const noexcept {
  if (kind != ValueKind::String) return nullptr;
  return texts::BlockEnd(payload.chars);
}

char* Node::MakeText(std::size_t length) noexcept {
  char* chars = texts::Make(length + 1);
  if (!chars) return nullptr;
  chars[length] = '\0';
  ClearValue();
  payload.chars = chars;
  kind = ValueKind::String;
  return chars;
}

bool Node::CopyValueFrom(const Node& other) noexcept {
  if (other.kind == ValueKind::String) return SetString(other.payload.chars);
  ClearValue();
  if (other.kind == ValueKind::Real) {
    // Copied as bytes, so that every real keeps its bits.
    std::memcpy(payload.realBytes, other.payload.realBytes, sizeof payload.realBytes);
    kind = ValueKind::Real;
  }
  return true;
}

// ---- Cursors ----

namespace {

// The position a node's children were last asked for. A node whose children are read
// at a position other than their ends is given a cursor of its own, which it keeps
// until it is released or emptied; so walking any number of lists at once, nested or
// in step, costs one step a call. Only when no cursor can be had (out of memory, or
// kMaxCursors in use) is one taken over, in turn, from another node: a node uses the
// cursor its `cursor` bytes name only while that cursor's `holder` is the node itself.
struct Cursor {
  Node* holder;      // the node whose children it serves; null for a cursor given back
  ChildElement* at;  // null: the cursor is empty
  std::uint32_t position;  // for a cursor given back: 1 + the next one given back
};

constexpr std::uint32_t kMaxCursors = (std::uint32_t{1} << 24) - 1;  // three bytes name one

struct Cursors {
  Cursor* all = nullptr;
  std::uint32_t used = 0;      // handed out at least once, from the first
  std::uint32_t capacity = 0;  // room in `all`
  std::uint32_t held = 0;      // of those used, the ones serving a node
  std::uint32_t given = 0;     // 1 + the cursor given back last; 0: none
  std::uint32_t taken = 0;     // the next to take over when no cursor can be had
};

Cursors cursors;

// Read in one load with the kind's byte beside them, which the mask drops: the cursor
// bytes are little-endian, as the word is on every platform the library is built for.
std::uint32_t CursorNumber(const Node* holder) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  return holder->cursor[0] | std::uint32_t{holder->cursor[1]} << 8 | std::uint32_t{holder->cursor[2]} << 16;
#else
  std::uint32_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(holder) + offsetof(Node, cursor), sizeof word);
  return word & 0xFFFFFFu;
#endif
}

void SetCursorNumber(Node* holder, std::uint32_t number) {
  holder->cursor[0] = static_cast<std::uint8_t>(number);
  holder->cursor[1] = static_cast<std::uint8_t>(number >> 8);
  holder->cursor[2] = static_cast<std::uint8_t>(number >> 16);
}

// The cursor of `holder`, or null when it has none.
Cursor* CursorOf(const Node* holder) {
  const std::uint32_t number = CursorNumber(holder);
  if (number == 0) return nullptr;
  Cursor* cursor = &cursors.all[number - 1];
  return cursor->holder == holder ? cursor : nullptr;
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

// An empty cursor for `holder`, which has none; null only before any cursor could be made.
VORNIK_COLD Cursor* NewCursor(Node* holder) {
  std::uint32_t number;
  if (cursors.given) {
    number = cursors.given - 1;
    cursors.given = cursors.all[number].position;
  } else if (cursors.used < cursors.capacity || GrowCursors()) {
    number = cursors.used++;
  } else if (cursors.used) {
    number = cursors.taken;
    cursors.taken = (cursors.taken + 1) % cursors.used;
    SetCursorNumber(cursors.all[number].holder, 0);
    --cursors.held;
  } else {
    return nullptr;
  }
  ++cursors.held;
  Cursor* cursor = &cursors.all[number];
  *cursor = Cursor{holder, nullptr, 0};
  SetCursorNumber(holder, number + 1);
  return cursor;
}

// Called as a node is released or emptied: its cursor goes back for another node.
// A node's `cursor` bytes are 0 or name the cursor that serves it.
void GiveBackCursor(Node* holder) {
  if (Cursor* cursor = CursorOf(holder)) {
    const std::uint32_t number = static_cast<std::uint32_t>(cursor - cursors.all);
    *cursor = Cursor{nullptr, nullptr, cursors.given};
    cursors.given = number + 1;
    --cursors.held;
    SetCursorNumber(holder, 0);
  }
}

// Once fewer than an eighth of the cursors' room serves a node, the cursors still held
// move to the front of a smaller array, twice their number or 64, and each holder is
// told its cursor's new number; none held, the array goes, whatever its size. Without memory for the
// smaller array, all stays as it was. Called only between calls' work on lists, where
// no cursor is in hand.
VORNIK_COLD void ShrinkCursors() {
  if (cursors.held == 0) {
    memory::Release(cursors.all);
    cursors = Cursors();
    return;
  }
  std::uint32_t capacity = 64;
  while (capacity < 2 * cursors.held) capacity *= 2;
  auto* smaller = static_cast<Cursor*>(memory::Allocate(std::size_t{capacity} * sizeof(Cursor)));
  if (!smaller) return;
  std::uint32_t kept = 0;
  for (std::uint32_t number = 0; number < cursors.used; ++number) {
    const Cursor& cursor = cursors.all[number];
    if (!cursor.holder) continue;
    smaller[kept] = cursor;
    SetCursorNumber(cursor.holder, ++kept);
  }
  memory::Release(cursors.all);
  cursors = Cursors{smaller, kept, capacity, kept, 0, 0};
}

// What releasing nodes left unused goes back: empty slabs past those held back, with
// them the heap's free pages once many texts went, and the cursors' room past what the
// held ones need. At the end of each call that releases nodes.
void GiveBackMemory() {
  if (slots::GiveBackEmpty() && textBytesReleased >= kTrimAt) {
    memory::TrimHeap();
    textBytesReleased = 0;
  }
  if (cursors.held < cursors.capacity / 8 && (cursors.capacity > 64 || cursors.held == 0)) ShrinkCursors();
}

// Remembers that `element` stands at `position` among `holder`'s children.
void Remember(Node* holder, Cursor* known, ChildElement* element, std::uint32_t position) {
  if (!known) known = NewCursor(holder);
  if (!known) return;
  known->at = element;
  known->position = position;
}

// Releases an unlinked element whose node has no children. The cursor goes first: its
// number is read in one word with the kind, which a store of the kind just before would
// make wait.
void ReleaseElement(ChildElement* element) {
  GiveBackCursor(&element->node);
  element->node.ClearValue();
  slots::Release(element);
}

// Releases every descendant of `top`, with no recursion and no memory, in depth-first
// order, each node before its own descendants: the order in which a text's reader makes
// them, so that a tree released and read again is handed back its slots in the order it
// had them (a slot released earlier is handed out earlier: slots.h), and its elements
// stay in the order they are walked. The elements still to release form one chain along
// `next`; a node with children is replaced in the chain by them as it goes. A list to be
// emptied drops its index first, rather than have it told of each element's going.
VORNIK_APART void ReleaseDescendants(Node* top) {
  top->DropIndex();
  if (Cursor* known = CursorOf(top)) known->at = nullptr;
  ChildElement* pending = top->first;
  top->first = nullptr;
  top->count = 0;
  // Invariant: every descendant of `top` not yet released is in the chain from
  // `pending` or below an element of it, and the chain is in depth-first order.
  while (pending) {
    ChildElement* element = pending;
    Node& node = element->node;
    pending = element->next;
    if (ChildElement* firstChild = node.first) {
      node.DropIndex();
      firstChild->prev->next = pending;  // the last child leads on to what came next
      pending = firstChild;
      node.first = nullptr;
      node.count = 0;
    }
    element->prev = element->next = nullptr;
    ReleaseElement(element);
  }
}

// Whether `holder`'s children have an index, or were just given one: a long list is
// given one when a position far from every element it knows is wanted, which costs one
// walk of the list, once. A list only ever changed and read at its ends and in order
// never has one, and pays nothing for it. Without memory for one, the list is walked.
VORNIK_COLD bool HasIndex(const Node* holder) {
  if (positions::Indexed(holder->first)) return true;
  return holder->count >= positions::kLongList && positions::Make(holder->first, holder->count);
}

// Walks from `element`, at position `at`, to `position`.
ChildElement* WalkTo(ChildElement* element, std::uint32_t at, std::uint32_t position) {
  VORNIK_COUNT_STEPS(at < position ? position - at : at - position);
  for (; at < position; ++at) element = element->next;
  for (; at > position; --at) element = element->prev;
  return element;
}

// The element at `position`, below the count: walked from the cursor when that is
// within kNearWalk (reading in order: a step or two), else from the nearest known
// element (first, last or the cursor) when that is within kNearWalk, or kFarWalk in a
// list without an index; else found by the index, which is made for a long list that
// has none when `mayIndex`.
ChildElement* Locate(const Node* holder, const Cursor* known, std::uint32_t position, bool mayIndex) {
  const bool cursor = known && known->at;
  std::uint32_t fromCursor = 0;
  if (cursor) {
    const std::uint32_t p = known->position;
    fromCursor = position > p ? position - p : p - position;
    if (fromCursor <= positions::kNearWalk) return WalkTo(known->at, p, position);
  }
  ChildElement* element = holder->first;
  std::uint32_t at = 0;
  std::uint32_t distance = position;
  if (holder->count - 1 - position < distance) {
    element = holder->first->prev;
    at = holder->count - 1;
    distance = holder->count - 1 - position;
  }
  if (cursor && fromCursor < distance) {
    element = known->at;
    at = known->position;
    distance = fromCursor;
  }
  if (distance > positions::kNearWalk &&
      (positions::Indexed(holder->first) || (distance > positions::kFarWalk && mayIndex && HasIndex(holder))))
    return positions::At(holder->first, holder->count, position);
  return WalkTo(element, at, position);
}

// The position of a linked element, found walking out from it both ways at once, at
// most `limit` steps each way, until it meets an end of the list or the cursor's
// element, whichever is nearest; false when none lies that near.
bool WalkOut(const Node* holder, const Cursor* known, const ChildElement* element, std::uint32_t limit,
             std::uint32_t* position) {
  const ChildElement* first = holder->first;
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
      *position = holder->count - 1 - steps;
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
    VORNIK_COUNT_STEPS(1);
    back = back->prev;
    ahead = ahead->next;
  }
}

// Moves the cursor down one place when `element`, about to be unlinked, stands before
// it: neither neighbour of the element is the cursor's, so a short walk tells, or the
// index; only a list that has none and can be given none loses its cursor.
VORNIK_COLD void KeepCursorPast(Node* holder, Cursor* known, const ChildElement* element) {
  std::uint32_t position = 0;
  if (WalkOut(holder, known, element, positions::kNearWalk, &position) ||
      (!positions::Indexed(holder->first) && WalkOut(holder, known, element, positions::kFarWalk, &position))) {
    if (position < known->position) --known->position;
  } else if (HasIndex(holder)) {
    if (positions::IndexedPosition(element, holder->count) < known->position) --known->position;
  } else {
    known->at = nullptr;
  }
}

// The links and count alone, telling no cursor and no index: appends an unlinked
// element to `holder`'s children, whose first element is `first` (null: none).
void AppendLinks(Node* holder, ChildElement* first, ChildElement* element) {
  assert(!element->prev && !element->next && "only an unlinked element is linked");
  assert(first == holder->first && "the holder's first element");
  if (first) {
    ChildElement* last = first->prev;
    last->next = element;
    element->prev = last;
    first->prev = element;
  } else {
    holder->first = element;
    element->prev = element;
  }
  ++holder->count;
}

// The links and count alone: takes a linked element out of `holder`'s children and
// nulls its links.
void CutLinks(Node* holder, ChildElement* element) {
  ChildElement* after = element->next;
  // The link that named `element` names the element after it: `first`, or the `next`
  // of the element before.
  ChildElement** link = element == holder->first ? &holder->first : &element->prev->next;
  *link = after;
  // The `prev` that named `element` takes `element`'s own: the next element's, or, when
  // `element` was the last, the first's (which names the last), unless none is left.
  ChildElement* mended = after ? after : holder->first;
  if (mended) mended->prev = element->prev;
  --holder->count;
  element->prev = element->next = nullptr;
}

// Whether `holder`'s children have neither an index nor a cursor number, so that an
// element leaves them by its links alone. (A number whose cursor serves another node
// counts as a cursor here; the full unlink finds it is none.)
bool Plain(const Node* holder) { return CursorNumber(holder) == 0 && !positions::Indexed(holder->first); }

}  // namespace

// ---- Children ----

void Node::LinkLast(ChildElement* element) noexcept {
  const bool indexed = positions::Indexed(first);
  AppendLinks(this, first, element);
  if (indexed) positions::Appended(first, count);
}

// The cursor stays right: an element's place relative to it is told by its neighbours,
// by a short walk, or by the index; only a list that has none and can be given none
// loses its cursor, when the element lies far from it and from both ends.
void Node::Unlink(ChildElement* element) noexcept {
  assert(count > 0 && element->node.parent == this && "unlinking a child of this node");
  ChildElement* before = ElementBefore(element);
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
      KeepCursorPast(this, known, element);
    }
  }
  if (positions::Indexed(first)) positions::Removing(first, count, element);
  CutLinks(this, element);
  if (count < positions::kShortList && positions::Indexed(first)) DropIndex();
}

void Node::LinkAt(ChildElement* element, std::uint32_t position) noexcept {
  assert(position <= count && "a position from 0 to the count");
  assert(!element->prev && !element->next && "only an unlinked element is linked");
  if (position == count) {
    LinkLast(element);
    return;
  }
  // Found without moving the cursor: inserting is no reading.
  Cursor* known = CursorOf(this);
  ChildElement* at = position == 0 ? first : Locate(this, known, position, true);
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
  if (indexed) positions::Added(first, count, element);
}

namespace {

// The remove and the move for any list and any element, out of the way of the common
// case, in which no list concerned keeps a cursor or an index (and a removed element is
// a leaf holding a real, with no cursor number of its own): then only links change, and
// the calls that do it are short and keep their registers free.
VORNIK_APART void RemoveAndReleaseAny(Node* holder, ChildElement* element) {
  if (element->node.first) ReleaseDescendants(&element->node);
  holder->Unlink(element);
  ReleaseElement(element);
  GiveBackMemory();
}

VORNIK_APART void MoveAny(Node* from, Node* to, ChildElement* element) {
  from->Unlink(element);
  to->LinkLast(element);
  element->node.parent = to;
}

// The element at a position other than the ends, remembered in the cursor.
//
// The links of the element that follows it in memory are asked for ahead. Appended
// children lie side by side in their slab, so that is where a list read by increasing
// position goes next. A processor follows a few such streams by itself, but not a few
// dozen lists read in step: without the hint each of those reads waits on memory (twice
// as long a read at 32 lists of 31,250 children). Where the next child lies elsewhere
// the hint costs one instruction; it reads nothing and never faults, past a slab's end
// too.
VORNIK_APART ChildElement* ElementInside(Node* holder, std::uint32_t position) {
  Cursor* known = CursorOf(holder);
  ChildElement* element = Locate(holder, known, position, true);
  Remember(holder, known, element, position);
  VORNIK_FETCH_AHEAD(reinterpret_cast<std::uintptr_t>(element) + sizeof(ChildElement) +
                     offsetof(ChildElement, next));
  return element;
}

}  // namespace

void Node::RemoveAndRelease(ChildElement* element) noexcept {
  Node& node = element->node;
  if (node.first || node.kind == ValueKind::String || !Plain(this) || CursorNumber(&node) != 0) {
    RemoveAndReleaseAny(this, element);
    return;
  }
  CutLinks(this, element);
  node.kind = ValueKind::None;
  slots::Release(element);
  GiveBackMemory();
}

bool Node::TransferIn(ChildElement* element) noexcept {
  assert(element && element->node.parent && "only a linked element moves");
  Node* from = element->node.parent;
  if (from == this) return false;
  // The short way when neither list has an index, nor the old one a cursor: a list has
  // an index exactly when its first element bears the mark of a run, so both marks are
  // tested at once. The old list has a first element (`element` is in it); an empty new
  // one has none, and no mark.
  ChildElement* mine = first;
  const ChildElement::Tag marks = from->first->tag | (mine ? mine->tag : 0);
  assert(((marks & ChildElement::kRunMark) != 0) == (positions::Indexed(from->first) || positions::Indexed(mine)) &&
         "a list's index is told by its first element's mark");
  if (VORNIK_RARELY(CursorNumber(from) != 0 || (marks & ChildElement::kRunMark))) {
    MoveAny(from, this, element);
    return true;
  }
  // Cutting from another list leaves this one's first element as it was read.
  CutLinks(from, element);
  AppendLinks(this, mine, element);
  element->node.parent = this;
  return true;
}

ChildElement* Node::ElementAt(std::uint32_t position) noexcept {
  if (position >= count) return nullptr;
  // The ends are known without a cursor, and leave it where it was.
  if (position == 0) return first;
  if (position == count - 1) return first->prev;
  return ElementInside(this, position);
}

std::uint32_t Node::IndexOf(const ChildElement* element) noexcept {
  assert(count > 0 && element->node.parent == this && "a child of this node");
  if (element == first) return 0;
  if (element == first->prev) return count - 1;
  Cursor* known = CursorOf(this);
  if (known && element == known->at) return known->position;
  std::uint32_t position = 0;
  if (!WalkOut(this, known, element, positions::kNearWalk, &position) &&
      (positions::Indexed(first) || !WalkOut(this, known, element, positions::kFarWalk, &position))) {
    if (HasIndex(this))
      position = positions::IndexedPosition(element, count);
    else
      WalkOut(this, known, element, count, &position);  // meets an end at the latest
  }
  Remember(this, known, const_cast<ChildElement*>(element), position);
  return position;
}

// ---- Reading without remembering, remembering, reordering ----

// An index the list has is used; none is made, as that takes memory.
ChildElement* Node::PeekElementAt(std::uint32_t position) const noexcept {
  if (position >= count) return nullptr;
  return Locate(this, CursorOf(this), position, false);
}

void Node::NoteIndex(ChildElement* element, std::uint32_t position) noexcept {
  assert(position < count && "a position among this node's children");
  if (position == 0 || position == count - 1) return;
  Remember(this, CursorOf(this), element, position);
}

void Node::RelinkChildren(ChildElement* head) noexcept {
  assert(!positions::Indexed(first) && "children without an index");
  Cursor* known = CursorOf(this);
  ChildElement* mark = known ? known->at : nullptr;
  first = head;
  // Invariant: `prev` is right for every element before `element`, `before` is the
  // element before it and `at` its position.
  ChildElement* before = nullptr;
  std::uint32_t at = 0;
  for (ChildElement* element = head; element; before = element, element = element->next, ++at) {
    element->prev = before;
    if (element == mark) known->position = at;
  }
  assert(at == count && "the chain holds every child");
  if (first) first->prev = before;  // the first element's `prev` is the last
}

bool Node::DropIndex() noexcept {
  if (!positions::Indexed(first)) return false;
  positions::Drop(first);
  return true;
}

void Node::MakeIndex() noexcept {
  if (count >= positions::kLongList && !positions::Indexed(first)) positions::Make(first, count);
}

// ---- Nodes ----

Node* NewDetached() noexcept {
  ChildElement* element = slots::Make();
  if (!element) return nullptr;
  element->node.SetReal(std::uint64_t{0});
  return &element->node;
}

void ReleaseDetached(Node* node) noexcept {
  assert(!node->parent && "a detached node has no parent");
  if (node->first) ReleaseDescendants(node);
  ReleaseElement(ElementOf(node));
  GiveBackMemory();
}

Node* Node::CreateChild() noexcept { return CreateChild(std::uint64_t{0}); }

Node* Node::CreateChild(std::uint64_t bits) noexcept {
  ChildElement* element = slots::Make();
  if (!element) return nullptr;
  element->node.SetReal(bits);
  element->node.parent = this;
  LinkLast(element);
  return &element->node;
}

// The text's block comes first: a slot made and then given back would move the slots'
// queue on for nothing.
Node* Node::CreateTextChild(const char* bytes, std::size_t length) noexcept {
  char* chars = texts::Make(length + 1);
  if (!chars) return nullptr;
  ChildElement* element = slots::Make();
  if (!element) {
    FreeText(chars);
    return nullptr;
  }
  if (length) std::memcpy(chars, bytes, length);
  chars[length] = '\0';
  Node& node = element->node;
  node.payload.chars = chars;
  node.kind = ValueKind::String;
  node.parent = this;
  LinkLast(element);
  return &node;
}

void Node::ReleaseChildren() noexcept {
  if (first) ReleaseDescendants(this);
  GiveBackCursor(this);
  GiveBackMemory();
}

// The children are spliced on whole: a walk sets their parent, and neither list's index
// or cursor is told of each element. When either list had an index, the receiver's is
// made again over all its children; this node's cursor, whose element left, is emptied.
void Node::MoveChildrenTo(Node* receiver) noexcept {
  if (!first) return;
  assert(std::uint64_t{receiver->count} + count <= 0xFFFFFFFFu && "a count fits 32 bits");
  const bool mine = DropIndex();  // both indexes go, whichever there was
  const bool theirs = receiver->DropIndex();
  const bool indexed = mine || theirs;
  if (Cursor* known = CursorOf(this)) known->at = nullptr;
  for (ChildElement* element = first; element; element = element->next) element->node.parent = receiver;
  ChildElement* last = first->prev;
  if (ChildElement* receiverFirst = receiver->first) {
    ChildElement* receiverLast = receiverFirst->prev;
    receiverLast->next = first;
    first->prev = receiverLast;
    receiverFirst->prev = last;
  } else {
    receiver->first = first;  // its `prev` is the last already
  }
  receiver->count += count;
  first = nullptr;
  count = 0;
  if (indexed) receiver->MakeIndex();
}

// ---- The whole store ----

SlabsHeld SlabsHeldNow() noexcept { return slots::HeldNow(); }

void GiveBackSlabsTo(const SlabsHeld& before) noexcept { slots::GiveBackDownTo(before); }

void ReleaseStore() noexcept {
  slots::ReleaseSlabs();
  positions::ReleaseAll();
  RootNode = Node();
  memory::Release(cursors.all);
  cursors = Cursors();
}

#ifndef NDEBUG

namespace {

// The children of `holder`, walked from its first: links both ways, the count, the
// parents, every element live; their index, when they have one, and no element marked
// as a run's first when they have none. Adds the elements walked to `*walked`, and the
// runs of the index to `*runs`.
VORNIK_CHECK const char* CheckChildren(const Node& holder, std::uint64_t* walked, std::size_t* runs) {
  const ChildElement* prev = nullptr;
  std::uint32_t n = 0;
  bool marked = false;
  for (const ChildElement* e = holder.first; e; prev = e, e = e->next) {
    if (n++ == holder.count) return "a list longer than its count";
    if (!e->Live()) return "a free slot linked in a list";
    if (e->node.parent != &holder) return "a child whose parent is not its list's node";
    if (prev && e->prev != prev) return "a list whose prev links do not mirror its next links";
    marked = marked || e->StartsRun();
  }
  if (n != holder.count) return "a list shorter than its count";
  if (holder.first && holder.first->prev != prev) return "a list's first prev is not its last";
  *walked += n;
  if (positions::Indexed(holder.first)) {
    if (holder.count < positions::kShortList) return "positions: an index kept by a short list";
    return positions::Check(holder.first, holder.count, runs);
  }
  if (marked) return "positions: a mark in a list without an index";
  return nullptr;
}

VORNIK_CHECK const char* CheckCursors() {
  if (cursors.used > cursors.capacity || cursors.capacity > kMaxCursors)
    return "cursors: more used than made";
  if (cursors.taken >= (cursors.used ? cursors.used : 1))
    return "cursors: the next to take over is not in use";
  std::uint32_t givenBack = 0;
  for (std::uint32_t i = 0; i < cursors.used; ++i) {
    const Cursor& cursor = cursors.all[i];
    if (!cursor.holder) {
      ++givenBack;
      continue;
    }
    const Node& holder = *cursor.holder;
    if (CursorNumber(&holder) != i + 1) return "cursors: a cursor serving a node that names another";
    if (!cursor.at) continue;
    if (cursor.position >= holder.count) return "cursors: a position past the end";
    const ChildElement* e = holder.first;
    for (std::uint32_t p = 0; p < cursor.position; ++p) e = e->next;
    if (e != cursor.at) return "cursors: an element not at the position remembered";
  }
  std::uint32_t chained = 0;
  for (std::uint32_t number = cursors.given; number; number = cursors.all[number - 1].position) {
    if (number > cursors.used || ++chained > givenBack)
      return "cursors: a broken chain of cursors given back";
    if (cursors.all[number - 1].holder) return "cursors: a cursor given back still serves a node";
  }
  if (chained != givenBack) return "cursors: a cursor given back missing from the chain";
  if (cursors.held != cursors.used - givenBack) return "cursors: the count of those held is wrong";
  return nullptr;
}

}  // namespace

VORNIK_CHECK const char* CheckInvariants() noexcept {
  if (const char* broken = slots::CheckSlots()) return broken;
  if (RootNode.parent || RootNode.kind != ValueKind::None) return "the root has a parent or a value";
  if (!RootNode.first != (RootNode.count == 0)) return "the root's first child and count disagree";
  if (CursorNumber(&RootNode) > cursors.used || (CursorNumber(&RootNode) != 0 && !CursorOf(&RootNode)))
    return "cursors: the root names a cursor not its own";
  // Every live node is linked under its parent, whose children are walked once, from
  // their first; together the walks meet every live node once.
  std::uint64_t live = 0;
  std::uint64_t walked = 0;
  std::size_t runs = 0;
  for (const ChildElement* e = slots::NextHandedOut(nullptr); e; e = slots::NextHandedOut(e)) {
    if (!e->Live()) {
      if (e->StartsRun()) return "positions: a free slot marked as a run's first";
      continue;
    }
    ++live;
    const Node& node = e->node;
    if (node.kind != ValueKind::Real && node.kind != ValueKind::String) return "a live node without a value";
    if (node.kind == ValueKind::String) {
      if (!node.payload.chars) return "a text without bytes";
      if (const char* broken = texts::CheckText(node.payload.chars)) return broken;
      if (!std::memchr(node.payload.chars, 0, texts::Capacity(node.payload.chars)))
        return "texts: a text with no NUL within its capacity";
    }
    if (!node.parent) return "a live node in no list";
    if (!node.first != (node.count == 0)) return "a node's first child and count disagree";
    if (CursorNumber(&node) > cursors.used || (CursorNumber(&node) != 0 && !CursorOf(&node)))
      return "cursors: a node names a cursor not its own";
    if (node.parent->first == e)
      if (const char* broken = CheckChildren(*node.parent, &walked, &runs)) return broken;
  }
  if (walked != live) return "a live node missing from its parent's list";
  if (runs != positions::Runs()) return "positions: runs of no list's index";
  if (const char* broken = texts::Check()) return broken;
  return CheckCursors();
}

#endif

}  // namespace vornik

#undef VORNIK_COUNT_STEPS

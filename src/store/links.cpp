// The child lists: linking, unlinking and moving elements, and finding the element at a
// position and the position of an element.
//
// Unlinked elements have null links. Every link and unlink keeps the list's cursor
// (cursors.h) and its index (positions.h), when it has them, right. The common case,
// a list with neither, changes links alone, on short paths of their own; the general
// ones are kept out of line.
#include <cassert>
#include <cstddef>

#include "cursors.h"
#include "positions.h"
#include "release.h"
#include "slots.h"
#include "store.h"

namespace vornik {

#ifndef NDEBUG
namespace {
std::uint64_t walkSteps = 0;
}
std::uint64_t WalkSteps() noexcept { return walkSteps + positions::Steps(); }
#define VORNIK_COUNT_STEPS(n) (walkSteps += (n))
#else
#define VORNIK_COUNT_STEPS(n) ((void)0)
#endif

// ---- Finding positions ----

namespace {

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
ChildElement* FindFromCursor(const Node* holder, const Cursor* known, std::uint32_t position, bool mayIndex) {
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

// ---- The links alone ----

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
bool Plain(const Node* holder) { return cursors::NumberOf(holder) == 0 && !positions::Indexed(holder->first); }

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
  Cursor* known = cursors::Of(this);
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
  Cursor* known = cursors::Of(this);
  ChildElement* at = position == 0 ? first : FindFromCursor(this, known, position, true);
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

// ---- The general paths beside the short ones ----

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
  Cursor* known = cursors::Of(holder);
  ChildElement* element = FindFromCursor(holder, known, position, true);
  cursors::Remember(holder, known, element, position);
  VORNIK_FETCH_AHEAD(reinterpret_cast<std::uintptr_t>(element) + sizeof(ChildElement) +
                     offsetof(ChildElement, next));
  return element;
}

}  // namespace

void Node::RemoveAndRelease(ChildElement* element) noexcept {
  Node& node = element->node;
  if (node.first || node.kind == ValueKind::String || !Plain(this) || cursors::NumberOf(&node) != 0) {
    RemoveAndReleaseAny(this, element);
    return;
  }
  CutLinks(this, element);
  // ReleaseElement's steps for a leaf holding a real with no cursor: calling it would read
  // the cursor bytes again, after the cut's stores.
  node.kind = ValueKind::None;
  slots::Release(element);
  GiveBackMemory();
}

bool Node::TransferIn(ChildElement* element) noexcept {
  assert(element && element->node.parent && "only a linked element moves");
  Node* from = element->node.parent;
  if (from == this) return false;
  // The short way when neither list has an index, nor the old one a cursor: a list has
  // an index exactly when its first element starts a run, so both lists' bits are
  // tested at once. The old list has a first element (`element` is in it); an empty new
  // one has none, and no bit.
  ChildElement* mine = first;
  const ChildElement::Tag tags = from->first->tag | (mine ? mine->tag : 0);
  assert(((tags & ChildElement::kStartsRunBit) != 0) == (positions::Indexed(from->first) || positions::Indexed(mine)) &&
         "a list's index is told by its first element's bit");
  if (VORNIK_RARELY(cursors::NumberOf(from) != 0 || (tags & ChildElement::kStartsRunBit))) {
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
  Cursor* known = cursors::Of(this);
  if (known && element == known->at) return known->position;
  std::uint32_t position = 0;
  if (!WalkOut(this, known, element, positions::kNearWalk, &position) &&
      (positions::Indexed(first) || !WalkOut(this, known, element, positions::kFarWalk, &position))) {
    if (HasIndex(this))
      position = positions::IndexedPosition(element, count);
    else
      WalkOut(this, known, element, count, &position);  // meets an end at the latest
  }
  cursors::Remember(this, known, const_cast<ChildElement*>(element), position);
  return position;
}

// ---- Reading without remembering, remembering, reordering ----

// An index the list has is used; none is made, as that takes memory.
ChildElement* Node::PeekElementAt(std::uint32_t position) const noexcept {
  if (position >= count) return nullptr;
  return FindFromCursor(this, cursors::Of(this), position, false);
}

void Node::NoteIndex(ChildElement* element, std::uint32_t position) noexcept {
  assert(position < count && "a position among this node's children");
  if (position == 0 || position == count - 1) return;
  cursors::Remember(this, cursors::Of(this), element, position);
}

void Node::RelinkChildren(ChildElement* head) noexcept {
  assert(!positions::Indexed(first) && "children without an index");
  Cursor* known = cursors::Of(this);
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

// The children are spliced on whole: a walk sets their parent, and neither list's index
// or cursor is told of each element. When either list had an index, the receiver's is
// made again over all its children; this node's cursor, whose element left, is emptied.
void Node::MoveChildrenTo(Node* receiver) noexcept {
  if (!first) return;
  assert(std::uint64_t{receiver->count} + count <= 0xFFFFFFFFu && "a count fits 32 bits");
  const bool mine = DropIndex();  // both indexes go, whichever there was
  const bool theirs = receiver->DropIndex();
  const bool indexed = mine || theirs;
  if (Cursor* known = cursors::Of(this)) known->at = nullptr;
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

}  // namespace vornik

#undef VORNIK_COUNT_STEPS

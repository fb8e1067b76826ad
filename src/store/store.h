// The node store: the records of the one tree and the primitive operations on them.
//
// Ownership runs top down: a node owns the elements of its children, an element
// contains its node, a node owns its value, a String value owns its text. `parent`,
// `prev` and `next` are plain links that own nothing. Elements live in slots of slabs
// the store owns (slots.h); texts are heap blocks or blocks cut from chunks (texts.h);
// the root is a static record of the store's. No operation throws: one that needs
// memory it cannot get answers so and leaves every record as it was. The store knows
// nothing of handles or of the host.
#ifndef VORNIK_STORE_H
#define VORNIK_STORE_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "../common/hints.h"
#include "../common/kinds.h"
#include "names.h"

namespace vornik {

struct ChildElement;

// Where a node keeps its value; `kind` says which member is in use. Owns a text's block
// (kind String) and nothing else. A real is kept as its bytes, copied in and out whole,
// so that it asks no more than a pointer's alignment of the record and every bit of it
// is kept. A text is one block (texts.h): a header word, then its NUL-terminated bytes;
// `chars` points at the bytes and keeps its address until the value is next set or
// released (a set may keep it too: a text that fits is written over the old one in
// place).
union Payload {
  unsigned char realBytes[sizeof(double)] = {};  // kind Real
  char* chars;                                   // kind String; owned
  // A free slot holds no value: in its place, the number of elements made when it was
  // released (slots.cpp).
  std::uint32_t releasedAt;
};

// One node of the tree: owns the elements of its children and its value (a text's
// block); `parent` is a plain link. Zero-filled storage is the empty node, so the root
// needs no construction.
//
// Its children are the elements it owns, in order. Invariants after every operation:
// `first` is null and `count` is 0 exactly when there are none; following `next` from
// `first` visits `count` elements and ends at the last, whose `next` is null; `prev`
// mirrors `next`, and the first element's `prev` is the last element, so both ends are
// reached without a field of their own for the last; the node of every linked element
// has this node as its `parent`.
//
// Positions found by ElementAt and IndexOf are remembered in a cursor (cursors.h) that
// `cursor` names, so that walking by increasing or decreasing position costs one step
// a call. A long list read far from every element it knows is given an index
// (positions.h), which finds any position, and the position of any element, in steps
// logarithmic in its length, and keeps the cursor right through every change.
//
// The fields lie on their natural alignment, the small ones side by side between the
// pointers: 24 bytes on a 32-bit build, 32 on a 64-bit one (checked below).
struct Node {
  Node* parent = nullptr;  // plain link; null for the root and for a detached node
  ChildElement* first = nullptr;
  std::uint32_t count = 0;
  // 1 + the number of the cursor this node's children were given, little-endian in
  // three bytes; 0: none.
  std::uint8_t cursor[3] = {0, 0, 0};
  ValueKind kind = ValueKind::None;
  Payload payload;

  // ---- The value ----

  // A real is given and read as its bits, never as a floating-point value, which a
  // 32-bit build might move through the x87 unit: a signalling NaN loaded there raises
  // the invalid-operation exception, and a subnormal sets the denormal flag, in the
  // host's own x87 state. The double overloads are deleted so that no real slips in as
  // one, nor a number as its bits by an implicit conversion.
  void ClearValue() noexcept;                  // releases the text; kind None
  void SetKind(ValueKind kind) noexcept;       // a kind with no payload; never allocates
  void SetReal(std::uint64_t bits) noexcept;   // never allocates
  void SetReal(double) = delete;
  bool SetString(const char* text) noexcept;   // null text: ""; false, unchanged, when out of memory
  // A text of `length` bytes for the caller to fill, its NUL already written; null, the
  // value unchanged, when out of memory.
  char* MakeText(std::size_t length) noexcept;
  // A copy of another node's value; false, unchanged, when out of memory.
  bool CopyValueFrom(const Node& other) noexcept;
  std::uint64_t Real() const noexcept;  // the real's bits; 0 unless the value is a real
  const char* Chars() const noexcept;  // null unless the value is a text
  // The bytes the text's block holds, its NUL and any room after it included, all of
  // them readable; 0 unless the value is a text.
  std::size_t TextCapacity() const noexcept;
  // The end of the text's block (texts.h says what lies up to it), at or past Chars() +
  // TextCapacity(). Null unless the value is a text.
  const char* TextBlockEnd() const noexcept;

  // ---- The children, element by element ----

  // Appends an unlinked element at the end. Relinks only.
  void LinkLast(ChildElement* element) noexcept;
  // Links an unlinked element in at a position from 0 to `count`. Relinks only.
  void LinkAt(ChildElement* element, std::uint32_t position) noexcept;
  // Takes a linked element out, nulling its links. Relinks only.
  void Unlink(ChildElement* element) noexcept;
  // Unlinks a linked element and releases it with its whole subtree and values.
  void RemoveAndRelease(ChildElement* element) noexcept;
  // Moves an element of another node, with its subtree, to the end of this one's and
  // makes this node its node's `parent`; false, nothing changed, for an element already
  // here. Relinks only.
  bool TransferIn(ChildElement* element) noexcept;
  // The element at a zero-based position, or null past the end.
  ChildElement* ElementAt(std::uint32_t position) noexcept;
  // The position of a linked element among this node's children.
  std::uint32_t IndexOf(const ChildElement* element) noexcept;
  ChildElement* LastElement() const noexcept;  // null when there are no children
  // The element before a linked one, or null for the first.
  ChildElement* ElementBefore(const ChildElement* element) const noexcept;

  // ---- Reading without remembering, remembering a found element, reordering ----

  // The element at a zero-based position, or null past the end, found from the nearest
  // known element as ElementAt finds it; unlike ElementAt it remembers nothing, so it
  // changes no record and takes no memory.
  ChildElement* PeekElementAt(std::uint32_t position) const noexcept;
  // Remembers that a linked element stands at `position`, as ElementAt does for the
  // element it returns: the next read of a position near it costs a step a position.
  // The ends need no cursor and are not remembered.
  void NoteIndex(ChildElement* element, std::uint32_t position) noexcept;
  // Orders the children stably: `keyOf(element)` is called once for each element, in
  // the list's order and before it moves, and the pointer it returns (any element, or
  // null) is that element's key; then an element goes before another when
  // `before(itsKey, otherKey)`, and elements neither of whose keys goes before the other
  // keep their order. O(n log n) calls of `before`; relinks only, with no memory and no
  // recursion: a bottom-up merge of runs of 1, 2, 4, ... elements that links through
  // `next` and parks each key in its element's `prev` meanwhile (RelinkChildren sets
  // every `prev` again). Every element keeps its address; the cursor keeps its element,
  // at that element's new position; an index is made again over the new order.
  template <typename KeyOf, typename Precedes>
  void SortChildrenStable(KeyOf keyOf, Precedes before) noexcept;
  // Makes the children the chain that runs along `next` from `head` to a null `next`:
  // this node's own elements, each once, in a new order. Sets `first` and every `prev`,
  // and moves the cursor's position to where its element now stands. The children have
  // no index (DropIndex).
  void RelinkChildren(ChildElement* head) noexcept;
  // Drops the index of the children, if they have one (true then): before they
  // are reordered, which it would not follow.
  bool DropIndex() noexcept;
  // Gives long children an index, when they have none and memory allows: after a
  // reordering, for children that had one.
  void MakeIndex() noexcept;

  // ---- Walking node by node ----

  Node* FirstChild() const noexcept;       // null when there are no children
  Node* NextSibling() const noexcept;      // null for the last child and a node in no list
  Node* PreviousSibling() const noexcept;  // null for the first child and a node in no list

  // ---- The whole node ----

  // Appends a new last child holding the real 0; null, nothing changed, when out of memory.
  Node* CreateChild() noexcept;
  // Appends a new last child made with its value: the real with the bits `bits`, a kind
  // with no payload, or a text of the `length` bytes at `bytes` (a NUL added). Null,
  // nothing changed, when out of memory.
  Node* CreateChild(std::uint64_t bits) noexcept;
  Node* CreateChild(double) = delete;
  Node* CreateChild(ValueKind kind) noexcept;
  Node* CreateTextChild(const char* bytes, std::size_t length) noexcept;
  // Empties the node: releases every descendant, depth first, each node before its own
  // descendants (the order a text's reader makes them in), and drops its cursor;
  // the node keeps its value and parent.
  void ReleaseChildren() noexcept;
  // Moves every child, in order and with its subtree, to the end of `receiver`'s
  // children; `receiver` is not this node nor below it.
  void MoveChildrenTo(Node* receiver) noexcept;
};

// The element that carries one child node: a slot of a slab. `node` is the first
// member, so an element and its node share one address. Owns its node; the links own
// nothing. `tag` belongs to the slot, not to the node: it outlives the element's nodes
// (slots.h).
struct ChildElement {
  Node node;
  ChildElement* prev = nullptr;
  union {
    ChildElement* next = nullptr;
    ChildElement* nextReleased;  // a free slot's link in the release queue (slots.cpp)
  };
  // The slot's name and state in one word, so that a name is checked with one compare.
  // A 64-bit build's tag holds the whole name (a number below 2^52, names.h); a 32-bit
  // build's, in the one word its element has for it, the name's low kTagNameBits bits
  // (the slot's place and generation), its slab's number being in the slab's header. A
  // live element's tag is its node's name; a free slot's is the name its next element
  // will have, with kFreeSlot added (slab_pool.h). The top bit is the bit of a run's first element, kept
  // apart from the name.
  using Tag = std::conditional_t<sizeof(void*) == 4, std::uint32_t, std::uint64_t>;
  Tag tag = 0;

  static constexpr unsigned kTagNameBits = sizeof(Tag) == 4 ? names::kSlabShift : names::kNameBits + 1;
  // Added to a name's bits in the tag of a free slot: no name's bits have it, so a free
  // slot's tag equals no name.
  static constexpr Tag kFreeSlot = Tag{1} << kTagNameBits;
  static constexpr Tag kStartsRunBit = Tag{1} << (8 * sizeof(Tag) - 1);

  bool Live() const noexcept { return (tag & kFreeSlot) == 0; }
  // Set on the first element of each run of a long list's index, and on no other
  // element, linked or free (positions.h).
  bool StartsRun() const noexcept { return (tag & kStartsRunBit) != 0; }
  void SetStartsRun(bool starts) noexcept { tag = (tag & ~kStartsRunBit) | (starts ? kStartsRunBit : 0); }
};

// The layout the code and the memory figures rely on. The node shares its element's
// address; each pointer lies on its natural alignment with no packing, and the small
// fields fill the word between the leading pointers and the payload; the slot's tag
// fills the last word: an element is 36 bytes on a 32-bit build (whose alignment is 4:
// the real is bytes) and 56 on a 64-bit one.
static_assert(offsetof(ChildElement, node) == 0, "an element and its node share one address");
static_assert(offsetof(Node, parent) == 0, "the parent link leads");
static_assert(offsetof(Node, first) == sizeof(void*), "then the first child's element");
static_assert(offsetof(Node, count) == 2 * sizeof(void*), "the small fields follow the two pointers");
static_assert(offsetof(Node, cursor) == offsetof(Node, count) + 4, "the cursor bytes beside the count");
static_assert(offsetof(Node, kind) == offsetof(Node, cursor) + 3, "the kind beside the cursor bytes");
static_assert(offsetof(Node, payload) == offsetof(Node, kind) + 1, "the payload on the next word");
static_assert(offsetof(Node, payload) % alignof(char*) == 0, "a text's pointer on its alignment");
static_assert(sizeof(Payload) == sizeof(double), "a payload is one real wide");
static_assert(sizeof(Node) == offsetof(Node, payload) + sizeof(Payload), "no padding in a node");
static_assert(offsetof(ChildElement, prev) == sizeof(Node), "the links follow the node");
static_assert(offsetof(ChildElement, next) == sizeof(Node) + sizeof(void*), "next after prev");
static_assert(offsetof(ChildElement, tag) == sizeof(Node) + 2 * sizeof(void*), "the tag after the links");
static_assert(sizeof(ChildElement) == offsetof(ChildElement, tag) + sizeof(ChildElement::Tag), "the tag closes it");
static_assert(alignof(ChildElement) == alignof(void*), "an element asks a pointer's alignment");
static_assert(sizeof(void*) != 4 || sizeof(ChildElement) == 36, "a 32-bit element is 36 bytes");
static_assert(sizeof(void*) != 8 || sizeof(ChildElement) == 56, "a 64-bit element is 56 bytes");

inline ChildElement* ElementOf(Node* node) { return reinterpret_cast<ChildElement*>(node); }
inline const ChildElement* ElementOf(const Node* node) {
  return reinterpret_cast<const ChildElement*>(node);
}

inline ChildElement* Node::LastElement() const noexcept { return first ? first->prev : nullptr; }
inline ChildElement* Node::ElementBefore(const ChildElement* element) const noexcept {
  return element == first ? nullptr : element->prev;
}
inline Node* Node::FirstChild() const noexcept { return first ? &first->node : nullptr; }
// Only a node with a parent lies in an element; a detached one's links are null.
inline Node* Node::NextSibling() const noexcept {
  ChildElement* next = parent ? ElementOf(this)->next : nullptr;
  return next ? &next->node : nullptr;
}
inline Node* Node::PreviousSibling() const noexcept {
  ChildElement* before = parent ? parent->ElementBefore(ElementOf(this)) : nullptr;
  return before ? &before->node : nullptr;
}

// Merges two runs, each a chain along `next` ending in null and in order, into one;
// a tie goes to `left`, whose elements came first. Returns the merged run's head.
template <typename Precedes>
ChildElement* MergeRuns(ChildElement* left, ChildElement* right, Precedes& before) noexcept {
  ChildElement* head = nullptr;
  ChildElement** tail = &head;
  while (left && right) {
    if (before(right->prev, left->prev)) {
      *tail = right;
      tail = &right->next;
      right = right->next;
    } else {
      *tail = left;
      tail = &left->next;
      left = left->next;
    }
  }
  *tail = left ? left : right;
  return head;
}

template <typename KeyOf, typename Precedes>
void Node::SortChildrenStable(KeyOf keyOf, Precedes before) noexcept {
  if (count < 2) return;
  const bool indexed = DropIndex();
  // A binary counter of runs: `runs[i]` is null or a run of 2^i elements, and a run at
  // a higher place holds elements that came earlier. Each element joins as a run of
  // one and carries into the places above, as a binary count does, so two runs are
  // merged as soon as both are whole: the elements of a run are merged again while
  // they are still in the processor's caches, where merging the whole list once per
  // run length would walk all of it from memory each time. 33 places hold 2^32 - 1
  // elements; they are the sort's only memory, on the stack.
  ChildElement* runs[33] = {};
  for (ChildElement* element = first; element;) {
    ChildElement* carry = element;
    element = element->next;
    carry->next = nullptr;
    carry->prev = keyOf(carry);
    unsigned place = 0;
    for (; runs[place]; ++place) {
      carry = MergeRuns(runs[place], carry, before);
      runs[place] = nullptr;
    }
    runs[place] = carry;
  }
  ChildElement* sorted = nullptr;
  for (ChildElement* run : runs)
    if (run) sorted = sorted ? MergeRuns(run, sorted, before) : run;
  RelinkChildren(sorted);
  if (indexed) MakeIndex();
}

// The tree's root: all zero before any code runs, never in a slot, its value None for
// the library's whole life; only its children change.
extern Node RootNode;

// A node's name (names.h): a whole number from 2^51 to 2^52 - 1, the same for the
// node's whole life (moves included), which names nothing once the node is released
// (slots.h says how long). Only for a node in a slot, which the root never is.
std::uint64_t NameOf(const Node* node) noexcept;
// A node's name as it leaves the store, doubled (the form a handle is checked in):
// remembered as the name given out last, which LiveNodeHandedBack tries first.
names::DoubledName GiveName(const Node* node) noexcept;
// The live node `name` names, or null: for a name never handed out, a released node's
// name, or any other number. Reads only memory the store owns, whatever the number and
// whatever came before.
Node* LiveNodeNamed(std::uint64_t name) noexcept;
// The same for a doubled name: null for an odd number as for any other that is no live
// node's name doubled.
Node* LiveNodeNamed(names::DoubledName twice) noexcept;
// The same, for a number most often the name given out last (the node a call acts on,
// handed back by the host straight after it got it): that name is tried first, and
// found without arithmetic.
Node* LiveNodeHandedBack(names::DoubledName twice) noexcept;

// A new node holding the real 0, in no list and with no parent: the caller links its
// element and sets its parent, or releases it. Null when out of memory.
Node* NewDetached() noexcept;
// Releases a detached node (no parent, in no list) with its whole subtree.
void ReleaseDetached(Node* node) noexcept;

// What the store holds of slabs now: taken before a load or a copy, and given to
// GiveBackSlabsTo when it is refused, once its nodes are released. The slabs it made go
// back to the system, and the slab table to its size before, so that a refused load or
// copy leaves the store holding no more than before it.
struct SlabsHeld {
  std::uint32_t held;      // slabs with memory
  std::uint32_t numbers;   // slab numbers in use
  std::uint32_t capacity;  // room in the slab table
};
SlabsHeld SlabsHeldNow() noexcept;
void GiveBackSlabsTo(const SlabsHeld& before) noexcept;

// Releases every node, slab, text and cursor at once and empties the root: the store
// is then as it was at load.
void ReleaseStore() noexcept;

#ifndef NDEBUG
// Debug and test builds only. Checks every invariant the store keeps, reading only its
// own records: the slab table and the lookup of names (slots.h), every slot's state
// and generation, the release queue's order and stamps, every child list's links,
// count and parents, every live node's value, every cursor's list and position, and
// every long list's index (positions.h).
// Null when all hold; else what is broken. Every node must be linked (none detached).
const char* CheckInvariants() noexcept;
// Steps ElementAt, IndexOf and the other reads of positions took from one element to
// the next, and from page to page of a list's index, since the program started: what a
// walk costs, for the tests.
std::uint64_t WalkSteps() noexcept;
#endif

}  // namespace vornik

#endif

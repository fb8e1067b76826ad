// The node store: the records of the one tree and the primitive operations on them.
//
// Ownership runs top down: a ChildList owns its elements, an element contains its node,
// a node owns its value and its children, a String value owns its text. `parent`,
// `prev` and `next` are plain links that own nothing. Elements live in slots of slabs
// the store owns (slots.h); texts are heap blocks. No operation throws: one that needs
// memory it cannot get answers so and leaves every record as it was.
// The store knows nothing of handles or of the host.
#ifndef VORNIK_STORE_H
#define VORNIK_STORE_H

#include <cstddef>
#include <cstdint>

// A step off the common paths. The exports are compiled flat, every call inlined; a
// rarely taken step kept out of line leaves the common path short and its registers free.
#if defined(__GNUC__)
#define VORNIK_COLD __attribute__((noinline, cold))
#else
#define VORNIK_COLD
#endif

namespace vornik {

enum class ValueKind : std::uint8_t { None = 0, Real = 1, String = 2 };

// The records are packed so that a 32-bit build's element is 36 bytes and a 64-bit
// build's 56, every pointer of an element on its natural alignment. A child list and a value are packed tight, side by side in the node, and
// everything else to 4 bytes: every link of a 64-bit element stays on an 8-byte offset;
// only the value's payload does not.
#pragma pack(push, 1)

// A node's value: a real held in place, or a text it owns. A text is one heap block:
// its capacity (a size_t: the bytes after it, NUL included), then its NUL-terminated
// bytes; `chars` points at the bytes. Only the root, and free slots (slots.h), hold
// None. `chars` keeps its address until the value is next set or released; a set may
// keep it too, as a text that fits is written over the old one in place.
struct NodeValue {
  union Payload {
    double real = 0.0;
    char* chars;
  } payload;
  ValueKind kind = ValueKind::None;

  void Clear() noexcept;                       // releases the text; kind None
  void SetReal(double x) noexcept;             // never allocates
  bool SetString(const char* text) noexcept;   // null text: ""; false, unchanged, when out of memory
  // A text of `length` bytes for the caller to fill, its NUL already written; null, the
  // value unchanged, when out of memory.
  char* MakeText(std::size_t length) noexcept;
  // A copy of another value; false, unchanged, when out of memory.
  bool CopyFrom(const NodeValue& other) noexcept;

  double Real() const noexcept { return kind == ValueKind::Real ? payload.real : 0.0; }
  const char* Chars() const noexcept {
    return kind == ValueKind::String ? payload.chars : nullptr;
  }
};

struct ChildElement;

// The ordered children of one node. Owns its elements. Invariants after every
// operation: `first` is null and `count` is 0 exactly when the list is empty; following
// `next` from `first` visits `count` elements and ends at the last, whose `next` is
// null; `prev` mirrors `next`, and the first element's `prev` is the last element, so
// the list reaches both ends without a field of its own for the last; the node of every
// linked element has this list's holder as its `parent`, so an element's list is always
// `node.parent->children`.
struct ChildList {
  ChildElement* first = nullptr;
  std::uint32_t count = 0;
  // 1 + the number of the cursor this list was given (store.cpp), little-endian in three
  // bytes; 0: none.
  std::uint8_t cursor[3] = {0, 0, 0};

  // Appends an unlinked element at the end. Relinks only.
  void LinkLast(ChildElement* element) noexcept;
  // Links an unlinked element in at a position from 0 to `count`. Relinks only.
  void LinkAt(ChildElement* element, std::uint32_t position) noexcept;
  // Takes a linked element out, nulling its links. Relinks only.
  void Unlink(ChildElement* element) noexcept;
  // Unlinks a linked element and releases it with its whole subtree and values.
  void Remove(ChildElement* element) noexcept;
  // Moves an element of another list, with its subtree, to the end of this one; false,
  // nothing changed, for an element already here. Relinks only; the caller sets the
  // node's `parent`.
  bool TransferIn(ChildElement* element) noexcept;

  // The element at a zero-based position, or null past the end. Remembers where it
  // stopped, so that walking by increasing or decreasing position costs one step a call.
  ChildElement* At(std::uint32_t position) noexcept;
  // The position of a linked element of this list; remembered as At remembers.
  std::uint32_t PositionOf(ChildElement* element) noexcept;
  // The last element, or null.
  ChildElement* Last() const noexcept;
  // The element before a linked one, or null for the first.
  ChildElement* Before(const ChildElement* element) const noexcept;
};

#pragma pack(pop)
#pragma pack(push, 4)

// One node of the tree. Owns its value and its children; `parent` is a plain link, null
// only for the root. Zero-filled storage is the empty node.
struct Node {
  Node* parent = nullptr;
  ChildList children;
  NodeValue value;

  // Appends a new last child holding the real 0; null, nothing changed, when out of memory.
  Node* CreateChild() noexcept;
  // Releases every descendant, depth first, each node after its own descendants; the
  // node keeps its value and parent.
  void ClearChildren() noexcept;
  // Moves every child, in order and with its subtree, to the end of `receiver`'s
  // children, which is not this node nor below it.
  void MoveChildrenTo(Node* receiver) noexcept;
};

#pragma pack(pop)

// The element that carries one child node: a slot of a slab. `node` is the first
// member, so an element and its node share one address. Owns its node; the links own
// nothing. `generation` belongs to the slot, not to the node: it outlives the element's
// nodes and moves on at each release (slots.h).
struct ChildElement {
  Node node;
  ChildElement* prev = nullptr;
  ChildElement* next = nullptr;
  std::uint16_t generation = 0;
  // Set on the first element of each run of an indexed list, and nowhere else
  // (positions.h).
  std::uint8_t startsRun = 0;
};

inline ChildElement* ElementOf(Node* node) { return reinterpret_cast<ChildElement*>(node); }

inline ChildElement* ChildList::Last() const noexcept { return first ? first->prev : nullptr; }
inline ChildElement* ChildList::Before(const ChildElement* element) const noexcept {
  return element == first ? nullptr : element->prev;
}

// A node's name: a whole number from 1 to 2^53 - 1, the same for the node's whole life
// (moves included), which names nothing once the node is released (slots.h says how
// long). Not for the root, which lives in no slot.
std::uint64_t NameOf(const Node* node) noexcept;
// The live node `name` names, or null. Reads only memory the store owns, whatever the
// number.
Node* LiveNodeNamed(std::uint64_t name) noexcept;

// A new node holding the real 0, in no list and with no parent: the caller links its
// element and sets its parent, or releases it. Null when out of memory.
Node* NewDetached() noexcept;
// Releases a detached node (no parent, in no list) with its whole subtree.
void ReleaseDetached(Node* node) noexcept;

// Releases every node below `root` and every slab and text at once: the library's
// teardown. The store is then as it was at load.
void ReleaseAll(Node& root) noexcept;

#ifndef NDEBUG
// Debug and test builds only: the steps the store took from element to element, and
// from page to page of a list's index, finding positions since the program started.
std::uint64_t WalkSteps() noexcept;
#endif

}  // namespace vornik

#endif

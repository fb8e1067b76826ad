// The node store: the records of the one tree and the primitive operations on them.
//
// Ownership runs top down: a ChildList owns its elements, an element contains its node,
// a node owns its value and its children, a value owns its payload, a Text owns its
// bytes. `parent`, `prev`, `next` and `owner` are plain links that own nothing.
// Every operation that allocates builds what it needs before it unlinks or releases
// anything, so an allocation failure (std::bad_alloc) leaves every record as it was.
// The store knows nothing of handles or of the host.
#ifndef VORNIK_STORE_H
#define VORNIK_STORE_H

#include <cstddef>
#include <cstdint>

namespace vornik {

// An owned NUL-terminated byte string. A live Text always has storage of exactly
// length + 1 bytes; only Release (and being moved from) leaves `chars` null.
struct Text {
  char* chars;

  Text();                                  // the empty text: one NUL byte
  explicit Text(const char* source);       // copy up to the first NUL; null gives ""
  Text(const Text& other);                 // "" when `other` has no storage
  Text(Text&& other) noexcept : chars(other.chars) { other.chars = nullptr; }
  Text& operator=(const Text&) = delete;
  Text& operator=(Text&&) = delete;
  ~Text() { Release(); }

  void Release() noexcept;
};

enum class ValueKind : std::uint8_t { None = 0, Real = 1, String = 2 };

// A node's value. Owns its payload: a heap real cell for Real, a heap Text for String,
// nothing (null) for None. `payload` is null exactly when `kind` is None. A payload is
// never changed in place, so a String's `chars` keep their address until the value is
// next replaced or released.
struct NodeValue {
  void* payload = nullptr;
  ValueKind kind = ValueKind::None;

  constexpr NodeValue() noexcept = default;
  NodeValue(const NodeValue& other);
  NodeValue(NodeValue&& other) noexcept : payload(other.payload), kind(other.kind) {
    other.payload = nullptr;
    other.kind = ValueKind::None;
  }
  NodeValue& operator=(const NodeValue&) = delete;
  NodeValue& operator=(NodeValue&&) = delete;
  ~NodeValue() { Clear(); }

  static NodeValue FromReal(double x);

  void Clear() noexcept;
  void Take(NodeValue& other) noexcept;  // this value becomes `other`'s; `other` None
  void SetReal(double x);
  void SetString(Text text);
  void CopyFrom(const NodeValue& source);

  const double* AsReal() const {
    return kind == ValueKind::Real ? static_cast<const double*>(payload) : nullptr;
  }
  const Text* AsText() const {
    return kind == ValueKind::String ? static_cast<const Text*>(payload) : nullptr;
  }

 private:
  void Adopt(void* newPayload, ValueKind newKind) noexcept;
};

struct ChildElement;

// The ordered children of one node. Owns its elements.
//
// `cursor`/`cursorPos` remember the element last found by position, so that walking a
// list by increasing or decreasing index costs one step a call. The cursor is either
// null or a linked element of this list standing at `cursorPos`; every operation that
// unlinks an element keeps that true.
struct ChildList {
  ChildElement* first = nullptr;
  ChildElement* last = nullptr;
  std::uint32_t count = 0;
  std::uint32_t cursorPos = 0;  // beside `count`, so 64-bit builds pad nothing
  ChildElement* cursor = nullptr;

  constexpr ChildList() noexcept = default;
  ChildList(const ChildList&) = delete;
  ChildList& operator=(const ChildList&) = delete;
  ~ChildList() { ReleaseAll(); }

  ChildElement* AppendCopy(const struct Node& prototype);
  void Remove(ChildElement* element) noexcept;
  bool TransferIn(ChildElement* element) noexcept;
  void ReleaseAll() noexcept;

  // The element at a zero-based position, or null past the end.
  ChildElement* At(std::uint32_t position) noexcept;

 private:
  void LinkLast(ChildElement* element) noexcept;  // an unlinked element, at the end
  void Unlink(ChildElement* element) noexcept;
};

// One node of the tree. Owns its value and its children; `parent` is a plain link,
// null for the root and for a prototype. Zero-filled storage is the empty node.
struct Node {
  NodeValue value;
  Node* parent = nullptr;
  ChildList children;

  constexpr Node() noexcept = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();  // node teardown: ClearChildren, ReleaseAll of children, Clear of value

  // A prototype: no parent, no children, `value` a deep copy of the given one.
  explicit Node(const NodeValue& prototypeValue) : value(prototypeValue) {}

  void ClearChildren() noexcept;
  // Appends a child holding `initial`, which it takes over; throws std::bad_alloc
  // with nothing changed.
  Node* CreateChild(NodeValue&& initial);
};

// The heap element that carries one child node. `node` is the first member, so an
// element and its node share one address. Owns its node; the links own nothing.
struct ChildElement {
  Node node;
  ChildElement* prev = nullptr;
  ChildElement* next = nullptr;
  ChildList* owner = nullptr;
};

inline ChildElement* ElementOf(Node* node) { return reinterpret_cast<ChildElement*>(node); }

// The node whose `children` is `list`.
Node* HolderOf(ChildList* list);

}  // namespace vornik

#endif

// The tree operations: creating and walking, values, removing, moving, copying, finding
// and sorting nodes, and the release of the whole tree at unload.
#include "tree.h"

#include <cassert>
#include <cstring>

#include "../common/bits.h"
#include "../common/hints.h"
#include "../common/kinds.h"

namespace vornik {
namespace tree {

// ---- Creating and walking ----

Node* Create(Node* parent) { return parent->CreateChild(); }

std::uint32_t Childs(const Node* node) { return node->count; }

Refusal GetChild(Node* node, std::uint32_t position, Node** child) {
  if (position >= node->count) return Refusal::PastTheLastChild;
  *child = &node->ElementAt(position)->node;
  return Refusal::None;
}

Node* GetParent(const Node* node) { return node->parent; }

// ---- Values ----

void SetReal(Node* node, std::uint64_t bits) { node->SetReal(bits); }

bool SetString(Node* node, const char* text) { return node->SetString(text); }

void SetKind(Node* node, ValueKind kind) { node->SetKind(kind); }

ValueKind GetType(const Node* node) { return node->kind; }

Refusal GetReal(const Node* node, const unsigned char** bytes) {
  if (node->kind != ValueKind::Real) return Refusal::NotAReal;
  *bytes = node->payload.realBytes;
  return Refusal::None;
}

Refusal GetString(const Node* node, const char** chars) {
  if (node->kind != ValueKind::String) return Refusal::NotAText;
  *chars = node->Chars();
  return Refusal::None;
}

// ---- Removing ----

void Destroy(Node* node) {
  assert(node->parent && "only the root has no parent, and it is never destroyed");
  node->parent->RemoveAndRelease(ElementOf(node));
}

void Free(Node* node) { node->ReleaseChildren(); }

// ---- Positions and siblings ----

std::uint32_t GetIndex(Node* node) {
  assert(node->parent && "the root has no position");
  return node->parent->IndexOf(ElementOf(node));
}

Node* GetNext(const Node* node) { return node->NextSibling(); }

Node* GetPrevious(const Node* node) { return node->PreviousSibling(); }

Refusal InsertChild(Node* parent, std::uint32_t position, Node** made) {
  if (position > parent->count) return Refusal::PastTheCount;
  Node* child = NewDetached();
  if (!child) return Refusal::MemoryRanOut;
  child->parent = parent;
  parent->LinkAt(ElementOf(child), position);
  *made = child;
  return Refusal::None;
}

// ---- Moving ----

namespace {

// Whether `node`, in the tree, lies in `ancestor`'s subtree, below it; `ancestor` is not
// the root. A leaf is an ancestor of nothing, so moving one costs no climb; otherwise
// the climb costs the depth of `node`, and stops at the root, which is no candidate.
bool LiesBelow(const Node* node, const Node* ancestor) {
  if (!ancestor->first || node == &RootNode) return false;
  const Node* up = node;
  do {
    up = up->parent;
    assert(up && "a node in the tree hangs from the root");
    if (VORNIK_RARELY(up == ancestor)) return true;
  } while (up != &RootNode);
  return false;
}

// Hands the children of `child` up to its parent, in order, behind that parent's own.
VORNIK_COLD void HandChildrenUp(Node* child) { child->MoveChildrenTo(child->parent); }

// Moves `child` under `newParent`, which lies below it: its children go up first.
VORNIK_COLD void CaptureFromAbove(Node* newParent, Node* child) {
  HandChildrenUp(child);
  newParent->TransferIn(ElementOf(child));
}

}  // namespace

Refusal CaptureChild(Node* newParent, Node* child) {
  assert(child->parent && "only the root has no parent, and it is never moved");
  // A node can never be its own parent: that would cut it and its subtree off from the
  // tree. Already under the new parent: the child keeps its place.
  if (newParent == child) return Refusal::UnderItself;
  if (newParent == child->parent) return Refusal::AlreadyThere;
  // When the new parent lies below the child, the child's children go up first; the
  // new parent then hangs from the old parent and no longer lies below `child`.
  if (LiesBelow(newParent, child))
    CaptureFromAbove(newParent, child);
  else
    newParent->TransferIn(ElementOf(child));
  return Refusal::None;
}

Refusal CaptureChildAt(Node* newParent, Node* child, std::uint32_t position) {
  Node* oldParent = child->parent;
  assert(oldParent && "only the root has no parent, and it is never moved");
  if (newParent == child) return Refusal::UnderItself;
  ChildElement* element = ElementOf(child);
  if (newParent == oldParent) {
    // Changing places among its siblings: positions 0 to count - 1.
    if (position >= newParent->count) return Refusal::PastTheLastChild;
    if (newParent->IndexOf(element) == position) return Refusal::None;
    newParent->Unlink(element);
    newParent->LinkAt(element, position);
    return Refusal::None;
  }
  // Handing the children up leaves the new parent's own children as they are, so the
  // position is checked before anything changes.
  if (position > newParent->count) return Refusal::PastTheCount;
  if (LiesBelow(newParent, child)) HandChildrenUp(child);
  oldParent->Unlink(element);
  child->parent = newParent;
  newParent->LinkAt(element, position);
  return Refusal::None;
}

// ---- Copying ----

namespace {

// A detached node holding a copy of `from`'s value, linked last under `parent` when one
// is given; null when out of memory.
Node* CopyOne(const Node* from, Node* parent) {
  Node* copy = NewDetached();
  if (!copy) return nullptr;
  if (!copy->CopyValueFrom(*from)) {
    ReleaseDetached(copy);
    return nullptr;
  }
  if (parent) {
    copy->parent = parent;
    parent->LinkLast(ElementOf(copy));
  }
  return copy;
}

}  // namespace

// The copy is built detached and linked only when whole, so the walk never meets it,
// and a copy cut short by running out of memory is released with nothing else changed.
Node* CopyNode(const Node* node, Node* newParent) {
  const SlabsHeld held = SlabsHeldNow();
  Node* top = CopyOne(node, nullptr);
  if (!top) return nullptr;
  // Invariant: `to` is the copy of `from`, and every node before `from` in depth-first
  // order (within `node`'s subtree) has been copied to its place under `top`.
  const Node* from = node;
  Node* to = top;
  for (;;) {
    if (const Node* firstChild = from->FirstChild()) {
      from = firstChild;
    } else {
      while (from != node && !from->NextSibling()) {
        from = from->parent;
        to = to->parent;
      }
      if (from == node) break;
      from = from->NextSibling();
      to = to->parent;
    }
    to = CopyOne(from, to);
    if (!to) {
      ReleaseDetached(top);
      GiveBackSlabsTo(held);
      return nullptr;
    }
  }
  top->parent = newParent;
  newParent->LinkLast(ElementOf(top));
  return top;
}

// ---- The text format ----

const char* Save(const Node* node) { return text::Save(node); }

bool Load(Node* parent, const char* text, text::LoadFault* fault) { return text::Load(parent, text, fault); }

bool LoadJSON(Node* parent, const char* text, unsigned flags, text::LoadFault* fault, Node** made) {
  return text::LoadJSON(parent, text, flags, fault, made);
}

const char* SaveJSON(const Node* node, unsigned indent, text::JsonFault* fault) {
  return text::SaveJSON(node, indent, fault);
}

std::size_t NameJsonFault(const text::JsonFault& fault, char* out, std::size_t room) {
  return text::NameFault(fault, out, room);
}

// ---- Finding and sorting ----

// The list's cursor is left at `from` by ElementAt, then at the found child: walking
// every match, each time from just after the last, reads each child once.
Refusal FindChild(Node* parent, const char* text, std::uint32_t from, Node** found) {
  if (from > parent->count) return Refusal::PastTheCount;
  *found = nullptr;
  std::uint32_t position = from;
  for (ChildElement* element = parent->ElementAt(from); element; element = element->next, ++position) {
    const char* chars = element->node.Chars();
    if (chars && *chars == *text && std::strcmp(chars, text) == 0) {
      parent->NoteIndex(element, position);
      *found = &element->node;
      return Refusal::None;
    }
  }
  return Refusal::None;
}

namespace {

// Where `path` breaks a JSON Pointer's syntax: NoLeadingSlash or BadEscape, with the
// byte in `*at`; None for a path the walk may follow, with `*escaped` saying whether it
// has any escape at all.
Refusal CheckPath(const char* path, std::size_t* at, bool* escaped) {
  if (*path != '\0' && *path != '/') {
    *at = 0;
    return Refusal::NoLeadingSlash;
  }
  const char* tilde = std::strchr(path, '~');
  *escaped = tilde != nullptr;
  // A '~' that passes is followed by a digit, so the search goes on past both.
  for (; tilde; tilde = std::strchr(tilde + 2, '~')) {
    if (tilde[1] != '0' && tilde[1] != '1') {
      *at = static_cast<std::size_t>(tilde - path);
      return Refusal::BadEscape;
    }
  }
  return Refusal::None;
}

// Whether the text `key` (NUL-terminated) is the segment from `segment` to `end`, its
// escapes undone as they are met (`escaped`: it may have some): no copy of the segment
// is made. A key is read no further than its NUL, or its first byte that differs.
bool KeyIs(const char* key, const char* segment, const char* end, bool escaped) {
  if (!escaped) {
    for (const char* at = segment; at < end; ++at, ++key)
      if (*key != *at) return false;
    return *key == '\0';
  }
  for (const char* at = segment; at < end; ++key) {
    char c = *at++;
    if (c == '~') c = *at++ == '0' ? '~' : '/';
    if (*key != c) return false;
  }
  return *key == '\0';
}

// The position the segment from `segment` to `end` spells: "0", or a decimal without
// leading zeros below 2^32; false for any other segment ("", "-", "01", "+1", "1e3").
bool PositionIn(const char* segment, const char* end, std::uint32_t* position) {
  const std::size_t length = static_cast<std::size_t>(end - segment);
  if (length == 0 || length > 10 || (*segment == '0' && length > 1)) return false;
  std::uint64_t n = 0;
  for (const char* at = segment; at < end; ++at) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*at)) - '0';
    if (digit > 9) return false;
    n = n * 10 + digit;
  }
  if (n >> 32) return false;
  *position = static_cast<std::uint32_t>(n);
  return true;
}

// The node one segment names below `node`, or null: at an Object a key, among its
// members; at a node of any other kind a position.
Node* Step(Node* node, const char* segment, const char* end, bool escaped) {
  if (node->kind == ValueKind::Object) {
    // Only the first member with the key counts, whether or not it has a value.
    for (ChildElement* member = node->first; member; member = member->next) {
      const char* key = member->node.Chars();
      if (key && KeyIs(key, segment, end, escaped)) return member->node.FirstChild();
    }
    return nullptr;
  }
  std::uint32_t position;
  if (!PositionIn(segment, end, &position) || position >= node->count) return nullptr;
  return &node->ElementAt(position)->node;
}

}  // namespace

Refusal FindPath(Node* from, const char* path, Node** found, std::size_t* faultAt) {
  bool escaped;
  const Refusal refusal = CheckPath(path, faultAt, &escaped);
  if (refusal != Refusal::None) return refusal;
  // Invariant: `node` is the node the path up to `at` names, and `at` is the path's end
  // or the '/' that opens the next segment.
  Node* node = from;
  for (const char* at = path; node && *at;) {
    const char* segment = at + 1;
    const char* end = segment;
    while (*end != '\0' && *end != '/') ++end;
    node = Step(node, segment, end, escaped);
    at = end;
  }
  *found = node;
  return Refusal::None;
}

namespace {

// A real's place in the order of keys, as an unsigned integer: the sign bit set for
// positives and zero, all bits flipped for negatives, so that -0 comes just before 0;
// every NaN last, equal to each other. Integer operations only, as everywhere in the
// library.
std::uint64_t RealRank(const Node& node) {
  const std::uint64_t bits = node.Real();
  if ((bits & ~bits::kSignBit) > bits::kInfinity) return ~std::uint64_t{0};
  return bits & bits::kSignBit ? ~bits : bits | bits::kSignBit;
}

// Whether the key `a` goes before the key `b` in ascending order. A key is the element
// whose node holds it, or null for none, which ranks as None: first. Keys of different
// ranks go by rank; keys of one rank by their values, where the kind has any.
bool KeyBefore(const ChildElement* a, const ChildElement* b) {
  const ValueKind kindA = a ? a->node.kind : ValueKind::None;
  const ValueKind kindB = b ? b->node.kind : ValueKind::None;
  // Two kinds of one rank are equal keys.
  if (kindA != kindB) return FactsOf(kindA).rank < FactsOf(kindB).rank;
  switch (kindA) {
    case ValueKind::Real: return RealRank(a->node) < RealRank(b->node);
    case ValueKind::String: return std::strcmp(a->node.Chars(), b->node.Chars()) < 0;
    case ValueKind::None:
    case ValueKind::Null:
    case ValueKind::False:
    case ValueKind::True:
    case ValueKind::Array:
    case ValueKind::Object: return false;
  }
  return false;
}

}  // namespace

// Each child's key element is found once, as the child joins the sort: from its own
// list's nearest known element, without remembering it, so no child list takes a
// cursor for it. The merges then compare the key elements parked with the children.
void SortChildren(Node* parent, bool descending, std::int64_t by) {
  auto keyOf = [by](ChildElement* child) {
    return by == kOwnValue ? child : child->node.PeekElementAt(static_cast<std::uint32_t>(by));
  };
  if (descending)
    parent->SortChildrenStable(keyOf, [](const ChildElement* a, const ChildElement* b) { return KeyBefore(b, a); });
  else
    parent->SortChildrenStable(keyOf, KeyBefore);
}

void ReleaseAll(Node* root) {
  assert(root == &RootNode && "the tree has one root");
  (void)root;
  text::ReleaseSaved();
  text::ReleaseSavedJSON();
  ReleaseStore();
}

namespace {

// Releases the tree and all the memory behind it when the runtime's exit handlers run:
// at unload, after DLL_PROCESS_DETACH on Windows, or as the process ends.
struct Unload {
  ~Unload() { ReleaseAll(&RootNode); }
} unload;

}  // namespace

}  // namespace tree
}  // namespace vornik

// The node store's nodes: the root, making and releasing nodes, and when the memory
// released nodes leave goes back to the system.
//
// A node is released with its whole subtree, by a loop that needs no memory; a
// node's cursor is dropped as it is released or emptied. The values live in values.cpp,
// the lists in links.cpp, the cursors in cursors.cpp and the invariant checks in
// check.cpp.
#include "store.h"

#include <cassert>
#include <cstring>

#include "cursors.h"
#include "memory.h"
#include "positions.h"
#include "release.h"
#include "slots.h"
#include "texts.h"

namespace vornik {

// Constant-initialised (zero) before any code runs: an empty node is a constant.
Node RootNode;
static_assert(Node().count == 0 && Node().kind == ValueKind::None, "an empty node needs no code");

// ---- When memory goes back ----

namespace {

// Bytes of texts released to the C heap since it was last trimmed, each block counted
// as the heap lays it out.
std::size_t textBytesReleased = 0;

// Once this many bytes of texts were released, the heap is trimmed at the end of the
// next call that gives slabs back: the C heap keeps what is freed in the middle of it.
// Trimming walks the whole heap, and what it gives back is taken again page by page as
// the heap grows once more, so it waits for a release as large as that.
constexpr std::size_t kTrimAt = std::size_t{2} << 20;

}  // namespace

void ReleaseText(char* chars) noexcept { textBytesReleased += texts::Release(chars); }

// What releasing nodes left unused goes back: empty slabs past those held back, with
// them the heap's free pages once many texts went (the heap trimmed); and the cursors'
// array shrinks to what the held ones need. At the end of each call that releases nodes.
void GiveBackMemory() noexcept {
  if (slots::GiveBackEmpty() && textBytesReleased >= kTrimAt) {
    memory::TrimHeap();
    textBytesReleased = 0;
  }
  cursors::ShrinkIfSparse();
}

// ---- Releasing ----

// Releases an unlinked element whose node has no children. The cursor goes first: its
// number is read in one word with the kind, which a store of the kind just before would
// make wait.
void ReleaseElement(ChildElement* element) noexcept {
  cursors::Drop(&element->node);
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
VORNIK_APART void ReleaseDescendants(Node* top) noexcept {
  top->DropIndex();
  if (Cursor* known = cursors::Of(top)) known->at = nullptr;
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

// The text's block comes first: a slot made and then released would move the slots'
// queue on for nothing.
Node* Node::CreateTextChild(const char* bytes, std::size_t length) noexcept {
  char* chars = texts::Make(length + 1);
  if (!chars) return nullptr;
  ChildElement* element = slots::Make();
  if (!element) {
    ReleaseText(chars);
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
  cursors::Drop(this);
  GiveBackMemory();
}

// ---- The whole store ----

SlabsMark MarkSlabs() noexcept { return slots::Mark(); }

void GiveBackSlabsTo(const SlabsMark& mark) noexcept { slots::GiveBackDownTo(mark); }

void ReleaseStore() noexcept {
  slots::ReleaseSlabs();
  positions::ReleaseAll();
  RootNode = Node();
  cursors::ReleaseAll();
}

}  // namespace vornik

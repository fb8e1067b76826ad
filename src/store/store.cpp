// The node store's nodes: the root, making nodes, and releasing them with their
// subtrees.
//
// A node is released with its whole subtree, by a loop that needs no memory; a node's
// cursor is dropped as it is released or emptied. The values live in values.cpp, the
// lists in links.cpp, the cursors in cursors.h, when memory goes back in release.h, and
// the invariant checks in check.cpp.
#include "store.h"

#include <cassert>
#include <cstring>

#include "cursors.h"
#include "positions.h"
#include "release.h"
#include "slots.h"
#include "texts.h"

namespace vornik {

// Constant-initialised (zero) before any code runs: an empty node is a constant.
Node RootNode;
static_assert(Node().count == 0 && Node().kind == ValueKind::None, "an empty node needs no code");

std::size_t textBytesReleased = 0;

// ---- Releasing ----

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

Node* Node::CreateChild(ValueKind kind) noexcept {
  Node* made = CreateChild(std::uint64_t{0});
  if (made) made->SetKind(kind);
  return made;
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

SlabsHeld SlabsHeldNow() noexcept { return slots::HeldNow(); }

void GiveBackSlabsTo(const SlabsHeld& before) noexcept { slots::GiveBackDownTo(before); }

void ReleaseStore() noexcept {
  slots::ReleaseSlabs();
  positions::ReleaseAll();
  RootNode = Node();
  cursors::ReleaseAll();
}

}  // namespace vornik

// The tree operations: creating and walking, values, removing and moving nodes.
#include "tree.h"

#include <cassert>

#include "../text/format.h"

namespace vornik {
namespace tree {

// ---- Creating and walking ----

Node* Create(Node* parent) { return parent->CreateChild(); }

std::uint32_t Childs(const Node* node) { return node->children.count; }

Node* GetChild(Node* node, std::uint32_t position) {
  ChildElement* element = node->children.At(position);
  return element ? &element->node : nullptr;
}

Node* GetParent(const Node* node) { return node->parent; }

// ---- Values ----

void SetReal(Node* node, double value) { node->value.SetReal(value); }

bool SetString(Node* node, const char* text) { return node->value.SetString(text); }

ValueKind GetType(const Node* node) { return node->value.kind; }

double GetReal(const Node* node) { return node->value.Real(); }

const char* GetString(const Node* node) { return node->value.Chars(); }

// ---- Removing ----

void Destroy(Node* node) {
  assert(node->parent && "only the root has no parent, and it is never destroyed");
  node->parent->children.Remove(ElementOf(node));
}

void Free(Node* node) { node->ClearChildren(); }

// ---- Positions and siblings ----

std::uint32_t GetIndex(Node* node) {
  assert(node->parent && "the root has no position");
  return node->parent->children.PositionOf(ElementOf(node));
}

Node* GetNext(const Node* node) {
  const ChildElement* next = reinterpret_cast<const ChildElement*>(node)->next;
  return next ? &const_cast<ChildElement*>(next)->node : nullptr;
}

Node* GetPrevious(const Node* node) {
  const ChildElement* prev = node->parent->children.Before(reinterpret_cast<const ChildElement*>(node));
  return prev ? &const_cast<ChildElement*>(prev)->node : nullptr;
}

Node* InsertChild(Node* parent, std::uint32_t position) {
  if (position > parent->children.count) return nullptr;
  Node* child = NewDetached();
  if (!child) return nullptr;
  child->parent = parent;
  parent->children.LinkAt(ElementOf(child), position);
  return child;
}

// ---- Moving ----

namespace {

// Whether `node` lies in `ancestor`'s subtree, below it. A leaf is an ancestor of nothing,
// so moving one costs no climb; otherwise the climb costs the depth of `node`.
bool LiesBelow(const Node* node, const Node* ancestor) {
  if (!ancestor->children.first) return false;
  for (const Node* up = node->parent; up; up = up->parent)
    if (up == ancestor) return true;
  return false;
}

// Hands the children of `child` up to its parent, in order, behind that parent's own.
VORNIK_COLD void HandChildrenUp(Node* child) { child->MoveChildrenTo(child->parent); }

}  // namespace

bool CaptureChild(Node* newParent, Node* child) {
  assert(child->parent && "only the root has no parent, and it is never moved");
  // Already under the new parent: the child keeps its place. A node can never be
  // its own parent: that would cut it and its subtree off from the tree.
  if (newParent == child->parent || newParent == child) return false;
  // When the new parent lies below the child, the child's children go up first; the
  // new parent then hangs from the old parent and no longer lies below `child`.
  if (LiesBelow(newParent, child)) HandChildrenUp(child);
  newParent->children.TransferIn(ElementOf(child));
  child->parent = newParent;
  return true;
}

bool CaptureChildAt(Node* newParent, Node* child, std::uint32_t position) {
  Node* oldParent = child->parent;
  assert(oldParent && "only the root has no parent, and it is never moved");
  if (newParent == child) return false;
  ChildList& list = newParent->children;
  ChildElement* element = ElementOf(child);
  if (newParent == oldParent) {
    // Changing places among its siblings: positions 0 to count - 1.
    if (position >= list.count) return false;
    if (list.PositionOf(element) == position) return true;
    list.Unlink(element);
    list.LinkAt(element, position);
    return true;
  }
  // Handing the children up leaves the new parent's own children as they are, so the
  // position is checked before anything changes.
  if (position > list.count) return false;
  if (LiesBelow(newParent, child)) HandChildrenUp(child);
  oldParent->children.Unlink(element);
  child->parent = newParent;
  list.LinkAt(element, position);
  return true;
}

// ---- Copying ----

namespace {

// A detached node holding a copy of `from`'s value, linked last under `parent` when one
// is given; null when out of memory.
Node* CopyOne(const Node* from, Node* parent) {
  Node* copy = NewDetached();
  if (!copy) return nullptr;
  if (!copy->value.CopyFrom(from->value)) {
    ReleaseDetached(copy);
    return nullptr;
  }
  if (parent) {
    copy->parent = parent;
    parent->children.LinkLast(ElementOf(copy));
  }
  return copy;
}

}  // namespace

// The copy is built detached and linked only when whole, so the walk never meets it,
// and a copy cut short by running out of memory is released with nothing else changed.
Node* CopyNode(const Node* node, Node* newParent) {
  Node* top = CopyOne(node, nullptr);
  if (!top) return nullptr;
  // Invariant: `to` is the copy of `from`, and every node before `from` in depth-first
  // order (within `node`'s subtree) has been copied to its place under `top`.
  const Node* from = node;
  Node* to = top;
  for (;;) {
    if (const ChildElement* first = from->children.first) {
      from = &first->node;
    } else {
      while (from != node && !reinterpret_cast<const ChildElement*>(from)->next) {
        from = from->parent;
        to = to->parent;
      }
      if (from == node) break;
      from = &reinterpret_cast<const ChildElement*>(from)->next->node;
      to = to->parent;
    }
    to = CopyOne(from, to);
    if (!to) {
      ReleaseDetached(top);
      return nullptr;
    }
  }
  top->parent = newParent;
  newParent->children.LinkLast(ElementOf(top));
  return top;
}

// ---- The text format ----

const char* Save(const Node* node) { return text::Save(node); }

bool Load(Node* parent, const char* text) { return text::Load(parent, text); }

void ReleaseAll(Node* root) {
  text::ReleaseSaved();
  vornik::ReleaseAll(*root);
}

}  // namespace tree
}  // namespace vornik

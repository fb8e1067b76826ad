// The tree operations: creating and walking, values, removing and moving nodes.
#include "tree.h"

#include <cassert>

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

// ---- Moving ----

bool CaptureChild(Node* newParent, Node* child) {
  Node* oldParent = child->parent;
  assert(oldParent && "only the root has no parent, and it is never moved");
  // Already under the new parent: the child keeps its place. A node can never be
  // its own parent: that would cut it and its subtree off from the tree.
  if (newParent == oldParent || newParent == child) return false;

  bool newParentInside = false;
  for (Node* up = newParent->parent; up; up = up->parent) {
    if (up == child) {
      newParentInside = true;
      break;
    }
  }
  if (newParentInside) {
    // Hand the children up to the old parent, in order; the new parent then hangs
    // from the old parent and no longer lies below `child`.
    while (ChildElement* element = child->children.first) {
      oldParent->children.TransferIn(element);
      element->node.parent = oldParent;
    }
  }
  newParent->children.TransferIn(ElementOf(child));
  child->parent = newParent;
  return true;
}

void ReleaseAll(Node* root) { vornik::ReleaseAll(*root); }

}  // namespace tree
}  // namespace vornik

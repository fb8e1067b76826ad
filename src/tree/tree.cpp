// The tree operations: creating and walking, values, removing and moving nodes.
#include "tree.h"

namespace vornik {
namespace tree {

namespace {
// Whether `node` is linked in `parent`'s children, read from its element's owner.
bool LinkedUnder(Node* node, Node* parent) {
  return parent && ElementOf(node)->owner == &parent->children;
}
}  // namespace

// ---- Creating and walking ----

Node* Create(Node* parent) { return parent->CreateChild(NodeValue::FromReal(0.0)); }

std::uint32_t Childs(const Node* node) { return node->children.count; }

Node* GetChild(Node* node, std::uint32_t position) {
  ChildElement* element = node->children.At(position);
  return element ? &element->node : nullptr;
}

Node* GetParent(const Node* node) { return node->parent; }

// ---- Values ----

void SetReal(Node* node, double value) { node->value.SetReal(value); }

// The host's bytes are copied before the old value goes, so `text` may point into the
// node's own current text.
void SetString(Node* node, const char* text) { node->value.SetString(Text(text)); }

ValueKind GetType(const Node* node) { return node->value.kind; }

double GetReal(const Node* node) {
  const double* cell = node->value.AsReal();
  return cell ? *cell : 0.0;
}

const char* GetString(const Node* node) {
  const Text* text = node->value.AsText();
  return text ? text->chars : nullptr;
}

// ---- Removing ----

// A node without parent, or not linked in its parent's list, is left alone.
void Destroy(Node* node) {
  Node* parent = node->parent;
  if (!LinkedUnder(node, parent)) return;
  parent->children.Remove(ElementOf(node));
}

void Free(Node* node) { node->ClearChildren(); }

// ---- Moving ----

bool CaptureChild(Node* newParent, Node* child) {
  Node* oldParent = child->parent;
  if (!LinkedUnder(child, oldParent)) return false;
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

}  // namespace tree
}  // namespace vornik

// The tree operations behind the exports, one function each. They work on nodes only;
// the boundary resolves handles before calling here and converts results afterwards.
// Every function keeps the tree invariants: each node but the root lives in exactly one
// element, linked in its parent's children (the element's owner) with `parent` naming
// that parent; counts match the linked elements; no node is its own ancestor.
#ifndef VORNIK_TREE_H
#define VORNIK_TREE_H

#include <cstdint>

#include "../store/store.h"

namespace vornik {
namespace tree {

// Creating and walking.
Node* Create(Node* parent);                             // throws std::bad_alloc
std::uint32_t Childs(const Node* node);
Node* GetChild(Node* node, std::uint32_t position);     // null past the end
Node* GetParent(const Node* node);                      // the parent link, root included

// Values.
void SetReal(Node* node, double value);                 // throws std::bad_alloc
void SetString(Node* node, const char* text);           // throws std::bad_alloc
ValueKind GetType(const Node* node);
double GetReal(const Node* node);
const char* GetString(const Node* node);

// Removing.
void Destroy(Node* node);
void Free(Node* node);

// Moving: false when refused, with nothing changed.
bool CaptureChild(Node* newParent, Node* child);

}  // namespace tree
}  // namespace vornik

#endif

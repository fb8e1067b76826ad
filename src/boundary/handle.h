// Handles: how a node is named across the boundary, one converter each way.
//
// A handle is a node's address read as an unsigned integer and converted exactly to a
// real; 0 names the root where the root is accepted, and no node elsewhere. Every
// nonzero handle is checked: it names a node only while that node is alive.
#ifndef VORNIK_HANDLE_H
#define VORNIK_HANDLE_H

#include "../store/store.h"

namespace vornik {

// The tree's root: all zero before any code runs; the tree is released at unload.
extern Node RootNode;

enum class Root { Accepted, Refused };

// The node a handle argument names: the root for ±0 where accepted, a live node for its
// handle; null for anything else (0 where the root is refused, the handle of a released
// node, any real that is not a live node's address).
Node* Resolve(double handle, Root root);

// The handle of a node: 0 for null and for the root, which is never handed out.
double HandleOf(const Node* node);

}  // namespace vornik

#endif

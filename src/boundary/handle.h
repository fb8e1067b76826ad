// Handles: how a node is named across the boundary.
//
// A handle is a node's address read as an unsigned integer and converted exactly to a
// real; 0 names the root where the root is accepted. The library keeps no table: a
// nonzero real that cannot be the address of a node (not whole, negative, infinite,
// NaN, below 65536, past the address range, misaligned) names no node and is refused.
#ifndef VORNIK_HANDLE_H
#define VORNIK_HANDLE_H

#include "../store/store.h"

namespace vornik {

// The tree's root: all zero before any code runs, torn down at unload.
extern Node RootNode;

enum class Root { Accepted, Refused };

// Turns a handle argument into its node: the root for ±0 where accepted, null for a
// refusal (0 where the root is not accepted, or a real that cannot name a node).
Node* Resolve(double handle, Root root);

// A node's handle: its address as a real. HandlesExactly tells whether that real is
// exact and so converts back to the node (always on 32-bit builds).
double NodeToHandle(const Node* node);
bool HandlesExactly(const Node* node);

// The node a nonzero handle names, or null when the real cannot be a node's address.
Node* HandleToNode(double handle);

}  // namespace vornik

#endif

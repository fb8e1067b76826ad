// Handles and the other reals of the boundary: one converter each way.
//
// A handle is a node's name (store.h): a whole number from 2^51 to 2^52 - 1, carried in
// a real exactly; 0 names the root where the root is accepted, and no node elsewhere.
// Every nonzero handle is checked: it names a node only while that node is alive.
// Every conversion here takes the real's bits apart, or puts them together, with integer
// operations: exact whatever the host left in the x87 control word, and free of it.
#ifndef VORNIK_HANDLE_H
#define VORNIK_HANDLE_H

#include <cstdint>

#include "../store/store.h"

namespace vornik {

enum class Root { Accepted, Refused };

// The node a handle argument names: the store's RootNode for ±0 where accepted, a live
// node for its handle; null for anything else (0 where the root is refused, the handle
// of a released node, any real that is not a live node's handle).
Node* Resolve(double handle, Root root);

// The handle of a node: 0 for null and for the root, which is never handed out.
double HandleOf(const Node* node);
// The same for a node that is neither null nor the root: a child.
double HandleOfChild(const Node* node);

// A position argument, truncated toward zero (1.99 is 1, -0 is 0); false for a
// negative real, NaN, an infinity and 2^32 or more.
bool PositionOf(double index, std::uint32_t* position);

// A count or a position as a real, exactly.
double RealOf(std::uint32_t n);

// A whole-number argument: true, with its value, for a real that is a whole number
// whose magnitude is below 2^32 (-0 is 0); false for a fraction, NaN, an infinity and
// anything larger.
bool WholeOf(double x, std::int64_t* n);

// Why a real is no position, or no whole number: for the sentence that tells the host.
enum class RealFault { NotANumber, Infinite, Negative, TooLarge, Fraction };
RealFault FaultOf(double x);

}  // namespace vornik

#endif

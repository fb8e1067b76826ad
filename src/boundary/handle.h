// Handles and the other reals of the boundary: one converter each way.
//
// A handle is a node's name (store/names.h): a whole number from 2^51 to 2^52 - 1,
// carried in a real exactly. The root has one handle of its own, the real of the name no
// slot has (kRootHandle), and 0 names it too while ZeroIsRoot() holds; both name the root
// where the root is accepted, and no node elsewhere. Otherwise 0 names no node.
// Every other handle is checked: it names a node only while that node is alive.
// Every conversion here takes the real's bits apart, or puts them together, with integer
// operations: exact whatever the host left in the x87 control word, and free of it. A
// real argument is taken as its bits at once (ArgumentBits), and a real result is made
// from its bits as the export returns (Result): in between, no real is a floating-point
// value, which a 32-bit build would load and store with the x87 unit.
#ifndef VORNIK_HANDLE_H
#define VORNIK_HANDLE_H

#include <cstdint>
#include <cstring>

#include "../store/names.h"
#include "../store/store.h"

namespace vornik {

enum class Root { Accepted, Refused };

// The bits of the root's handle, the one VornikGetRoot answers: the real 2^52 - 1, the
// same on every build and in every load.
inline constexpr std::uint64_t kRootHandle = names::ToHandle(names::Doubled(names::kRootName));

// What +-0 names where the root is accepted (VornikSetZeroIsRoot): the root at every
// load, until set otherwise; null while 0 names no node. The process's, shared by every
// caller.
extern Node* zeroNames;
inline bool ZeroIsRoot() { return zeroNames != nullptr; }
inline void SetZeroIsRoot(bool yes) { zeroNames = yes ? &RootNode : nullptr; }

// A real argument's bits, read from where the caller put it with integer loads. On a
// 32-bit build the argument lies in memory, and an x87 load of it would raise the
// invalid-operation exception for a signalling NaN, in the host's own x87 state, before
// anything could check it. GCC takes a copy of its bytes for a copy of the real, and may
// keep the real on the x87 stack and spill it across a call; so there its two halves
// are read by the instruction that reads them, from the argument's own memory, and the
// compiler sees no real at all. Clang turns the real's bits, taken as the function
// starts, into integer loads of the argument's memory, but copies through the x87 an
// argument whose address is taken and kept: so it is given the real itself, always
// inlined. Every export takes all its real arguments this way before anything else.
#if (defined(__i386__) || defined(_M_IX86)) && defined(__GNUC__) && !defined(__clang__)
inline std::uint64_t ArgumentBits(const double& x) {
  const auto* halves = reinterpret_cast<const std::uint32_t*>(&x);
  std::uint32_t low, high;
  __asm__("movl %2, %0\n\tmovl %3, %1" : "=&r"(low), "=r"(high) : "m"(halves[0]), "m"(halves[1]));
  return std::uint64_t{high} << 32 | low;
}
#elif defined(__clang__)
__attribute__((always_inline)) inline std::uint64_t ArgumentBits(double x) {
  return __builtin_bit_cast(std::uint64_t, x);
}
#else
inline std::uint64_t ArgumentBits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
#endif

// A real result from its bits, made as the export returns: the last step of the call,
// after which nothing may touch it (on a 32-bit build it is returned on the x87 stack,
// and a store and reload on the way would pass through the x87 unit as a 64-bit real).
double Result(std::uint64_t bits);
// The same for a real kept in memory as its eight bytes, read from there: on a 32-bit
// build with one x87 load of the 64-bit real, which raises and flags nothing for any
// real but a subnormal (a denormal operand) and a signalling NaN (an invalid one); those
// two are made in the 80-bit form, as Result makes every real. A real made from bits
// just stored would wait for the stores to reach memory before an x87 load could read
// them; one long in memory need not.
double ResultAt(const unsigned char* bytes);

// The node a handle argument names: a live node for its handle; where the root is
// accepted, zeroNames for ±0; null for anything else (±0 where the root is refused, the
// handle of a released node, any real that is not a live node's handle, and the root's
// own handle, which RootNamed tells). `handle`: the argument's bits, as every real
// argument below.
Node* Resolve(std::uint64_t handle, Root root);
// For a handle Resolve found no node for, which is then most often refused: the
// store's RootNode for the root's own handle where the root is accepted; else null.
Node* RootNamed(std::uint64_t handle, Root root);

// The bits of a node's handle: those of 0 for null; the root's, for the root, are 0
// while ZeroIsRoot() holds and kRootHandle otherwise.
std::uint64_t HandleOf(const Node* node);
// The same for a node found by a lookup, which is never the root: 0 for null.
std::uint64_t HandleOfFound(const Node* node);
// The same for a node a path named, which may be the root: the root's is kRootHandle in
// either setting, so that a lookup's 0 only ever means that nothing was found.
std::uint64_t HandleOfNamed(const Node* node);
// The same for a node that is neither null nor the root: a child.
std::uint64_t HandleOfChild(const Node* node);

// A position argument, truncated toward zero (1.99 is 1, -0 is 0); false for a
// negative real, NaN, an infinity and 2^32 or more.
bool PositionOf(std::uint64_t index, std::uint32_t* position);

// The bits of a count or a position as a real, exactly.
std::uint64_t RealOf(std::uint32_t n);

// A whole-number argument: true, with its value, for a real that is a whole number
// whose magnitude is below 2^32 (-0 is 0); false for a fraction, NaN, an infinity and
// anything larger.
bool WholeOf(std::uint64_t x, std::int64_t* n);

// A real to store: a signalling NaN becomes its quiet form, the same payload with the
// quiet bit set, so that every build stores the same bits (a 32-bit host's own x87
// quiets a signalling NaN it moves); every other real is itself.
std::uint64_t StoredReal(std::uint64_t x);

// Why a real is no position, or no whole number: for the sentence that tells the host.
enum class RealFault { NotANumber, Infinite, Negative, TooLarge, Fraction };
RealFault RealFaultOf(std::uint64_t x);

}  // namespace vornik

#endif

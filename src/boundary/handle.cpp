// Handle conversions: the one place a handle argument becomes a node, and a node a handle.
#include "handle.h"

// Where SSE2 is at hand (every x86-64 build) its conversions are exact and need no
// control word: a position is truncated by one once its bits have shown it to be below
// 2^32 and not negative, which sets no flag but the inexact one, for a fraction, and a
// count becomes a real, exactly and with no flag. Elsewhere, the 32-bit build included,
// the real's bits are taken apart and put together, with no floating-point instruction.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(VORNIK_PORTABLE_CONVERSIONS)
#define VORNIK_SSE2_CONVERSIONS 1
#include <emmintrin.h>
#endif

#include "../common/bits.h"
#include "../common/hints.h"
#include "../store/names.h"

namespace vornik {

namespace {

using bits::BitLength;
using bits::BitsOf;
using bits::kFractionBits;
using bits::kInfinity;
using bits::kQuietBit;
using bits::kSignBit;
using bits::RealWithBits;
constexpr unsigned kBias = bits::kExponentBias;

}  // namespace

// ---- Results ----

#if (defined(__i386__) || defined(_M_IX86)) && defined(__GNUC__)

// The 32-bit x86 convention returns a real on the x87 stack. An x87 load of a 64-bit
// real raises the invalid-operation exception for a signalling NaN and sets the
// denormal flag for a subnormal, both in the host's x87 status word; a load of the same
// value in the x87's own 80-bit form does neither, and every 64-bit real has one, a
// subnormal's normalised. So the 80-bit form is built here with integer operations and
// loaded, and the call returns with it on the stack.
double Result(std::uint64_t bits) {
  const std::uint64_t fraction = bits & kFractionBits;
  const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7FF;
  struct {
    std::uint64_t significand;  // the integer bit, then the fraction: bit 63 down
    std::uint16_t signAndExponent;
  } extended;
  unsigned biased;
  if (exponent == 0x7FF) {  // an infinity or NaN: the fraction, a NaN's quiet bit with it
    biased = 0x7FFF;
    extended.significand = std::uint64_t{1} << 63 | fraction << 11;
  } else if (exponent != 0) {
    biased = exponent - kBias + 16383;
    extended.significand = std::uint64_t{1} << 63 | fraction << 11;
  } else if (fraction == 0) {  // +-0
    biased = 0;
    extended.significand = 0;
  } else {  // a subnormal, f 2^-1074: (f << shift) 2^(-1074 - shift), its top bit set
    const unsigned shift = 64 - BitLength(fraction);  // 12 to 63
    biased = 16383 + 63 - 1074 - shift;
    extended.significand = fraction << shift;
  }
  extended.signAndExponent = static_cast<std::uint16_t>((bits >> 63) << 15 | biased);
  double result;
  __asm__("fldt %1" : "=t"(result) : "m"(extended));
  return result;
}

double ResultAt(const unsigned char* bytes) {
  std::uint32_t low, high;
  std::memcpy(&low, bytes, sizeof low);
  std::memcpy(&high, bytes + 4, sizeof high);
  // A subnormal has the exponent 0 and a fraction; a signalling NaN all ones, the quiet
  // bit clear and a fraction. Those two take the 80-bit path; every other real, and so
  // nearly every one (+-0 and the infinities included), is loaded as it is.
  const std::uint32_t exponent = high & 0x7FF00000u;
  const std::uint32_t fraction = (high & 0x000FFFFFu) | low;
  if (VORNIK_RARELY((exponent == 0 || (high & 0x7FF80000u) == 0x7FF00000u) && fraction != 0)) {
    std::uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    return Result(bits);
  }
  double result;
  __asm__("fldl %1" : "=t"(result) : "m"(*reinterpret_cast<const double*>(bytes)));
  return result;
}

#else

double Result(std::uint64_t bits) { return RealWithBits(bits); }

double ResultAt(const unsigned char* bytes) {
  double result;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

#endif

// ---- Positions and counts ----

bool PositionOf(std::uint64_t index, std::uint32_t* position) {
  // The bits of +0 and of every positive real below 2^32, read as a whole number, are
  // those below 2^32's; a negative real's, NaN's and an infinity's are not. -0 passes
  // as 0.
  if (VORNIK_RARELY(index >= std::uint64_t{kBias + 32} << 52)) {  // 2^32's bits
    if (index != kSignBit) return false;
    *position = 0;
    return true;
  }
#ifdef VORNIK_SSE2_CONVERSIONS
  *position = static_cast<std::uint32_t>(_mm_cvttsd_si64(_mm_set_sd(RealWithBits(index))));
#else
  // The real is the significand, its hidden bit set, times 2^(exponent - 1075): its
  // whole part is the significand shifted right by 1075 - exponent, which is 21 or more
  // below 2^32. Below 1 the shift is 53 or more, and any shift from 53 on leaves 0 of a
  // significand below 2^53 (a subnormal's wrongly set hidden bit included); it is held
  // at 63, where a shift is defined.
  const unsigned exponent = static_cast<unsigned>(index >> 52);
  unsigned shift = kBias + 52 - exponent;
  if (shift > 63) shift = 63;
  *position = static_cast<std::uint32_t>(((index & kFractionBits) | (kFractionBits + 1)) >> shift);
#endif
  return true;
}

#ifdef VORNIK_SSE2_CONVERSIONS
std::uint64_t RealOf(std::uint32_t n) { return BitsOf(static_cast<double>(n)); }
#else
std::uint64_t RealOf(std::uint32_t n) { return bits::WholeAsReal(n); }
#endif

// ---- Handles, from the real's bits on every build ----

Node* zeroNames = &RootNode;

// Any real that is not a live node's handle, whole or not, names no node (names.h's
// FromHandle), and the root's own handle is no live node's: +-0 is told only once the
// store found no node, off the path of a node's handle, and the root's own handle only
// once a call is refused (RootNamed).
Node* Resolve(std::uint64_t handle, Root root) {
  if (root == Root::Refused) return LiveNodeHandedBack(names::FromHandle(handle));
  Node* node = LiveNodeNamed(names::FromHandle(handle));
  if (VORNIK_RARELY(!node) && handle << 1 == 0) return zeroNames;  // +0 or -0
  return node;
}

Node* RootNamed(std::uint64_t handle, Root root) {
  return root == Root::Accepted && handle == kRootHandle ? &RootNode : nullptr;
}

std::uint64_t HandleOf(const Node* node) {
  if (!node) return 0;
  if (node == &RootNode) return ZeroIsRoot() ? 0 : kRootHandle;
  return HandleOfChild(node);
}

std::uint64_t HandleOfFound(const Node* node) { return node ? HandleOfChild(node) : 0; }

std::uint64_t HandleOfNamed(const Node* node) { return node == &RootNode ? kRootHandle : HandleOfFound(node); }

// The store remembers the node whose name it gives here: the host most often hands that
// handle straight back, and it is then found first (LiveNodeHandedBack).
std::uint64_t HandleOfChild(const Node* node) { return names::ToHandle(GiveName(node)); }

// ---- Whole numbers, stored reals and faults, from the real's bits on every build ----

bool WholeOf(std::uint64_t x, std::int64_t* n) {
  const std::uint64_t magnitude = x & ~kSignBit;
  if (magnitude == 0) {
    *n = 0;
    return true;
  }
  const unsigned exponent = static_cast<unsigned>(magnitude >> 52);
  if (exponent < kBias || exponent >= kBias + 32) return false;  // below 1, or 2^32 and more
  const unsigned shift = kBias + 52 - exponent;                   // 21 to 52
  const std::uint64_t significand = (magnitude & kFractionBits) | (kFractionBits + 1);
  if (significand & ((std::uint64_t{1} << shift) - 1)) return false;
  const std::int64_t whole = static_cast<std::int64_t>(significand >> shift);
  *n = x & kSignBit ? -whole : whole;
  return true;
}

std::uint64_t StoredReal(std::uint64_t x) { return (x & ~kSignBit) > kInfinity ? x | kQuietBit : x; }

RealFault RealFaultOf(std::uint64_t x) {
  const std::uint64_t magnitude = x & ~kSignBit;
  if (magnitude > kInfinity) return RealFault::NotANumber;
  if (magnitude == kInfinity) return RealFault::Infinite;
  if ((x & kSignBit) && magnitude != 0) return RealFault::Negative;
  if (magnitude >= std::uint64_t{kBias + 32} << 52) return RealFault::TooLarge;
  return RealFault::Fraction;
}

}  // namespace vornik

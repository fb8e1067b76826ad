// Handle conversions: the one place a handle argument becomes a node, and a node a handle.
#include "handle.h"

// Where SSE2 is at hand (every x86-64 build) its conversions are exact and need no
// control word; elsewhere, the 32-bit build included, the real's bits are taken apart.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(VORNIK_PORTABLE_CONVERSIONS)
#define VORNIK_SSE2_CONVERSIONS 1
#include <emmintrin.h>
#endif

#include "../common/bits.h"

namespace vornik {

namespace {

// A node's name n is a whole number in [2^51, 2^52), where a real's last fraction bit
// is worth one half: n's real has the exponent of 2^51 and the fraction 2 (n - 2^51),
// so its bits are 2 n plus a constant, and a real with that exponent is a whole number
// exactly when its last bit is clear (a name + 0.5 sets it). Both ways are integer
// operations on the bits, with no conversion instruction and no control word.
constexpr std::uint64_t kNameExponent = 1023 + 51;
constexpr std::uint64_t kNameRealBase = (kNameExponent - 1) << 52;  // the bits of n, less 2 n
// The least numbers a positive real below the names and a negative real give.
static_assert(0 - kNameRealBase >= std::uint64_t{1} << 53, "small reals give no name");
static_assert((std::uint64_t{1} << 63) - kNameRealBase >= std::uint64_t{1} << 53, "negatives give no name");

#ifndef VORNIK_SSE2_CONVERSIONS
using bits::BitLength;
using bits::BitsOf;
using bits::kFractionBits;
using bits::kSignBit;
using bits::RealWithBits;
constexpr unsigned kBias = bits::kExponentBias;

// The whole part of a real from +-0 up to 2^53, and whether the real was that whole
// number exactly; false for a negative real (not -0), NaN, an infinity and 2^53 or more.
bool Truncate(double x, std::uint64_t* whole, bool* exact) {
  const std::uint64_t bits = BitsOf(x);
  if (bits << 1 == 0) {  // +0 or -0
    *whole = 0;
    *exact = true;
    return true;
  }
  if (bits & kSignBit) return false;
  const unsigned exponent = static_cast<unsigned>(bits >> 52);
  if (exponent < kBias) {  // below 1
    *whole = 0;
    *exact = false;
    return true;
  }
  if (exponent >= kBias + 53) return false;  // 2^53 or more, an infinity or NaN
  const unsigned shift = kBias + 52 - exponent;  // 0 to 52
  const std::uint64_t significand = (bits & kFractionBits) | (kFractionBits + 1);
  *whole = significand >> shift;
  *exact = (significand & ((std::uint64_t{1} << shift) - 1)) == 0;
  return true;
}

// A whole number below 2^53 as a real, exactly.
double WholeAsReal(std::uint64_t n) {
  if (n == 0) return RealWithBits(0);
  const unsigned length = BitLength(n);  // 1 to 53
  const std::uint64_t fraction = (n << (53 - length)) & kFractionBits;
  return RealWithBits(std::uint64_t{kBias + length - 1} << 52 | fraction);
}
#endif

}  // namespace

#ifdef VORNIK_SSE2_CONVERSIONS

bool PositionOf(double index, std::uint32_t* position) {
  // The bits of +0 and of every positive real below 2^32, read as a whole number, are
  // those below 2^32's; a negative real's, NaN's and an infinity's are not. -0 passes
  // as 0.
  const std::uint64_t raw = bits::BitsOf(index);
  if (raw >= std::uint64_t{bits::kExponentBias + 32} << 52) {  // 2^32's bits
    if (raw != bits::kSignBit) return false;
    *position = 0;
    return true;
  }
  *position = static_cast<std::uint32_t>(_mm_cvttsd_si64(_mm_set_sd(index)));
  return true;
}

double RealOf(std::uint32_t n) { return static_cast<double>(n); }

#else

bool PositionOf(double index, std::uint32_t* position) {
  std::uint64_t whole;
  bool exact;
  if (!Truncate(index, &whole, &exact) || whole > 0xFFFFFFFFu) return false;
  *position = static_cast<std::uint32_t>(whole);
  return true;
}

double RealOf(std::uint32_t n) { return WholeAsReal(n); }

#endif

// ---- Handles, from the real's bits on every build ----

// Any other real, whole or not, names no node. Only a real with the names' exponent
// and sign gives twice a number in [2^51, 2^52) here: a smaller one gives twice a
// number below 2^51, a larger or negative one (and +-0) one of 2^53 or more, and the
// store names nothing outside its range; of those with the names' exponent, the ones
// that are not whole have their last bit set, and no name doubled has. +-0 is told
// only once the store found no node, off the path of a node's handle.
Node* Resolve(double handle, Root root) {
  const std::uint64_t raw = bits::BitsOf(handle);
  if (root == Root::Refused) return LiveNodeHandedBack(raw - kNameRealBase);
  Node* node = LiveNodeNamedTwice(raw - kNameRealBase);
  if (!node && raw << 1 == 0) return &RootNode;  // +0 or -0
  return node;
}

double HandleOf(const Node* node) {
  if (!node || node == &RootNode) return 0.0;
  return HandleOfChild(node);
}

double HandleOfChild(const Node* node) { return bits::RealWithBits(TwiceNameOf(node) + kNameRealBase); }

// ---- Whole numbers and faults, from the real's bits on every build ----

namespace {

constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;

std::uint64_t RealBits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

}  // namespace

bool WholeOf(double x, std::int64_t* n) {
  const std::uint64_t bits = RealBits(x);
  const std::uint64_t magnitude = bits & ~kSign;
  if (magnitude == 0) {
    *n = 0;
    return true;
  }
  const unsigned exponent = static_cast<unsigned>(magnitude >> 52);
  if (exponent < 1023 || exponent >= 1023 + 32) return false;  // below 1, or 2^32 and more
  const unsigned shift = 1023 + 52 - exponent;                   // 21 to 52
  const std::uint64_t significand = (magnitude & kFraction) | (kFraction + 1);
  if (significand & ((std::uint64_t{1} << shift) - 1)) return false;
  const std::int64_t whole = static_cast<std::int64_t>(significand >> shift);
  *n = bits & kSign ? -whole : whole;
  return true;
}

RealFault FaultOf(double x) {
  const std::uint64_t bits = RealBits(x);
  const std::uint64_t magnitude = bits & ~kSign;
  if (magnitude > kInfinity) return RealFault::NotANumber;
  if (magnitude == kInfinity) return RealFault::Infinite;
  if ((bits & kSign) && magnitude != 0) return RealFault::Negative;
  if (magnitude >= std::uint64_t{1023 + 32} << 52) return RealFault::TooLarge;
  return RealFault::Fraction;
}

}  // namespace vornik

// A real's bits, taken apart and put together with integer operations only: exact
// whatever the floating-point unit's settings, and free of them.
#ifndef VORNIK_COMMON_BITS_H
#define VORNIK_COMMON_BITS_H

#include <cstdint>
#include <cstring>

namespace vornik {
namespace bits {

// The fields of an IEEE 754 binary64 real: sign, 11 exponent bits biased by 1023, 52
// fraction bits.
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kFractionBits = (std::uint64_t{1} << 52) - 1;
inline constexpr std::uint64_t kExponentBits = std::uint64_t{0x7FF} << 52;
inline constexpr unsigned kExponentBias = 1023;
// The significand's leading bit, which a normal real's fraction leaves unwritten.
inline constexpr std::uint64_t kHiddenBit = kFractionBits + 1;

inline std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double RealWithBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The number of bits `n` needs: 0 for 0, else the place of its highest set bit + 1. An
// int, as the exponent arithmetic it mostly takes part in is signed.
inline int BitLength(std::uint64_t n) {
#if defined(__GNUC__)
  return n ? 64 - __builtin_clzll(n) : 0;
#else
  int length = 0;
  for (std::uint32_t high = static_cast<std::uint32_t>(n >> 32); high; high >>= 1) ++length;
  if (length) return length + 32;
  for (std::uint32_t low = static_cast<std::uint32_t>(n); low; low >>= 1) ++length;
  return length;
#endif
}

// An infinity's bits, less the sign: a magnitude above them is a NaN's. A NaN is quiet
// when the top fraction bit is set.
inline constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;

// A whole number below 2^53 as a real's bits, exactly.
inline std::uint64_t WholeAsReal(std::uint64_t n) {
  if (n == 0) return 0;
  const unsigned length = BitLength(n);  // 1 to 53
  const std::uint64_t fraction = (n << (53 - length)) & kFractionBits;
  return std::uint64_t{kExponentBias + length - 1} << 52 | fraction;
}

}  // namespace bits
}  // namespace vornik

#endif

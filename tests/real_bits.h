// A real's bits and back, for the tests that compare reals bit for bit (negative zero,
// NaN payloads, the last bit of a rounding). Plain C++, no test framework, so that the
// programs built apart (the x87 precision tests) can use it too.
#ifndef VORNIK_TESTS_REAL_BITS_H
#define VORNIK_TESTS_REAL_BITS_H

#include <cstdint>
#include <cstring>

inline std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double RealOf(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

#endif

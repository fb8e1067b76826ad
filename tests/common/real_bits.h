// A real's bits and back, for the tests that compare reals bit for bit (negative zero,
// NaN payloads, the last bit of a rounding): the library's own helpers, by short names. Plain C++, no test framework, so that the
// programs built apart (the x87 precision tests) can use it too.
#ifndef VORNIK_TESTS_REAL_BITS_H
#define VORNIK_TESTS_REAL_BITS_H

#include <cstdint>

#include "common/bits.h"

using vornik::bits::BitsOf;
inline double RealOf(std::uint64_t bits) { return vornik::bits::RealWithBits(bits); }

#endif

// Big integers for the exact paths of the real conversions: non-negative integers of up
// to 4096 bits in 32-bit limbs, with the few operations the readings and the tests'
// reference writer need. No allocation: a Wide lives on the stack (516 bytes).
#ifndef VORNIK_TEXT_WIDE_H
#define VORNIK_TEXT_WIDE_H

#include <cassert>
#include <cstdint>

#include "../common/bits.h"

namespace vornik {
namespace text {

// The number of bits a limb or a word needs (the library's one bit-length helper).
inline int BitLength(std::uint64_t v) { return static_cast<int>(bits::BitLength(v)); }

inline constexpr std::uint32_t kPow5[14] = {1u, 5u, 25u, 125u, 625u, 3125u, 15625u,
                                            78125u, 390625u, 1953125u, 9765625u,
                                            48828125u, 244140625u, 1220703125u};

// The largest number built: a reading's divisor 10^1125 (801 kept digits below
// 10^-324) shifted by 57 + 31 bits is under 3830 bits; the reference writer's numbers
// stay under 1200 bits.
inline constexpr int kNumLimbs = 128;

// A non-negative integer in 32-bit limbs, least significant first. `size` limbs are in
// use and the top one is nonzero; zero has size 0. Limbs past `size` hold garbage.
struct Wide {
  int size;
  std::uint32_t limb[kNumLimbs];
};

inline void wide_set(Wide& a, std::uint64_t v) {
  a.size = 0;
  while (v) {
    a.limb[a.size++] = static_cast<std::uint32_t>(v);
    v >>= 32;
  }
}

inline void wide_trim(Wide& a) {
  while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

inline int wide_bits(const Wide& a) {
  return a.size ? 32 * (a.size - 1) + BitLength(a.limb[a.size - 1]) : 0;
}

inline void wide_mul_small(Wide& a, std::uint32_t m) {
  assert(m != 0 && "a multiplier of zero would leave a zero top limb");
  std::uint64_t carry = 0;
  for (int i = 0; i < a.size; ++i) {
    const std::uint64_t t = std::uint64_t{a.limb[i]} * m + carry;
    a.limb[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry) {
    assert(a.size < kNumLimbs && "big integer out of room");
    a.limb[a.size++] = static_cast<std::uint32_t>(carry);
  }
}

inline void wide_add_small(Wide& a, std::uint32_t v) {
  std::uint64_t carry = v;
  for (int i = 0; carry && i < a.size; ++i) {
    const std::uint64_t t = std::uint64_t{a.limb[i]} + carry;
    a.limb[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry) {
    assert(a.size < kNumLimbs && "big integer out of room");
    a.limb[a.size++] = static_cast<std::uint32_t>(carry);
  }
}

inline void wide_shift_left(Wide& a, int bits) {
  assert(bits >= 0 && "shifts go left only");
  if (a.size == 0 || bits == 0) return;
  const int words = bits / 32;
  const int rest = bits % 32;
  const int top = a.size + words + (rest ? 1 : 0);
  assert(top <= kNumLimbs && "big integer out of room");
  if (rest == 0) {
    for (int i = a.size - 1; i >= 0; --i) a.limb[i + words] = a.limb[i];
  } else {
    a.limb[a.size + words] = a.limb[a.size - 1] >> (32 - rest);
    for (int i = a.size - 1; i > 0; --i)
      a.limb[i + words] = (a.limb[i] << rest) | (a.limb[i - 1] >> (32 - rest));
    a.limb[words] = a.limb[0] << rest;
  }
  for (int i = 0; i < words; ++i) a.limb[i] = 0;
  a.size = top;
  wide_trim(a);
}

// a *= 10^k, as a shift by k and a product by 5^k in steps of 5^13 (the largest power
// of five in one limb).
inline void wide_mul_pow10(Wide& a, int k) {
  wide_shift_left(a, k);
  for (; k >= 13; k -= 13) wide_mul_small(a, kPow5[13]);
  if (k > 0) wide_mul_small(a, kPow5[k]);
}

inline int wide_compare(const Wide& a, const Wide& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

// floor(u / v) for a quotient below 2^64, by long division in limbs (the quotient digit
// guessed from the top two limbs over v's top limb, corrected at most twice, as in
// Knuth's algorithm D). u and v are changed; *inexact says whether a remainder is left.
inline std::uint64_t wide_divide(Wide& u, Wide& v, bool* inexact) {
  assert(v.size > 0 && "division by zero");
  // Normalise: v's top limb gets its top bit set, which keeps each guess within two.
  const int norm = 32 - BitLength(v.limb[v.size - 1]);
  wide_shift_left(v, norm);
  wide_shift_left(u, norm);
  const int n = v.size;
  if (u.size < n) {
    *inexact = u.size != 0;
    return 0;
  }
  assert(u.size < kNumLimbs && "big integer out of room");
  std::uint32_t* w = u.limb;
  w[u.size] = 0;
  const std::uint32_t* x = v.limb;
  const std::uint64_t base = std::uint64_t{1} << 32;
  std::uint64_t quotient = 0;
  for (int j = u.size - n; j >= 0; --j) {
    const std::uint64_t top = (std::uint64_t{w[j + n]} << 32) | w[j + n - 1];
    std::uint64_t guess = top / x[n - 1];
    std::uint64_t rest = top % x[n - 1];
    while (guess >= base ||
           (n >= 2 && guess * x[n - 2] > ((rest << 32) | w[j + n - 2]))) {
      --guess;
      rest += x[n - 1];
      if (rest >= base) break;
    }
    std::uint64_t carry = 0;
    std::uint32_t borrow = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t product = guess * x[i] + carry;
      carry = product >> 32;
      const std::uint64_t diff =
          std::uint64_t{w[i + j]} - static_cast<std::uint32_t>(product) - borrow;
      w[i + j] = static_cast<std::uint32_t>(diff);
      borrow = static_cast<std::uint32_t>(diff >> 63);
    }
    const std::uint64_t diff = std::uint64_t{w[j + n]} - carry - borrow;
    w[j + n] = static_cast<std::uint32_t>(diff);
    if (diff >> 63) {
      // The guess was one too large: add v back once.
      --guess;
      std::uint64_t sum = 0;
      for (int i = 0; i < n; ++i) {
        sum += std::uint64_t{w[i + j]} + x[i];
        w[i + j] = static_cast<std::uint32_t>(sum);
        sum >>= 32;
      }
      w[j + n] = static_cast<std::uint32_t>(w[j + n] + sum);
    }
    assert((quotient >> 32) == 0 && "a quotient of more than 64 bits");
    quotient = (quotient << 32) | guess;
  }
  bool rest_left = false;
  for (int i = 0; i < n; ++i) rest_left = rest_left || w[i] != 0;
  *inexact = rest_left;
  return quotient;
}

}  // namespace text
}  // namespace vornik

#endif  // VORNIK_TEXT_WIDE_H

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

// 5^0 .. 5^27, the powers of five below 2^64: the reader's divisions of a whole number
// over a power of two, and (those below 2^32) the limb products of powers of ten here.
inline constexpr std::uint64_t kPowersOfFive[28] = {
    1u, 5u, 25u, 125u, 625u, 3125u, 15625u, 78125u, 390625u, 1953125u, 9765625u,
    48828125u, 244140625u, 1220703125u, 6103515625u, 30517578125u, 152587890625u,
    762939453125u, 3814697265625u, 19073486328125u, 95367431640625u, 476837158203125u,
    2384185791015625u, 11920928955078125u, 59604644775390625u, 298023223876953125u,
    1490116119384765625u, 7450580596923828125u};

// The largest power of five in one limb.
inline constexpr int kLimbPowerOfFive = 13;
static_assert(kPowersOfFive[kLimbPowerOfFive] >> 32 == 0 && kPowersOfFive[kLimbPowerOfFive + 1] >> 32 != 0,
              "5^13 is the largest power of five below 2^32");

// The largest number built: a reading's divisor 10^1125 (801 kept digits below
// 10^-324) shifted by 57 + 31 bits is under 3830 bits; the reference writer's numbers
// stay under 1200 bits.
inline constexpr int kLimbs = 128;

// A non-negative integer in 32-bit limbs, least significant first. `size` limbs are in
// use and the top one is nonzero; zero has size 0. Limbs past `size` hold garbage.
struct Wide {
  int size;
  std::uint32_t limb[kLimbs];

  void Set(std::uint64_t v) {
    size = 0;
    while (v) {
      limb[size++] = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }

  void Trim() {
    while (size > 0 && limb[size - 1] == 0) --size;
  }

  int BitLength() const { return size ? 32 * (size - 1) + bits::BitLength(limb[size - 1]) : 0; }

  void MultiplyBy(std::uint32_t m) {
    assert(m != 0 && "a multiplier of zero would leave a zero top limb");
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t t = std::uint64_t{limb[i]} * m + carry;
      limb[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) {
      assert(size < kLimbs && "big integer out of room");
      limb[size++] = static_cast<std::uint32_t>(carry);
    }
  }

  void Add(std::uint32_t v) {
    std::uint64_t carry = v;
    for (int i = 0; carry && i < size; ++i) {
      const std::uint64_t t = std::uint64_t{limb[i]} + carry;
      limb[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) {
      assert(size < kLimbs && "big integer out of room");
      limb[size++] = static_cast<std::uint32_t>(carry);
    }
  }

  void ShiftLeft(int by) {
    assert(by >= 0 && "shifts go left only");
    if (size == 0 || by == 0) return;
    const int words = by / 32;
    const int rest = by % 32;
    const int top = size + words + (rest ? 1 : 0);
    assert(top <= kLimbs && "big integer out of room");
    if (rest == 0) {
      for (int i = size - 1; i >= 0; --i) limb[i + words] = limb[i];
    } else {
      limb[size + words] = limb[size - 1] >> (32 - rest);
      for (int i = size - 1; i > 0; --i) limb[i + words] = (limb[i] << rest) | (limb[i - 1] >> (32 - rest));
      limb[words] = limb[0] << rest;
    }
    for (int i = 0; i < words; ++i) limb[i] = 0;
    size = top;
    Trim();
  }

  // *this *= 10^k, as a shift by k and a product by 5^k in steps of the largest power of
  // five in one limb.
  void MultiplyByPowerOfTen(int k) {
    ShiftLeft(k);
    for (; k >= kLimbPowerOfFive; k -= kLimbPowerOfFive)
      MultiplyBy(static_cast<std::uint32_t>(kPowersOfFive[kLimbPowerOfFive]));
    if (k > 0) MultiplyBy(static_cast<std::uint32_t>(kPowersOfFive[k]));
  }

  int Compare(const Wide& b) const {
    if (size != b.size) return size < b.size ? -1 : 1;
    for (int i = size - 1; i >= 0; --i)
      if (limb[i] != b.limb[i]) return limb[i] < b.limb[i] ? -1 : 1;
    return 0;
  }

  // floor(*this / v) for a quotient below 2^64, by long division in limbs (the quotient
  // digit guessed from the top two limbs over v's top limb, corrected at most twice, as in
  // Knuth's algorithm D). Both are changed; *inexact says whether a remainder is left.
  std::uint64_t DivideBy(Wide& v, bool* inexact) {
    assert(v.size > 0 && "division by zero");
    // Normalise: v's top limb gets its top bit set, which keeps each guess within two.
    const int norm = 32 - bits::BitLength(v.limb[v.size - 1]);
    v.ShiftLeft(norm);
    ShiftLeft(norm);
    const int n = v.size;
    if (size < n) {
      *inexact = size != 0;
      return 0;
    }
    assert(size < kLimbs && "big integer out of room");
    std::uint32_t* w = limb;
    w[size] = 0;
    const std::uint32_t* x = v.limb;
    const std::uint64_t base = std::uint64_t{1} << 32;
    std::uint64_t quotient = 0;
    for (int j = size - n; j >= 0; --j) {
      const std::uint64_t top = (std::uint64_t{w[j + n]} << 32) | w[j + n - 1];
      std::uint64_t guess = top / x[n - 1];
      std::uint64_t rest = top % x[n - 1];
      while (guess >= base || (n >= 2 && guess * x[n - 2] > ((rest << 32) | w[j + n - 2]))) {
        --guess;
        rest += x[n - 1];
        if (rest >= base) break;
      }
      std::uint64_t carry = 0;
      std::uint32_t borrow = 0;
      for (int i = 0; i < n; ++i) {
        const std::uint64_t product = guess * x[i] + carry;
        carry = product >> 32;
        const std::uint64_t diff = std::uint64_t{w[i + j]} - static_cast<std::uint32_t>(product) - borrow;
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
    bool restLeft = false;
    for (int i = 0; i < n; ++i) restLeft = restLeft || w[i] != 0;
    *inexact = restLeft;
    return quotient;
  }
};

}  // namespace text
}  // namespace vornik

#endif  // VORNIK_TEXT_WIDE_H

// The shortest decimal of a real, by the slow exact method WriteReal once used: Steele
// and White's and Burger and Dybvig's free-format digit generation in big integers. The
// tests hold WriteReal's texts against it. Plain C++ and integer arithmetic only, no test
// framework, so that the x87 precision tests use it too.
#ifndef VORNIK_TESTS_SHORTEST_REFERENCE_H
#define VORNIK_TESTS_SHORTEST_REFERENCE_H

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/wide.h"

namespace reference {

using vornik::bits::BitLength;
using vornik::text::kLimbs;
using vornik::text::Wide;

// Compares a + b with c.
inline int wide_compare_sum(const Wide& a, const Wide& b, const Wide& c) {
  const int n = a.size > b.size ? a.size : b.size;
  if (n + 1 < c.size) return -1;
  if (n > c.size) return 1;
  // The sum's limbs, most significant first, against c's; the sum is formed low to
  // high, so it is kept whole in a buffer of n + 1 limbs.
  std::uint32_t sum[kLimbs + 1];
  std::uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t t = std::uint64_t{i < a.size ? a.limb[i] : 0u} +
                            (i < b.size ? b.limb[i] : 0u) + carry;
    sum[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  sum[n] = static_cast<std::uint32_t>(carry);
  for (int i = n; i >= 0; --i) {
    const std::uint32_t ci = i < c.size ? c.limb[i] : 0u;
    if (sum[i] != ci) return sum[i] < ci ? -1 : 1;
  }
  return 0;
}

// a -= m * b, where the result is known not to be negative.
inline void wide_sub_mul(Wide& a, const Wide& b, std::uint32_t m) {
  std::uint64_t carry = 0;
  std::uint32_t borrow = 0;
  int i = 0;
  for (; i < b.size; ++i) {
    const std::uint64_t product = std::uint64_t{b.limb[i]} * m + carry;
    carry = product >> 32;
    const std::uint64_t diff =
        std::uint64_t{a.limb[i]} - static_cast<std::uint32_t>(product) - borrow;
    a.limb[i] = static_cast<std::uint32_t>(diff);
    borrow = static_cast<std::uint32_t>(diff >> 63);
  }
  for (; (carry || borrow) && i < a.size; ++i) {
    const std::uint64_t diff = std::uint64_t{a.limb[i]} - carry - borrow;
    a.limb[i] = static_cast<std::uint32_t>(diff);
    carry = 0;
    borrow = static_cast<std::uint32_t>(diff >> 63);
  }
  assert(carry == 0 && borrow == 0 && "subtracted more than there was");
  a.Trim();
}

// The digit loop's arithmetic, for 64-bit numbers and for big ones.

inline void times_ten(std::uint64_t& a) { a *= 10; }
inline void times_ten(Wide& a) { a.MultiplyBy(10); }  // zero stays zero

inline int compare(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
inline int compare(const Wide& a, const Wide& b) { return a.Compare(b); }

inline int compare_sum(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return compare(a + b, c);
}
inline int compare_sum(const Wide& a, const Wide& b, const Wide& c) {
  return wide_compare_sum(a, b, c);
}

// r / s, below 10, leaving the remainder in r.
inline std::uint32_t next_digit(std::uint64_t& r, std::uint64_t s) {
  const auto d = static_cast<std::uint32_t>(r / s);
  r -= d * s;
  return d;
}

// s's top limb lies in [2^27, 2^28), so 10s, and r below it, fit in s's limbs, and r's
// top limb over one more than s's top limb is the digit or one less.
inline std::uint32_t next_digit(Wide& r, const Wide& s) {
  assert(r.size <= s.size && "the remainder outgrew the scale");
  std::uint32_t d = 0;
  if (r.size == s.size) {
    d = r.limb[s.size - 1] / (s.limb[s.size - 1] + 1);
    if (d) wide_sub_mul(r, s, d);
  }
  if (r.Compare(s) >= 0) {
    wide_sub_mul(r, s, 1);
    ++d;
  }
  return d;
}

// Takes the digits of r/s (below 1) until the digits so far, or the digits with the
// last one raised, lie within m-/s below or m+/s above (`minus` may be `&plus`);
// `even` includes both ends. Writes the digits as chars and returns their count.
template <typename Number>
inline int take_digits(Number& r, const Number& s, Number& plus, Number* minus, bool even,
                char* digits) {
  const bool apart = minus != &plus;
  int count = 0;
  for (;;) {
    times_ten(r);
    times_ten(plus);
    if (apart) times_ten(*minus);
    std::uint32_t d = next_digit(r, s);
    assert(d <= 9 && "a digit above nine");
    const int low_reach = compare(r, *minus);
    const bool low = even ? low_reach <= 0 : low_reach < 0;
    const int high_reach = compare_sum(r, plus, s);
    const bool high = even ? high_reach >= 0 : high_reach > 0;
    if (low || high) {
      if (high && !low) {
        ++d;
      } else if (high && low) {
        const int half = compare_sum(r, r, s);
        if (half > 0 || (half == 0 && (d & 1))) ++d;
      }
      // A raised nine would carry, but then the digits before it, raised, were already
      // inside the interval, and the loop would have stopped there.
      assert(d <= 9 && "a raised last digit carried");
      digits[count++] = static_cast<char>('0' + d);
      return count;
    }
    digits[count++] = static_cast<char>('0' + d);
    assert(count < 17 && "more digits than a real ever needs");
  }
}

// The shortest digits of f * 2^e (f nonzero, below 2^53), by Steele and White's and
// Burger and Dybvig's free-format method in exact arithmetic. With r/s the value and
// m+/s, m-/s the distances to the midpoints with its neighbours (m- is half of m+ when
// f is a power of two above the least exponent: the real below is nearer), all scaled so
// that r/s is below 1, each step takes the next digit of r/s; it stops as soon as the
// digits so far, or the digits with the last one raised, lie inside the interval
// between the midpoints. The midpoints themselves read back to this real when f is
// even (ties go to the even mantissa), so the interval then includes them. Of the two
// candidates the nearer one wins, a tie going to the even digit.
// Writes the digits as chars and returns their count; *point is n with
// value = 0.digits * 10^n.
inline int shortest_digits(std::uint64_t f, int e, bool lower_nearer, char* digits,
                           int* point) {
  const bool even = (f & 1) == 0;
  Wide r, s, plus, minus_own;
  Wide* minus = lower_nearer ? &minus_own : &plus;
  const int ratio = lower_nearer ? 2 : 1;  // s doubled again when the gaps differ
  if (e >= 0) {
    r.Set(f);
    r.ShiftLeft(e + ratio);
    s.Set(std::uint64_t{2} << (ratio - 1));
    plus.Set(1);
    plus.ShiftLeft(e + ratio - 1);
    if (lower_nearer) {
      minus_own.Set(1);
      minus_own.ShiftLeft(e);
    }
  } else {
    r.Set(f << ratio);
    s.Set(1);
    s.ShiftLeft(ratio - e);
    plus.Set(std::uint64_t{1} << (ratio - 1));
    if (lower_nearer) minus_own.Set(1);
  }

  // k: the least power of ten above the value, estimated from the leading bit's
  // exponent t as ceil(t * log10 2) (never above the true one; log10 2 * 2^32 rounded
  // gives floor(t * log10 2) exactly for |t| < 1200), then raised once if the upper
  // midpoint reaches 10^k.
  const int top = BitLength(f) - 1 + e;
  const std::int64_t scaled = std::int64_t{top} * 1292913987;
  std::int64_t floor_log = scaled >= 0 ? scaled / (std::int64_t{1} << 32)
                                       : -((-scaled + (std::int64_t{1} << 32) - 1) >> 32);
  int k = static_cast<int>(floor_log) + (top != 0 ? 1 : 0);
  if (k >= 0) {
    s.MultiplyByPowerOfTen(k);
  } else {
    r.MultiplyByPowerOfTen(-k);
    plus.MultiplyByPowerOfTen(-k);
    if (lower_nearer) minus_own.MultiplyByPowerOfTen(-k);
  }
  const int reach = wide_compare_sum(r, plus, s);
  if (even ? reach >= 0 : reach > 0) {
    s.MultiplyBy(10);
    ++k;
  }

  *point = k;
  // While 20s fits in 64 bits, so do all of r, m+, m- and the sums compared (each is
  // at most 10s while digits are taken), and the digits come from plain division.
  if (s.size <= 2 && s.BitLength() <= 59) {
    auto narrow = [](const Wide& a) {
      return a.size == 0 ? std::uint64_t{0}
                         : a.size == 1 ? std::uint64_t{a.limb[0]}
                                       : (std::uint64_t{a.limb[1]} << 32) | a.limb[0];
    };
    std::uint64_t r64 = narrow(r), plus64 = narrow(plus), minus64 = narrow(*minus);
    return take_digits(r64, narrow(s), plus64, lower_nearer ? &minus64 : &plus64, even,
                       digits);
  }
  // Shift everything so that s's top limb lies in [2^27, 2^28): then 10r < 10s fits in
  // s's limbs, and the top limb of 10r over one more than s's top limb is the digit or
  // one less.
  const int lead = BitLength(s.limb[s.size - 1]);
  const int align = (28 - lead + 32) % 32;
  r.ShiftLeft(align);
  s.ShiftLeft(align);
  plus.ShiftLeft(align);
  if (lower_nearer) minus_own.ShiftLeft(align);
  return take_digits(r, s, plus, minus, even, digits);
}

// The layout rules applied to given digits (value 0.digits * 10^n): ECMAScript's
// Number-to-String.
inline std::string LayOut(bool negative, const std::string& digits, int n) {
  const int k = static_cast<int>(digits.size());
  std::string text = negative ? "-" : "";
  if (k <= n && n <= 21) {
    text += digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    text += digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    text += "0." + std::string(-n, '0') + digits;
  } else {
    text += digits.substr(0, 1);
    if (k > 1) text += "." + digits.substr(1);
    text += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
  }
  return text;
}

// The text WriteReal must write for the real with these bits.
inline std::string ShortestText(std::uint64_t bits) {
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return fraction ? "NaN" : negative ? "-Infinity" : "Infinity";
  if (biased == 0 && fraction == 0) return negative ? "-0" : "0";
  const std::uint64_t f = biased ? fraction | (std::uint64_t{1} << 52) : fraction;
  const int e = (biased ? biased : 1) - 1075;
  char digits[17];
  int point = 0;
  const int k = shortest_digits(f, e, fraction == 0 && biased > 1, digits, &point);
  return LayOut(negative, std::string(digits, k), point);
}

}  // namespace reference

#endif  // VORNIK_TESTS_SHORTEST_REFERENCE_H

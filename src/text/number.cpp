// Reals to and from text, exactly, in integer arithmetic only.
//
// A real is taken apart into its bits (sign, exponent, mantissa) and built back from
// them; no floating-point operation is used anywhere here, so the results do not
// depend on the floating-point unit's settings. The slow paths are exact big-integer
// arithmetic; the fast paths produce the same bits in fewer steps.
#include "number.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace vornik {
namespace text {

namespace {

constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kExponentMask = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t kDefaultNan = 0x7FF8000000000000u;

// Stores the bits straight into *out: a double held in a variable on the way could be
// loaded and stored by the x87 unit, which quiets signalling NaNs.
void store_bits(double* out, std::uint64_t bits) {
  static_assert(sizeof(double) == sizeof(std::uint64_t), "a real is 64 bits");
  std::memcpy(out, &bits, sizeof bits);
}

int bit_length32(std::uint32_t v) {
#if defined(__GNUC__)
  return v ? 32 - __builtin_clz(v) : 0;
#else
  int n = 0;
  while (v) { ++n; v >>= 1; }
  return n;
#endif
}

int bit_length64(std::uint64_t v) {
  const auto high = static_cast<std::uint32_t>(v >> 32);
  return high ? 32 + bit_length32(high) : bit_length32(static_cast<std::uint32_t>(v));
}

constexpr std::uint64_t kPow10[20] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
    1000000000u, 10000000000u, 100000000000u, 1000000000000u, 10000000000000u,
    100000000000000u, 1000000000000000u, 10000000000000000u, 100000000000000000u,
    1000000000000000000u, 10000000000000000000u};

constexpr std::uint32_t kPow5[14] = {1u, 5u, 25u, 125u, 625u, 3125u, 15625u, 78125u,
                                     390625u, 1953125u, 9765625u, 48828125u, 244140625u,
                                     1220703125u};

// ---- Big integers ----

// The largest number either direction builds: a reading's divisor 10^1125 (801 kept
// digits below 10^-324) shifted by 57 + 31 bits is under 3830 bits; the writer's
// numbers stay under 1200 bits.
constexpr int kNumLimbs = 128;

// A non-negative integer in 32-bit limbs, least significant first. `size` limbs are in
// use and the top one is nonzero; zero has size 0. Limbs past `size` hold garbage.
struct Wide {
  int size;
  std::uint32_t limb[kNumLimbs];
};

void wide_set(Wide& a, std::uint64_t v) {
  a.size = 0;
  while (v) {
    a.limb[a.size++] = static_cast<std::uint32_t>(v);
    v >>= 32;
  }
}

void wide_trim(Wide& a) {
  while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

int wide_bits(const Wide& a) {
  return a.size ? 32 * (a.size - 1) + bit_length32(a.limb[a.size - 1]) : 0;
}

void wide_mul_small(Wide& a, std::uint32_t m) {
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

void wide_add_small(Wide& a, std::uint32_t v) {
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

void wide_shift_left(Wide& a, int bits) {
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
void wide_mul_pow10(Wide& a, int k) {
  wide_shift_left(a, k);
  for (; k >= 13; k -= 13) wide_mul_small(a, kPow5[13]);
  if (k > 0) wide_mul_small(a, kPow5[k]);
}

int wide_compare(const Wide& a, const Wide& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

// Compares a + b with c.
int wide_compare_sum(const Wide& a, const Wide& b, const Wide& c) {
  const int n = a.size > b.size ? a.size : b.size;
  if (n + 1 < c.size) return -1;
  if (n > c.size) return 1;
  // The sum's limbs, most significant first, against c's; the sum is formed low to
  // high, so it is kept whole in a buffer of n + 1 limbs.
  std::uint32_t sum[kNumLimbs + 1];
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
void wide_sub_mul(Wide& a, const Wide& b, std::uint32_t m) {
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
  wide_trim(a);
}

// ---- Writing ----

// The digit loop's arithmetic, for 64-bit numbers and for big ones.

void times_ten(std::uint64_t& a) { a *= 10; }
void times_ten(Wide& a) { wide_mul_small(a, 10); }  // a may be zero, and stays so

int compare(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int compare(const Wide& a, const Wide& b) { return wide_compare(a, b); }

int compare_sum(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return compare(a + b, c); }
int compare_sum(const Wide& a, const Wide& b, const Wide& c) {
  return wide_compare_sum(a, b, c);
}

// r / s, below 10, leaving the remainder in r.
std::uint32_t next_digit(std::uint64_t& r, std::uint64_t s) {
  const auto d = static_cast<std::uint32_t>(r / s);
  r -= d * s;
  return d;
}

// s's top limb lies in [2^27, 2^28), so 10s, and r below it, fit in s's limbs, and r's
// top limb over one more than s's top limb is the digit or one less.
std::uint32_t next_digit(Wide& r, const Wide& s) {
  assert(r.size <= s.size && "the remainder outgrew the scale");
  std::uint32_t d = 0;
  if (r.size == s.size) {
    d = r.limb[s.size - 1] / (s.limb[s.size - 1] + 1);
    if (d) wide_sub_mul(r, s, d);
  }
  if (wide_compare(r, s) >= 0) {
    wide_sub_mul(r, s, 1);
    ++d;
  }
  return d;
}

// Takes the digits of r/s (below 1) until the digits so far, or the digits with the
// last one raised, lie within m-/s below or m+/s above (`minus` may be `&plus`);
// `even` includes both ends. Writes the digits as chars and returns their count.
template <typename Number>
int take_digits(Number& r, const Number& s, Number& plus, Number* minus, bool even,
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
int shortest_digits(std::uint64_t f, int e, bool lower_nearer, char* digits, int* point) {
  const bool even = (f & 1) == 0;
  Wide r, s, plus, minus_own;
  Wide* minus = lower_nearer ? &minus_own : &plus;
  const int ratio = lower_nearer ? 2 : 1;  // s doubled again when the gaps differ
  if (e >= 0) {
    wide_set(r, f);
    wide_shift_left(r, e + ratio);
    wide_set(s, std::uint64_t{2} << (ratio - 1));
    wide_set(plus, 1);
    wide_shift_left(plus, e + ratio - 1);
    if (lower_nearer) {
      wide_set(minus_own, 1);
      wide_shift_left(minus_own, e);
    }
  } else {
    wide_set(r, f << ratio);
    wide_set(s, 1);
    wide_shift_left(s, ratio - e);
    wide_set(plus, std::uint64_t{1} << (ratio - 1));
    if (lower_nearer) wide_set(minus_own, 1);
  }

  // k: the least power of ten above the value, estimated from the leading bit's
  // exponent t as ceil(t * log10 2) (never above the true one; log10 2 * 2^32 rounded
  // gives floor(t * log10 2) exactly for |t| < 1200), then raised once if the upper
  // midpoint reaches 10^k.
  const int top = bit_length64(f) - 1 + e;
  const std::int64_t scaled = std::int64_t{top} * 1292913987;
  std::int64_t floor_log = scaled >= 0 ? scaled / (std::int64_t{1} << 32)
                                       : -((-scaled + (std::int64_t{1} << 32) - 1) >> 32);
  int k = static_cast<int>(floor_log) + (top != 0 ? 1 : 0);
  if (k >= 0) {
    wide_mul_pow10(s, k);
  } else {
    wide_mul_pow10(r, -k);
    wide_mul_pow10(plus, -k);
    if (lower_nearer) wide_mul_pow10(minus_own, -k);
  }
  const int reach = wide_compare_sum(r, plus, s);
  if (even ? reach >= 0 : reach > 0) {
    wide_mul_small(s, 10);
    ++k;
  }

  *point = k;
  // While 20s fits in 64 bits, so do all of r, m+, m- and the sums compared (each is
  // at most 10s while digits are taken), and the digits come from plain division.
  if (s.size <= 2 && wide_bits(s) <= 59) {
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
  const int lead = bit_length32(s.limb[s.size - 1]);
  const int align = (28 - lead + 32) % 32;
  wide_shift_left(r, align);
  wide_shift_left(s, align);
  wide_shift_left(plus, align);
  if (lower_nearer) wide_shift_left(minus_own, align);
  return take_digits(r, s, plus, minus, even, digits);
}

char* put_uint(char* out, std::uint32_t v) {
  char buffer[10];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n > 0) *out++ = buffer[--n];
  return out;
}

// Lays out k digits with point n (value = 0.digits * 10^n) as ECMAScript does.
std::size_t lay_out(bool negative, const char* digits, int k, int n, char* out) {
  char* o = out;
  if (negative) *o++ = '-';
  if (k <= n && n <= 21) {
    std::memcpy(o, digits, k);
    o += k;
    for (int i = k; i < n; ++i) *o++ = '0';
  } else if (0 < n && n <= 21) {
    std::memcpy(o, digits, n);
    o += n;
    *o++ = '.';
    std::memcpy(o, digits + n, k - n);
    o += k - n;
  } else if (-6 < n && n <= 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = n; i < 0; ++i) *o++ = '0';
    std::memcpy(o, digits, k);
    o += k;
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, k - 1);
      o += k - 1;
    }
    *o++ = 'e';
    const int exponent = n - 1;
    *o++ = exponent < 0 ? '-' : '+';
    o = put_uint(o, static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent));
  }
  assert(static_cast<std::size_t>(o - out) <= kMaxRealChars && "text longer than promised");
  return static_cast<std::size_t>(o - out);
}

// ---- Reading ----

// The bits of the real nearest (q + t) * 2^be, where t is 0 when !inexact and strictly
// between 0 and 1 otherwise; ties go to the even mantissa. False when that rounds to an
// infinity.
bool assemble(std::uint64_t q, int be, bool inexact, bool negative, std::uint64_t* bits) {
  std::uint64_t m = 0;
  int e2 = -1074;
  if (q != 0) {
    const int top = be + bit_length64(q) - 1;
    e2 = top >= -1022 ? top - 52 : -1074;
    const int drop = e2 - be;
    if (drop <= 0) {
      // Every bit of q is kept; a fraction below q's last bit would be below m's too.
      assert(!inexact && "a fraction that no mantissa bit can hold");
      m = q << -drop;
    } else {
      bool half = false;
      if (drop < 64) {
        m = q >> drop;
        half = (q >> (drop - 1)) & 1;
        inexact = inexact || (q & ((std::uint64_t{1} << (drop - 1)) - 1)) != 0;
      } else if (drop == 64) {
        half = (q >> 63) != 0;
        inexact = inexact || (q << 1) != 0;
      } else {
        inexact = true;
      }
      if (half && (inexact || (m & 1))) ++m;
      if (m == (kHiddenBit << 1)) {
        m >>= 1;
        ++e2;
      }
    }
  }
  std::uint64_t out;
  if (m < kHiddenBit) {
    // A subnormal or zero; one rounded up to 2^52 falls in the branch below.
    assert((m == 0 || e2 == -1074) && "a normal real without its leading bit");
    out = m;
  } else {
    const int biased = e2 + 1075;
    if (biased >= 0x7FF) return false;
    out = (std::uint64_t{static_cast<std::uint32_t>(biased)} << 52) | (m & kMantissaMask);
  }
  *bits = out | (negative ? kSignBit : 0);
  return true;
}

// floor(u / v) for a quotient below 2^64, by long division in limbs (the quotient digit
// guessed from the top two limbs over v's top limb, corrected at most twice, as in
// Knuth's algorithm D). u and v are changed; *inexact says whether a remainder is left.
std::uint64_t wide_divide(Wide& u, Wide& v, bool* inexact) {
  assert(v.size > 0 && "division by zero");
  // Normalise: v's top limb gets its top bit set, which keeps each guess within two.
  const int norm = 32 - bit_length32(v.limb[v.size - 1]);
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

// How many significant digits a reading keeps. Every midpoint between neighbouring
// reals (and the one between the largest real and 2^1024, where reading overflows) is a
// dyadic rational with at most 767 significant decimal digits. If the first 800 digits
// of a decimal are kept as T and the rest is not all zeros, the decimal lies strictly
// between T and T + u (u the unit of the 800th digit); a midpoint inside that open
// interval would share T's leading position and be a multiple of u, which is
// impossible. So the decimal and T followed by one more nonzero digit lie on the same
// side of every midpoint and round to the same real.
constexpr int kKeptDigits = 800;

// Beyond these the exponent's value no longer matters: any nonzero decimal is far out
// of range either way, and sums of two such values stay far from overflowing.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number may not run straight into a letter, a digit or a point: "0x10", "01" and
// "1.5.2" are not numbers followed by something else, they are not numbers.
bool runs_on(char c) {
  return is_digit(c) || c == '.' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Matches a word at p; returns the pointer past it or null.
const char* match_word(const char* p, const char* word) {
  for (; *word; ++p, ++word)
    if (*p != *word) return nullptr;
  return runs_on(*p) ? nullptr : p;
}

// Reads the value digits * 10^exponent (digits nonzero, `count` significant digits
// starting at `first`, a '.' possibly among them, then a 1 when `tail` says nonzero
// digits were dropped) into bits. False on overflow.
bool read_slow(const char* first, int count, bool tail, int exponent, bool negative,
               std::uint64_t* bits) {
  Wide num;
  wide_set(num, 0);
  const char* c = first;
  int taken = 0;
  while (taken < count) {
    std::uint32_t chunk = 0;
    int chunk_digits = 0;
    for (; chunk_digits < 9 && taken < count; ++c) {
      if (*c == '.') continue;
      chunk = chunk * 10 + static_cast<std::uint32_t>(*c - '0');
      ++chunk_digits;
      ++taken;
    }
    wide_mul_small(num, static_cast<std::uint32_t>(kPow10[chunk_digits]));
    wide_add_small(num, chunk);
  }
  if (tail) {
    wide_mul_small(num, 10);
    wide_add_small(num, 1);
    --exponent;
  }
  if (exponent >= 0) {
    wide_mul_pow10(num, exponent);
    const int length = wide_bits(num);
    if (length <= 64) {
      std::uint64_t q = 0;
      for (int i = num.size - 1; i >= 0; --i) q = (q << 32) | num.limb[i];
      return assemble(q, 0, false, negative, bits);
    }
    // The top 64 bits, from limbs word, word + 1 and word + 2, and whether anything
    // below them is nonzero.
    const int low = length - 64;
    const int word = low / 32;
    const int shift = low % 32;
    auto limb_at = [&num](int i) -> std::uint64_t { return i < num.size ? num.limb[i] : 0; };
    std::uint64_t q = limb_at(word) >> shift | limb_at(word + 1) << (32 - shift);
    if (shift) q |= limb_at(word + 2) << (64 - shift);
    bool inexact = (num.limb[word] & ((std::uint32_t{1} << shift) - 1)) != 0;
    for (int i = 0; i < word && !inexact; ++i) inexact = num.limb[i] != 0;
    return assemble(q, low, inexact, negative, bits);
  }
  Wide den;
  wide_set(den, 1);
  wide_mul_pow10(den, -exponent);
  // Scale so that the quotient has 56 or 57 bits: 53 to keep, one to round on, and
  // more to spare; the remainder says whether anything lies below.
  const int shift = 56 - wide_bits(num) + wide_bits(den);
  if (shift >= 0) {
    wide_shift_left(num, shift);
  } else {
    wide_shift_left(den, -shift);
  }
  bool inexact = false;
  const std::uint64_t q = wide_divide(num, den, &inexact);
  return assemble(q, -shift, inexact, negative, bits);
}

}  // namespace

std::size_t WriteReal(double x, char* out) {
  // Copied from x's own storage: passing it on by value could go through the x87 unit.
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool negative = (bits & kSignBit) != 0;
  const int biased = static_cast<int>((bits & kExponentMask) >> 52);
  const std::uint64_t fraction = bits & kMantissaMask;
  char* o = out;
  if (biased == 0x7FF) {
    const char* word = fraction ? "NaN" : negative ? "-Infinity" : "Infinity";
    const std::size_t n = std::strlen(word);
    std::memcpy(out, word, n);
    return n;
  }
  if (biased == 0 && fraction == 0) {
    if (negative) *o++ = '-';
    *o++ = '0';
    return static_cast<std::size_t>(o - out);
  }
  const std::uint64_t f = biased ? fraction | kHiddenBit : fraction;
  const int e = (biased ? biased : 1) - 1075;

  // A whole number below 2^53 is its own shortest decimal: its neighbours are at most
  // one away, so no shorter decimal reads back to it.
  if (e <= 0 && e > -53 && (f & ((std::uint64_t{1} << -e) - 1)) == 0) {
    std::uint64_t whole = f >> -e;
    char digits[16];
    int n = 0;
    while (whole >= 100000000) {
      // Eight digits at a time keep most of the work in 32-bit division.
      auto low = static_cast<std::uint32_t>(whole % 100000000);
      whole /= 100000000;
      for (int i = 0; i < 8; ++i, low /= 10) digits[n++] = static_cast<char>('0' + low % 10);
    }
    auto rest = static_cast<std::uint32_t>(whole);
    do {
      digits[n++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest);
    if (negative) *o++ = '-';
    while (n > 0) *o++ = digits[--n];
    return static_cast<std::size_t>(o - out);
  }

  char digits[17];
  int point = 0;
  const bool lower_nearer = fraction == 0 && biased > 1;
  const int k = shortest_digits(f, e, lower_nearer, digits, &point);
  return lay_out(negative, digits, k, point, out);
}

const char* ReadReal(const char* p, double* out) {
  const char* c = p;
  const bool negative = *c == '-';
  if (negative) ++c;
  if (*c == 'I') {
    const char* end = match_word(c, "Infinity");
    if (end) store_bits(out, kExponentMask | (negative ? kSignBit : 0));
    return end;
  }
  if (*c == 'N' && !negative) {
    const char* end = match_word(c, "NaN");
    if (end) store_bits(out, kDefaultNan);
    return end;
  }

  const char* int_begin = c;
  if (*c == '0') {
    ++c;
  } else if (*c >= '1' && *c <= '9') {
    while (is_digit(*c)) ++c;
  } else {
    return nullptr;
  }
  const char* int_end = c;
  if (*c == '.') {
    ++c;
    if (!is_digit(*c)) return nullptr;
    while (is_digit(*c)) ++c;
  }
  const char* digits_end = c;
  std::int64_t exponent = 0;
  if (*c == 'e' || *c == 'E') {
    ++c;
    const bool below = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    if (!is_digit(*c)) return nullptr;
    for (; is_digit(*c); ++c)
      if (exponent < kExponentCap) exponent = exponent * 10 + (*c - '0');
    if (below) exponent = -exponent;
  }
  if (runs_on(*c)) return nullptr;
  const char* end = c;

  // value = 0.d1d2... * 10^point, d1 the first nonzero digit; each leading zero skipped
  // moves the point one place.
  std::int64_t point = int_end - int_begin;
  c = int_begin;
  while (c < digits_end && (*c == '0' || *c == '.')) {
    if (*c == '0') --point;
    ++c;
  }
  if (c == digits_end) {
    store_bits(out, negative ? kSignBit : 0);
    return end;
  }
  const char* first = c;
  // Keep up to kKeptDigits digits, the last kept nonzero one ending them; note whether
  // any nonzero digit lies beyond.
  int seen = 0;
  int count = 0;
  std::uint64_t head = 0;  // the first 19 digits
  for (; c < digits_end && seen < kKeptDigits; ++c) {
    if (*c == '.') continue;
    ++seen;
    if (seen <= 19) head = head * 10 + static_cast<std::uint64_t>(*c - '0');
    if (*c != '0') count = seen;
  }
  bool tail = false;
  for (; c < digits_end && !tail; ++c) tail = *c != '0' && *c != '.';
  // The digit standing for the dropped ones goes right after the last kept one.
  if (tail) count = seen;

  point += exponent;
  if (point > 309) return nullptr;  // at least 10^309: beyond the largest real
  std::uint64_t bits = 0;
  if (point < -324) {
    // Below 10^-325, under half the least subnormal.
    bits = negative ? kSignBit : 0;
  } else {
    const int scale = static_cast<int>(point) - count;  // value = digits * 10^scale
    bool done = false;
    if (!tail && count <= 19 && scale >= 0 && scale <= 19) {
      // A whole number below 2^64 needs only its rounding to 53 bits. head holds the
      // first min(seen, 19) digits, those past `count` zeros.
      std::uint64_t digits = head / kPow10[(seen < 19 ? seen : 19) - count];
      if (digits <= UINT64_MAX / kPow10[scale]) {
        if (!assemble(digits * kPow10[scale], 0, false, negative, &bits)) return nullptr;
        done = true;
      }
    }
    if (!done && !read_slow(first, count, tail, scale, negative, &bits)) return nullptr;
  }
  store_bits(out, bits);
  return end;
}

}  // namespace text
}  // namespace vornik

// Reals to and from text, exactly, in integer arithmetic only.
//
// A real is taken apart into its bits (sign, exponent, mantissa) and built back from
// them; no floating-point operation is used anywhere here, so the results do not
// depend on the floating-point unit's settings. Writing takes a fixed number of steps
// for any real: three 64 x 128-bit products with a table of powers of ten. Reading
// decides almost every decimal from its first 19 digits with one such product and
// falls back on exact big-integer arithmetic for the rare rest.
#include "number.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "powers_of_ten.h"
#include "wide.h"

// How a 64 x 64-bit product is formed: by the compiler's 128-bit integers where it has
// them, by the x64 intrinsic on MSVC, else (32-bit builds) from 32-bit products.
// VORNIK_PORTABLE_CONVERSIONS picks the last anywhere, so that tests run it.
#if defined(__SIZEOF_INT128__) && !defined(VORNIK_PORTABLE_CONVERSIONS)
#define VORNIK_WIDE_PRODUCTS 1
#elif defined(_MSC_VER) && defined(_M_X64) && !defined(VORNIK_PORTABLE_CONVERSIONS)
#define VORNIK_UMUL128 1
#include <intrin.h>
#endif

namespace vornik {
namespace text {

namespace {

using bits::BitLength;
using bits::kExponentBits;
using bits::kFractionBits;
using bits::kHiddenBit;
using bits::kSignBit;
constexpr std::uint64_t kDefaultNan = 0x7FF8000000000000u;

constexpr std::uint64_t kPow10[20] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
    1000000000u, 10000000000u, 100000000000u, 1000000000000u, 10000000000000u,
    100000000000000u, 1000000000000000u, 10000000000000000u, 100000000000000000u,
    1000000000000000000u, 10000000000000000000u};

// ---- 128-bit products ----

// A 64 x 64-bit product.
struct Product {
  std::uint64_t high;
  std::uint64_t low;
};

Product Multiply(std::uint64_t a, std::uint64_t b) {
#if defined(VORNIK_WIDE_PRODUCTS)
  __extension__ typedef unsigned __int128 Wide128;
  const Wide128 p = static_cast<Wide128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#elif defined(VORNIK_UMUL128)
  std::uint64_t high;
  const std::uint64_t low = _umul128(a, b, &high);
  return {high, low};
#else
  // Four 32 x 32-bit products. The middle sum is below 3 * 2^32, so nothing overflows.
  const std::uint64_t a0 = static_cast<std::uint32_t>(a);
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = static_cast<std::uint32_t>(b);
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t middle = (p00 >> 32) + static_cast<std::uint32_t>(p01) +
                               static_cast<std::uint32_t>(p10);
  return {a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
          (middle << 32) | static_cast<std::uint32_t>(p00)};
#endif
}

// floor(n / 10) for any n: n * ceil(2^67 / 10) / 2^67 exceeds n / 10 by n / (5 * 2^67),
// under a tenth.
std::uint64_t Tenth(std::uint64_t n) { return Multiply(n, 0xCCCCCCCCCCCCCCCDu).high >> 3; }

// floor(q log10 2), floor(q log10 2 + log10 3/4) and floor(j log2 10) as a product and a
// shift, exact for q in [-1074, 971] and j in [-342, 324] (tools/powers_of_ten.py checks
// them); the shift of a negative product is arithmetic on every compiler we build with.
int FloorLog10Pow2(int q) { return (q * 315653) >> 20; }
int FloorLog10ThreeQuartersPow2(int q) { return (q * 315653 - 131237) >> 20; }
int FloorLog2Pow10(int j) { return (j * 1741647) >> 19; }

// 10^j's significand T, two words, high first: 10^j = (T - d) * 2^(FloorLog2Pow10(j) -
// 127), 2^127 <= T < 2^128, 0 <= d < 1, and d = 0 for j in [0, kExactPowersOfTen].
const std::uint64_t* PowerOfTen(int j) {
  assert(j >= kMinPowerOfTen && j <= kMaxPowerOfTen && "a power of ten beyond the table");
  return kPowersOfTen[j - kMinPowerOfTen];
}

// ---- Writing ----

// x = m * 2^q * 10^-k rounded to odd (floor(x), its last bit set when x is not whole),
// given t = 10^-k's significand T and multiplier = m * 2^h, where h = q +
// FloorLog2Pow10(-k) + 1 makes x = (T - d) * multiplier / 2^128.
// The product T * multiplier / 2^128 exceeds x by d * multiplier / 2^128, less than
// multiplier / 2^128. For every q, and over every m the writer forms for q (4c - 2,
// 4c - 1, 4c, 4c + 2 for each of its mantissas c), tools/powers_of_ten.py finds the
// least distance from an x that is not whole to the nearest whole number, exactly, and
// checks that it is at least multiplier / 2^128 (it is 2^4.5 times that or more). So the
// product's integer part is floor(x), and its 128-bit fraction is below the multiplier
// exactly when x is whole.
std::uint64_t RoundToOdd(const std::uint64_t* t, std::uint64_t multiplier) {
  const Product high = Multiply(t[0], multiplier);
  const Product low = Multiply(t[1], multiplier);
  const std::uint64_t middle = high.low + low.high;
  const std::uint64_t whole = high.high + (middle < high.low ? 1 : 0);
  const bool inexact = middle != 0 || low.low >= multiplier;
  return whole | (inexact ? 1 : 0);
}

// digits * 10^exponent; digits below 10^17.
struct Decimal {
  std::uint64_t digits;
  int exponent;
};

// The shortest decimal that reads back to c * 2^q (c nonzero and below 2^53, q in
// [-1074, 971]); of several, the nearest, a tie going to the even one. This is
// Giulietti's Schubfach method.
//
// What reads back to v = c * 2^q is the interval R from (c - 1/2) * 2^q to (c + 1/2) *
// 2^q, or from (c - 1/4) * 2^q when c = 2^52 above the least exponent (the real below is
// then twice as near); R includes its ends when c is even, since a tie reads back to the
// even mantissa. k is the largest with 10^k at most R's width (2^q, or 3/4 * 2^q), so R
// holds at least one multiple of 10^k, and at most one of 10^(k+1), being narrower.
//  - A multiple of 10^(k+1) in R is the answer: every shorter decimal is such a multiple.
//  - Otherwise the answer is a multiple of 10^k, and of those the nearest to v are s *
//    10^k and (s + 1) * 10^k, s = floor(v / 10^k): one or both lie in R.
// Everything is scaled by 4 * 10^-k, where v and R's ends are 4c, 4c + 2 and 4c - 2 (or
// 4c - 1) times 2^q * 10^-k, rounded to odd: a rounding to odd compares with an even
// whole number just as the exact value does (it is odd unless exact), and every
// candidate, and every midpoint between two, is even at this scale.
Decimal Shortest(std::uint64_t c, int q) {
  const bool closerBelow = c == kHiddenBit && q > -1074;
  const int k = closerBelow ? FloorLog10ThreeQuartersPow2(q) : FloorLog10Pow2(q);
  const std::uint64_t* t = PowerOfTen(-k);
  const int h = q + FloorLog2Pow10(-k) + 1;
  assert(h >= 0 && h <= 4 && "a multiplier that would not fit in 64 bits");
  const std::uint64_t v = RoundToOdd(t, (c << 2) << h);
  const std::uint64_t low = RoundToOdd(t, ((c << 2) - (closerBelow ? 1 : 2)) << h);
  const std::uint64_t high = RoundToOdd(t, ((c << 2) + 2) << h);
  const std::uint64_t open = c & 1;  // an odd c excludes R's ends
  // n * 10^k lies in R: for n * 10^k at most v, above R's lower end; else below its upper.
  auto reachesLow = [low, open](std::uint64_t n) { return low + open <= n << 2; };
  auto reachesHigh = [high, open](std::uint64_t n) { return (n << 2) + open <= high; };

  const std::uint64_t s = v >> 2;
  const std::uint64_t tens = Tenth(s) * 10;
  const bool tensIn = reachesLow(tens);
  const bool nextTensIn = reachesHigh(tens + 10);
  if (tensIn || nextTensIn) {
    assert(!(tensIn && nextTensIn) && "two multiples of 10^(k+1) within reach");
    return {tensIn ? tens : tens + 10, k};
  }
  const bool sIn = reachesLow(s);
  const bool nextIn = reachesHigh(s + 1);
  if (sIn != nextIn) return {sIn ? s : s + 1, k};
  assert(sIn && "no multiple of 10^k within reach");
  // Both: the nearer to v; 4s + 2 is their midpoint.
  const std::uint64_t middle = (s << 2) + 2;
  return {v < middle || (v == middle && (s & 1) == 0) ? s : s + 1, k};
}

// "00", "01", ..., "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// n, below 10^8, as eight digits.
void PutEight(std::uint32_t n, char* out) {
  const std::uint32_t high = n / 10000;
  const std::uint32_t low = n % 10000;
  std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

// Writes an exponent, below 1000.
char* PutExponent(char* out, std::uint32_t v) {
  assert(v < 1000 && "an exponent of four digits");
  if (v >= 100) {
    *out++ = static_cast<char>('0' + v / 100);
    v %= 100;
  } else if (v < 10) {
    *out++ = static_cast<char>('0' + v);
    return out;
  }
  std::memcpy(out, kDigitPairs + 2 * v, 2);
  return out + 2;
}

// Copies k digits, at most `most` of them. kPadded: as a fixed `most` bytes, in place of
// a copy of a length known only now; the bytes past the k digits are written over later
// or left past the end.
template <bool kPadded>
void CopyDigits(char* o, const char* digits, int k, int most) {
  if (kPadded)
    std::memcpy(o, digits, static_cast<std::size_t>(most));
  else
    std::memcpy(o, digits, static_cast<std::size_t>(k));
}

// Lays out k digits with point n (value = 0.digits * 10^n) as ECMAScript does. kPadded:
// the digits may be copied as fixed 17 (or, after the first, 16) bytes (CopyDigits),
// so 17 bytes from `digits` must be readable, and bytes may be written past the length
// returned, up to kMaxRealChars in all.
template <bool kPadded>
std::size_t LayOut(bool negative, const char* digits, int k, int n, char* out) {
  char* o = out;
  if (negative) *o++ = '-';
  if (k <= n && n <= 21) {
    CopyDigits<kPadded>(o, digits, k, 17);  // 17 bytes from out + 1 at most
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
    CopyDigits<kPadded>(o, digits, k, 17);  // from out + 8 at most: up to kMaxRealChars
    o += k;
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      CopyDigits<kPadded>(o, digits + 1, k - 1, 16);  // from out + 3 at most
      o += k - 1;
    }
    *o++ = 'e';
    const int exponent = n - 1;
    *o++ = exponent < 0 ? '-' : '+';
    o = PutExponent(o, static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent));
  }
  assert(static_cast<std::size_t>(o - out) <= kMaxRealChars && "text longer than promised");
  return static_cast<std::size_t>(o - out);
}

// Writes digits * 10^exponent (digits nonzero) as ECMAScript lays it out.
template <bool kPadded>
std::size_t PutDecimal(bool negative, Decimal d, char* out) {
  assert(d.digits != 0 && d.digits < kPow10[17] && "more than 17 digits");
  // All 17 digits, leading zeros too, in a nine-digit and an eight-digit half; then the
  // zeros at either end are skipped, a whole half at a time where it is zero. Past them,
  // room for LayOut to read 17 bytes from any of them.
  char buffer[17 + 16];
  std::memset(buffer + 17, '0', 16);
  const std::uint64_t upper = d.digits / 100000000;
  const auto lower = static_cast<std::uint32_t>(d.digits - upper * 100000000);
  const auto middle = static_cast<std::uint32_t>(upper % 100000000);
  buffer[0] = static_cast<char>('0' + upper / 100000000);
  PutEight(middle, buffer + 1);
  PutEight(lower, buffer + 9);
  int first = upper ? 0 : 9;
  while (buffer[first] == '0') ++first;
  int last = lower ? 16 : middle ? 8 : 0;
  while (buffer[last] == '0') --last;
  return LayOut<kPadded>(negative, buffer + first, last - first + 1, 17 - first + d.exponent, out);
}

// The number of decimal digits of n, nonzero and below 10^19: from its bit length,
// whose digits differ by at most one across the numbers of that length.
int DecimalDigits(std::uint64_t n) {
  const int guess = (BitLength(n) * 1233) >> 12;  // floor(bits * log10 2), or one less
  return guess + (n >= kPow10[guess] ? 1 : 0);
}

// Writes n, nonzero and below 10^16, as a whole number, its digits straight into place
// from the last.
std::size_t PutWhole(bool negative, std::uint64_t n, char* out) {
  char* o = out;
  if (negative) *o++ = '-';
  char* const end = o + DecimalDigits(n);
  char* b = end;
  while (n >= 100) {
    const std::uint64_t rest = n / 100;
    b -= 2;
    std::memcpy(b, kDigitPairs + 2 * (n - rest * 100), 2);
    n = rest;
  }
  if (n >= 10)
    std::memcpy(b - 2, kDigitPairs + 2 * n, 2);
  else
    b[-1] = static_cast<char>('0' + n);
  return static_cast<std::size_t>(end - out);
}

// ---- Reading ----

// The bits of the real nearest (q + t) * 2^be, where t is 0 when !inexact and strictly
// between 0 and 1 otherwise; ties go to the even mantissa. False when that rounds to an
// infinity.
bool Assemble(std::uint64_t q, int be, bool inexact, bool negative, std::uint64_t* bits) {
  std::uint64_t m = 0;
  int e2 = -1074;
  if (q != 0) {
    const int top = be + BitLength(q) - 1;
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
    out = (std::uint64_t{static_cast<std::uint32_t>(biased)} << 52) | (m & kFractionBits);
  }
  *bits = out | (negative ? kSignBit : 0);
  return true;
}

// How the one product with the table ends.
enum class Outcome { Read, TooLarge, Undecided };

// The real nearest w * 10^j (w nonzero, j in [kMinPowerOfTen, 308]), when one product
// with the table decides it: Eisel and Lemire's method.
//
// With w shifted up to W = w * 2^l in [2^63, 2^64) and T = 10^j's significand, the 192-
// bit product P = W * T exceeds the exact W * (T - d) by W * d, less than 2^64 units. P's
// top 64 bits, and whether the bits below them are zero, are all the rounding needs.
// When the bits below them, as a number, are 2^64 or more, the exact product has the
// same top 64 bits and its bits below are not zero either: decided. When T is exact
// (0 <= j <= 55), so is P: decided. Otherwise the exact product may lie just below a
// boundary that P reaches, and only exact arithmetic can tell.
Outcome ReadFast(std::uint64_t w, int j, bool negative, std::uint64_t* bits) {
  const int l = 64 - BitLength(w);
  const std::uint64_t shifted = w << l;
  const std::uint64_t* t = PowerOfTen(j);
  const Product high = Multiply(shifted, t[0]);
  const Product low = Multiply(shifted, t[1]);
  // P = p2 * 2^128 + p1 * 2^64 + low.low, at least 2^190.
  const std::uint64_t p1 = high.low + low.high;
  const std::uint64_t p2 = high.high + (p1 < high.low ? 1 : 0);
  // The top 64 bits, and the bits of those below that lie 2^64 and up.
  const bool topBit = (p2 >> 63) != 0;
  const std::uint64_t top = topBit ? p2 : (p2 << 1) | (p1 >> 63);
  const std::uint64_t below = topBit ? p1 : p1 & ~kSignBit;
  const bool exact = j >= 0 && j <= kExactPowersOfTen;
  if (!exact && below == 0) return Outcome::Undecided;
  const bool inexact = !exact || below != 0 || low.low != 0;
  // P = top * 2^(128 or 127) + the rest, w = W * 2^-l, and 10^j = (T - d) *
  // 2^(FloorLog2Pow10(j) - 127).
  const int scale = (topBit ? 128 : 127) + FloorLog2Pow10(j) - 127 - l;
  if (!Assemble(top, scale, inexact, negative, bits)) return Outcome::TooLarge;
  return Outcome::Read;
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the digit at p, or 10 or more for a byte that is no digit.
unsigned DigitAt(const char* p) { return static_cast<unsigned char>(*p - '0'); }

// Whether the eight bytes at p are digits; no byte past the first that is not is read.
bool EightDigitsAt(const char* p) {
  for (int i = 0; i < 8; ++i)
    if (DigitAt(p + i) >= 10) return false;
  return true;
}

// The eight digits at p as a number: neighbouring groups of digits are joined at once,
// pairs, then fours, then the eight, by whole-word multiplications, in place of eight
// steps that each wait for the one before.
std::uint64_t EightDigits(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);  // the first digit in the lowest byte
#endif
  v = ((v & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  return ((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
}

// A number may not run straight into a letter, a digit or a point: "0x10", "01" and
// "1.5.2" are not numbers followed by something else, they are not numbers.
bool RunsOn(char c) {
  return IsDigit(c) || c == '.' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Refuses a number: null, and with kTell where and why in `*stop`.
template <bool kTell>
std::nullptr_t Refused(NumberStop* stop, const char* at, NumberFault fault) {
  if (kTell) {
    stop->at = at;
    stop->fault = fault;
  }
  return nullptr;
}

// Matches a word at p; returns the pointer past it, or null, refused at the first byte
// that differs (`mismatch`) or at a byte that runs on from the word.
template <bool kTell>
const char* MatchWord(const char* p, const char* word, NumberFault mismatch, NumberStop* stop) {
  for (; *word; ++p, ++word)
    if (*p != *word) return Refused<kTell>(stop, p, mismatch);
  return RunsOn(*p) ? Refused<kTell>(stop, p, NumberFault::RunsOn) : p;
}

// Reads the value digits * 10^exponent (digits nonzero, `count` significant digits
// starting at `first`, a '.' possibly among them, then a 1 when `tail` says nonzero
// digits were dropped) into bits. False on overflow.
bool ReadSlow(const char* first, int count, bool tail, int exponent, bool negative,
               std::uint64_t* bits) {
  Wide num;
  num.Set(0);
  const char* c = first;
  int taken = 0;
  while (taken < count) {
    std::uint32_t chunk = 0;
    int chunkDigits = 0;
    for (; chunkDigits < 9 && taken < count; ++c) {
      if (*c == '.') continue;
      chunk = chunk * 10 + static_cast<std::uint32_t>(*c - '0');
      ++chunkDigits;
      ++taken;
    }
    num.MultiplyBy(static_cast<std::uint32_t>(kPow10[chunkDigits]));
    num.Add(chunk);
  }
  if (tail) {
    num.MultiplyBy(10);
    num.Add(1);
    --exponent;
  }
  if (exponent >= 0) {
    num.MultiplyByPowerOfTen(exponent);
    const int length = num.BitLength();
    if (length <= 64) {
      std::uint64_t q = 0;
      for (int i = num.size - 1; i >= 0; --i) q = (q << 32) | num.limb[i];
      return Assemble(q, 0, false, negative, bits);
    }
    // The top 64 bits, from limbs word, word + 1 and word + 2, and whether anything
    // below them is nonzero.
    const int low = length - 64;
    const int word = low / 32;
    const int shift = low % 32;
    auto limbAt = [&num](int i) -> std::uint64_t { return i < num.size ? num.limb[i] : 0; };
    std::uint64_t q = limbAt(word) >> shift | limbAt(word + 1) << (32 - shift);
    if (shift) q |= limbAt(word + 2) << (64 - shift);
    bool inexact = (num.limb[word] & ((std::uint32_t{1} << shift) - 1)) != 0;
    for (int i = 0; i < word && !inexact; ++i) inexact = num.limb[i] != 0;
    return Assemble(q, low, inexact, negative, bits);
  }
  Wide den;
  den.Set(1);
  den.MultiplyByPowerOfTen(-exponent);
  // Scale so that the quotient has 56 or 57 bits: 53 to keep, one to round on, and
  // more to spare; the remainder says whether anything lies below.
  const int shift = 56 - num.BitLength() + den.BitLength();
  if (shift >= 0) {
    num.ShiftLeft(shift);
  } else {
    den.ShiftLeft(-shift);
  }
  bool inexact = false;
  const std::uint64_t q = num.DivideBy(den, &inexact);
  return Assemble(q, -shift, inexact, negative, bits);
}

// The exact reading, for what one product cannot decide: the digits from `first`, the
// first significant one, to `end` (a point may be among them), with value 0.d1d2... *
// 10^point; the first kKeptDigits of them are kept.
bool ReadExact(const char* first, const char* end, int point, bool negative,
                std::uint64_t* bits) {
  int seen = 0;
  int count = 0;
  const char* c = first;
  for (; c < end && seen < kKeptDigits; ++c) {
    if (*c == '.') continue;
    ++seen;
    if (*c != '0') count = seen;
  }
  bool tail = false;
  for (; c < end && !tail; ++c) tail = *c != '0' && *c != '.';
  // The digit standing for the dropped ones goes right after the last kept one.
  if (tail) count = seen;
  return ReadSlow(first, count, tail, point - count, negative, bits);
}

template <bool kPadded>
std::size_t WriteBits(const std::uint64_t bits, char* out) {
  const bool negative = (bits & kSignBit) != 0;
  const int biased = static_cast<int>((bits & kExponentBits) >> 52);
  const std::uint64_t fraction = bits & kFractionBits;
  if (biased == 0x7FF) {
    const char* word = fraction ? "NaN" : negative ? "-Infinity" : "Infinity";
    const std::size_t n = std::strlen(word);
    std::memcpy(out, word, n);
    return n;
  }
  if (biased == 0 && fraction == 0) {
    char* o = out;
    if (negative) *o++ = '-';
    *o++ = '0';
    return static_cast<std::size_t>(o - out);
  }
  const std::uint64_t c = biased ? fraction | kHiddenBit : fraction;
  const int q = (biased ? biased : 1) - 1075;
  // A whole number below 2^53 is its own shortest decimal: its neighbours are at most
  // one away, so no shorter decimal reads back to it.
  if (q <= 0 && q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0)
    return PutWhole(negative, c >> -q, out);
  return PutDecimal<kPadded>(negative, Shortest(c, q), out);
}

}  // namespace

std::size_t WriteReal(std::uint64_t x, char* out) { return WriteBits<false>(x, out); }

std::size_t WriteRealInRoom(std::uint64_t x, char* out) { return WriteBits<true>(x, out); }

namespace {

// ReadReal, with kTell a refusal told in `*stop`.
template <bool kTell>
const char* Read(const char* p, std::uint64_t* out, NumberStop* stop) {
  const char* c = p;
  const bool negative = *c == '-';
  if (negative) ++c;
  if (*c == 'I') {
    const char* end = MatchWord<kTell>(c, "Infinity", NumberFault::ExpectedInfinity, stop);
    if (end) *out = kExponentBits | (negative ? kSignBit : 0);
    return end;
  }
  if (*c == 'N' && !negative) {
    const char* end = MatchWord<kTell>(c, "NaN", NumberFault::ExpectedNaN, stop);
    if (end) *out = kDefaultNan;
    return end;
  }

  // One pass over the digits: the first 19 significant ones make w, the value is about
  // w * 10^scale, and `tail` says whether a nonzero digit was dropped.
  std::uint64_t w = 0;
  int kept = 0;
  std::int64_t scale = 0;
  bool tail = false;
  const char* first = nullptr;  // the first significant digit
  if (*c >= '1' && *c <= '9') {
    first = c;
    for (unsigned d; kept < 19 && (d = DigitAt(c)) < 10; ++c, ++kept) w = w * 10 + d;
    for (; IsDigit(*c); ++c) {
      ++scale;
      tail = tail || *c != '0';
    }
    // A whole number of at most 15 digits, the most common number in a text, is below
    // 2^53 and so exactly a real: its bits are put together from it directly.
    if (kept <= 15 && !RunsOn(*c)) {
      const int top = BitLength(w) - 1;
      *out = (negative ? kSignBit : 0) | std::uint64_t{static_cast<unsigned>(1023 + top)} << 52 |
             ((w << (52 - top)) & kFractionBits);
      return c;
    }
  } else if (*c == '0') {
    ++c;
  } else {
    // After a '-', a digit was wanted; else no number starts here at all ('I' and 'N'
    // were taken above).
    return Refused<kTell>(stop, c, c == p ? NumberFault::NoNumber : NumberFault::ExpectedDigit);
  }
  if (*c == '.') {
    ++c;
    if (!IsDigit(*c)) return Refused<kTell>(stop, c, NumberFault::ExpectedDigitAfterPoint);
    if (!first) {
      for (; *c == '0'; ++c) --scale;
      if (IsDigit(*c)) first = c;
    }
    // A fraction is long in a real written in full: eight digits a step while eight lie
    // ahead within the 19 kept.
    const int before = kept;
    for (; kept <= 19 - 8 && EightDigitsAt(c); c += 8, kept += 8) w = w * 100000000 + EightDigits(c);
    for (unsigned d; kept < 19 && (d = DigitAt(c)) < 10; ++c, ++kept) w = w * 10 + d;
    scale -= kept - before;
    for (; IsDigit(*c); ++c) tail = tail || *c != '0';
  }
  const char* digitsEnd = c;
  std::int64_t exponent = 0;
  if (*c == 'e' || *c == 'E') {
    ++c;
    const bool below = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    if (!IsDigit(*c)) return Refused<kTell>(stop, c, NumberFault::ExpectedExponentDigit);
    for (; IsDigit(*c); ++c)
      if (exponent < kExponentCap) exponent = exponent * 10 + (*c - '0');
    if (below) exponent = -exponent;
  }
  if (RunsOn(*c)) return Refused<kTell>(stop, c, NumberFault::RunsOn);
  const char* end = c;

  if (!first) {
    *out = negative ? kSignBit : 0;
    return end;
  }
  // value = 0.d1d2... * 10^point, d1 the first significant digit.
  const std::int64_t point = scale + kept + exponent;
  if (point > 309) return Refused<kTell>(stop, p, NumberFault::TooLarge);  // at least 10^309: beyond the largest real
  std::uint64_t bits = negative ? kSignBit : 0;
  if (point > -324) {  // else below 10^-324, under half the least subnormal: a zero
    const int j = static_cast<int>(point) - kept;  // in [-342, 308]
    Outcome outcome = Outcome::Read;
    if (j == 0 && !tail) {
      // A whole number below 10^19 needs only its rounding to 53 bits; it fits.
      Assemble(w, 0, false, negative, &bits);
    } else {
      outcome = ReadFast(w, j, negative, &bits);
    }
    if (tail && outcome == Outcome::Read) {
      // The value lies strictly between w * 10^j and (w + 1) * 10^j: where both read as
      // the same real, so does everything between.
      std::uint64_t above = 0;
      if (ReadFast(w + 1, j, negative, &above) != Outcome::Read || above != bits)
        outcome = Outcome::Undecided;
    }
    if (outcome == Outcome::TooLarge) return Refused<kTell>(stop, p, NumberFault::TooLarge);
    if (outcome == Outcome::Undecided && !tail && j < 0 && j >= -27 &&
        w % kPowersOfFive[-j] == 0) {
      // A whole number over a power of two, such as 0.5 or 12.375: exact, and it fits.
      Assemble(w / kPowersOfFive[-j], j, false, negative, &bits);
      outcome = Outcome::Read;
    }
    if (outcome == Outcome::Undecided &&
        !ReadExact(first, digitsEnd, static_cast<int>(point), negative, &bits))
      return Refused<kTell>(stop, p, NumberFault::TooLarge);
  }
  *out = bits;
  return end;
}

}  // namespace

const char* ReadReal(const char* p, std::uint64_t* out) { return Read<false>(p, out, nullptr); }

const char* ReadReal(const char* p, std::uint64_t* out, NumberStop* stop) { return Read<true>(p, out, stop); }

}  // namespace text
}  // namespace vornik

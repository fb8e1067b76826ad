// Reals in the text format: known answers for WriteReal and ReadReal, refusals, decimals
// of hundreds of digits on either side of a midpoint, seeded random comparisons with the
// C library's own conversions (glibc's are exact) and with the slow exact writer in
// shortest_reference.h, and the cases where a reading's one product cannot decide.
#include "text/number.h"
#include "common/real_bits.h"
#include "shortest_reference.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using vornik::text::kMaxRealChars;

// The library takes and gives a real's bits; most cases here are written as reals.
std::size_t WriteReal(double x, char* out) { return vornik::text::WriteReal(BitsOf(x), out); }
std::size_t WriteRealInRoom(double x, char* out) { return vornik::text::WriteRealInRoom(BitsOf(x), out); }
const char* ReadReal(const char* p, double* out) {
  std::uint64_t bits;
  const char* end = vornik::text::ReadReal(p, &bits);
  if (end) std::memcpy(out, &bits, sizeof bits);
  return end;
}

// WriteReal's text; fails the test if it writes past the length it returns.
std::string Write(double x) {
  char buffer[kMaxRealChars + 16];
  std::memset(buffer, '#', sizeof buffer);
  const std::size_t n = WriteReal(x, buffer);
  EXPECT_LE(n, kMaxRealChars);
  for (std::size_t i = n; i < sizeof buffer; ++i)
    if (buffer[i] != '#') ADD_FAILURE() << "wrote past its length at " << i;
  return std::string(buffer, n);
}

struct Reading {
  bool ok;
  std::uint64_t bits;
  std::size_t used;  // chars consumed
};

// Reads from a heap block of exactly the text's size, so that the address sanitiser
// reports any read past the NUL.
Reading Read(const std::string& text) {
  std::unique_ptr<char[]> block(new char[text.size() + 1]);
  std::memcpy(block.get(), text.c_str(), text.size() + 1);
  const std::uint64_t untouched = 0x0123456789ABCDEFu;
  double out = RealOf(untouched);
  const char* end = ReadReal(block.get(), &out);
  if (!end) {
    EXPECT_EQ(BitsOf(out), untouched) << "a refusal changed *out for \"" << text << '"';
    return {false, 0, 0};
  }
  return {true, BitsOf(out), static_cast<std::size_t>(end - block.get())};
}

// glibc's reading, and whether it overflowed to an infinity.
std::uint64_t LibcRead(const char* text, bool* overflow) {
  errno = 0;
  const double x = std::strtod(text, nullptr);
  *overflow = errno == ERANGE && std::isinf(x);
  return BitsOf(x);
}

constexpr std::uint64_t kMaxSubnormal = 0x000FFFFFFFFFFFFFu;
constexpr std::uint64_t kMinNormal = 0x0010000000000000u;
constexpr std::uint64_t kMaxReal = 0x7FEFFFFFFFFFFFFFu;
constexpr std::uint64_t kNegZero = 0x8000000000000000u;
constexpr std::uint64_t kInfinity = 0x7FF0000000000000u;
constexpr std::uint64_t kDefaultNan = 0x7FF8000000000000u;

// ---- Writing: known answers ----

struct WriteCase {
  std::uint64_t bits;
  const char* text;
};

std::uint64_t B(double x) { return BitsOf(x); }

TEST(WriteReal, KnownAnswers) {
  const WriteCase cases[] = {
      {B(0.0), "0"},
      {kNegZero, "-0"},
      {B(1.0), "1"},
      {B(-1.0), "-1"},
      {B(3.0), "3"},
      {B(100.0), "100"},
      {B(123.0), "123"},
      {B(0.1), "0.1"},
      {B(0.3), "0.3"},
      {B(-0.1), "-0.1"},
      {B(12.5), "12.5"},
      {B(4.35), "4.35"},
      {B(0.1 + 0.2), "0.30000000000000004"},
      {B(1.0 / 3), "0.3333333333333333"},
      {B(2.0 / 3), "0.6666666666666666"},
      {B(0x1p-1), "0.5"},
      // Where the plain, point and exponent layouts meet.
      {B(1e20), "100000000000000000000"},
      {B(1e21), "1e+21"},
      {B(1e22), "1e+22"},
      {B(1e23), "1e+23"},
      {B(8.41e21), "8.41e+21"},
      {B(123456789012345680000.0), "123456789012345680000"},
      {B(999999999999999868928.0), "999999999999999900000"},
      {B(0x1p63), "9223372036854776000"},
      {B(0x1p64), "18446744073709552000"},
      {B(0x1p69), "590295810358705700000"},
      {B(0.000001), "0.000001"},
      {B(0.00001), "0.00001"},
      {B(0.00125), "0.00125"},
      {B(1e-7), "1e-7"},
      {B(1.5e-7), "1.5e-7"},
      {B(7e-10), "7e-10"},
      {B(1.23e-18), "1.23e-18"},
      {B(9.5367431640625e-7), "9.5367431640625e-7"},
      {B(-2.5e300), "-2.5e+300"},
      {B(1e300), "1e+300"},
      {B(0x1p100), "1.2676506002282294e+30"},
      {B(-1.0000000000000002e-6), "-0.0000010000000000000002"},  // the longest layout
      // Whole numbers near 2^53, where the spacing becomes two.
      {B(0x1p53 - 1), "9007199254740991"},
      {B(0x1p53), "9007199254740992"},
      {B(0x1p53 + 2), "9007199254740994"},
      {B(0x1p53 + 4), "9007199254740996"},
      {B(0x1p54), "18014398509481984"},
      {B(0x1p52 + 1), "4503599627370497"},
      // Two shortest candidates equally near: the even last digit.
      {B(0x1p50 + 0.25), "1125899906842624.2"},
      {B(0x1p50 + 0.75), "1125899906842624.8"},
      {B(0x1p51 + 0.5), "2251799813685248.5"},
      // The ends of the range. Among the least subnormals the interval that reads back
      // is 4.9e-324 wide, and may hold a decimal with a digit fewer than its neighbours.
      {1, "5e-324"},
      {2, "1e-323"},
      {3, "1.5e-323"},
      {4, "2e-323"},
      {7, "3.5e-323"},
      {9, "4.4e-323"},
      {20, "1e-322"},
      {65, "3.2e-322"},
      {100, "4.94e-322"},
      {1000, "4.94e-321"},
      {0xFFF, "2.023e-320"},
      {0x0008000000000000u, "1.1125369292536007e-308"},
      {kMinNormal + 1, "2.225073858507202e-308"},
      {kMaxReal - 1, "1.7976931348623155e+308"},
      {0x7FDFFFFFFFFFFFFFu, "8.988465674311579e+307"},
      // Of all the writer's scaled values that are not whole, those nearest to a whole
      // number: the real's own 2^-65.4 and 2^-62.5 above one, and the end of the
      // interval between the last two 2^-60.3 below one (tools/powers_of_ten.py).
      {0x6CBF92BACB3CB40Cu, "6.802601037806062e+215"},
      {0x0D07C0747BD76FA1u, "6.794064501329792e-246"},
      {0x59FC66F5EA0149CBu, "3.004069940446111e+125"},
      {0x59FC66F5EA0149CCu, "3.0040699404461114e+125"},
      // Around one, and a whole number above 2^53.
      {B(1.0) + 1, "1.0000000000000002"},
      {B(1.0) - 1, "0.9999999999999999"},
      {B(0x1p-52), "2.220446049250313e-16"},
      {B(0x1p-53), "1.1102230246251565e-16"},
      {B(0x1p52), "4503599627370496"},
      {B(5e-310), "5e-310"},
      {kMaxSubnormal, "2.225073858507201e-308"},
      {kMinNormal, "2.2250738585072014e-308"},
      {kMinNormal * 2, "4.450147717014403e-308"},
      {kMaxReal, "1.7976931348623157e+308"},
      {kMaxReal | kNegZero, "-1.7976931348623157e+308"},
      {B(0x1p1023), "8.98846567431158e+307"},
      // Powers of two, whose lower neighbour is half as far as the upper one: the
      // shortest decimal may lie below in the narrower half (rounding to 16 digits and
      // reading back would give 17).
      {B(0x1p-1017), "7.120236347223045e-307"},
      {B(0x1p-44), "5.684341886080802e-14"},
      {B(-0x1p-44), "-5.684341886080802e-14"},
      {B(0x1p-24), "5.960464477539063e-8"},
      {B(0x1p89), "6.189700196426902e+26"},
      {B(0x1p275), "6.070840288205404e+82"},
      {B(0x1p-1021), "4.450147717014403e-308"},
      // Not numbers.
      {kInfinity, "Infinity"},
      {kInfinity | kNegZero, "-Infinity"},
      {kDefaultNan, "NaN"},
      {kDefaultNan | kNegZero, "NaN"},
      {0x7FF0000000000001u, "NaN"},  // signalling
      {0xFFFFFFFFFFFFFFFFu, "NaN"},
  };
  for (const WriteCase& c : cases)
    EXPECT_EQ(Write(RealOf(c.bits)), c.text) << std::hex << "bits 0x" << c.bits;
}

// ---- Reading: known answers and refusals ----

struct ReadCase {
  const char* text;
  std::uint64_t bits;
  std::size_t used;  // 0: the whole text
};

TEST(ReadReal, KnownAnswers) {
  const ReadCase cases[] = {
      {"0", 0, 0},
      {"-0", kNegZero, 0},
      {"0.0", 0, 0},
      {"-0.000", kNegZero, 0},
      {"0e5", 0, 0},
      {"0e99999999999999999999999", 0, 0},
      {"-0E-7", kNegZero, 0},
      {"1", B(1.0), 0},
      {"-1", B(-1.0), 0},
      {"3", B(3.0), 0},
      {"0.1", B(0.1), 0},
      {"0.3", B(0.3), 0},
      {"12.5", B(12.5), 0},
      {"125e-1", B(12.5), 0},
      {"0.125E2", B(12.5), 0},
      {"1e5", B(1e5), 0},
      {"1E+5", B(1e5), 0},
      {"1e-5", B(1e-5), 0},
      {"1e-0", B(1.0), 0},
      {"100", B(100.0), 0},
      {"123456789012345680000", B(123456789012345680000.0), 0},
      {"1e21", B(1e21), 0},
      {"1e23", B(1e23), 0},
      {"8.41e21", B(8.41e21), 0},
      {"0.30000000000000004", B(0.1 + 0.2), 0},
      {"18446744073709551615", B(0x1p64), 0},  // 2^64 - 1: the largest whole fast path
      {"18446744073709551616", B(0x1p64), 0},
      {"9223372036854775807", B(0x1p63), 0},
      // 2^53 + 1 lies halfway between 2^53 and 2^53 + 2: the even mantissa.
      {"9007199254740993", B(0x1p53), 0},
      {"9007199254740995", B(0x1p53 + 4), 0},
      {"9007199254740993.0000000000000000001", B(0x1p53 + 2), 0},
      {"9007199254740992.9999999999999999999", B(0x1p53), 0},
      {"9007199254740993e0", B(0x1p53), 0},
      {"90071992547409930e-1", B(0x1p53), 0},
      // 1 + 2^-53 exactly, halfway between 1 and the next real: the even one is 1.
      {"1.00000000000000011102230246251565404236316680908203125", B(1.0), 0},
      {"1.00000000000000011102230246251565404236316680908203126", B(1.0) + 1, 0},
      {"1.00000000000000011102230246251565404236316680908203124", B(1.0), 0},
      // The ends of the range.
      {"5e-324", 1, 0},
      {"4.9406564584124654e-324", 1, 0},
      {"2.4703282292062328e-324", 1, 0},   // just above half the least subnormal
      {"2.4703282292062327e-324", 0, 0},   // just below it
      {"-2.4703282292062328e-324", kNegZero + 1, 0},
      {"1e-323", 2, 0},
      {"1.5e-323", 3, 0},
      {"2.225073858507201e-308", kMaxSubnormal, 0},
      {"2.2250738585072009e-308", kMaxSubnormal, 0},
      {"2.2250738585072014e-308", kMinNormal, 0},
      {"2.2250738585072011e-308", kMaxSubnormal, 0},  // either side of their midpoint
      {"2.2250738585072012e-308", kMinNormal, 0},
      {"1.7976931348623157e308", kMaxReal, 0},
      {"1.7976931348623158e308", kMaxReal, 0},  // below the midpoint with 2^1024
      {"-1.7976931348623157e+308", kMaxReal | kNegZero, 0},
      {"1e-400", 0, 0},
      {"-1e-400", kNegZero, 0},
      {"1e-99999999999999999999", 0, 0},
      {"0.0000000000000000000000000000001e31", B(1.0), 0},
      // Tokens.
      {"NaN", kDefaultNan, 0},
      {"Infinity", kInfinity, 0},
      {"-Infinity", kInfinity | kNegZero, 0},
      // The number ends where the text stops being one.
      {"12.5,", B(12.5), 4},
      {"1 2", B(1.0), 1},
      {"-7]", B(-7.0), 2},
      {"1e5}", B(1e5), 3},
      {"NaN,", kDefaultNan, 3},
      {"Infinity ", kInfinity, 8},
      {"0:", 0, 1},
      {"3-4", B(3.0), 1},
      {"3+4", B(3.0), 1},
  };
  for (const ReadCase& c : cases) {
    const Reading r = Read(c.text);
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.bits, c.bits) << c.text << std::hex << " gave 0x" << r.bits;
    EXPECT_EQ(r.used, c.used ? c.used : std::strlen(c.text)) << c.text;
  }
}

// Every refusal says why, and at which byte: the first that cannot be read where it
// stands, or for a number too large the number's first.
TEST(ReadReal, Refusals) {
  using vornik::text::NumberFault;
  struct Case {
    const char* text;
    NumberFault fault;
    std::size_t at;
  };
  const Case cases[] = {
      {"", NumberFault::NoNumber, 0}, {"+1", NumberFault::NoNumber, 0}, {"+0", NumberFault::NoNumber, 0},
      {" 1", NumberFault::NoNumber, 0}, {".5", NumberFault::NoNumber, 0}, {"e5", NumberFault::NoNumber, 0},
      {"inf", NumberFault::NoNumber, 0}, {"infinity", NumberFault::NoNumber, 0}, {"nan", NumberFault::NoNumber, 0},
      {"+NaN", NumberFault::NoNumber, 0},
      {"-", NumberFault::ExpectedDigit, 1}, {"-.5", NumberFault::ExpectedDigit, 1},
      {"--1", NumberFault::ExpectedDigit, 1}, {"-+1", NumberFault::ExpectedDigit, 1},
      {"-NaN", NumberFault::ExpectedDigit, 1},
      {"01", NumberFault::RunsOn, 1}, {"-01", NumberFault::RunsOn, 2}, {"00", NumberFault::RunsOn, 1},
      {"00.5", NumberFault::RunsOn, 1}, {"1e5.5", NumberFault::RunsOn, 3}, {"1.5.2", NumberFault::RunsOn, 3},
      {"0x10", NumberFault::RunsOn, 1}, {"0X1", NumberFault::RunsOn, 1}, {"1x", NumberFault::RunsOn, 1},
      {"2abc", NumberFault::RunsOn, 1}, {"1_000", NumberFault::RunsOn, 1},
      {"Infinityx", NumberFault::RunsOn, 8}, {"NaNa", NumberFault::RunsOn, 3},
      {"1234567890123456x", NumberFault::RunsOn, 16},  // past the whole numbers read directly
      {"1.", NumberFault::ExpectedDigitAfterPoint, 2}, {"1.e5", NumberFault::ExpectedDigitAfterPoint, 2},
      {"1e", NumberFault::ExpectedExponentDigit, 2}, {"1e+", NumberFault::ExpectedExponentDigit, 3},
      {"1e-", NumberFault::ExpectedExponentDigit, 3}, {"1E", NumberFault::ExpectedExponentDigit, 2},
      {"1ee5", NumberFault::ExpectedExponentDigit, 2},
      {"Inf", NumberFault::ExpectedInfinity, 3}, {"-Inf", NumberFault::ExpectedInfinity, 4},
      {"INFINITY", NumberFault::ExpectedInfinity, 1}, {"Infinit", NumberFault::ExpectedInfinity, 7},
      {"I", NumberFault::ExpectedInfinity, 1}, {"-I", NumberFault::ExpectedInfinity, 2},
      {"NAN", NumberFault::ExpectedNaN, 1}, {"Na", NumberFault::ExpectedNaN, 2}, {"N", NumberFault::ExpectedNaN, 1},
      // Too large: would round to an infinity.
      {"1e400", NumberFault::TooLarge, 0}, {"-1e309", NumberFault::TooLarge, 0},
      {"1e309", NumberFault::TooLarge, 0}, {"-1.8e308", NumberFault::TooLarge, 0},
      {"1.7976931348623159e308", NumberFault::TooLarge, 0},
      {"1.797693134862315807937289714053035e308", NumberFault::TooLarge, 0},  // just past the midpoint with 2^1024
      {"1e99999999999999999999", NumberFault::TooLarge, 0},
      {"123456789e99999999999999999999999999999", NumberFault::TooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(Read(c.text).ok);
    std::unique_ptr<char[]> block(new char[std::strlen(c.text) + 1]);
    std::memcpy(block.get(), c.text, std::strlen(c.text) + 1);
    std::uint64_t bits = 0;
    vornik::text::NumberStop stop;
    ASSERT_EQ(vornik::text::ReadReal(block.get(), &bits, &stop), nullptr);
    EXPECT_EQ(BitsOf(RealOf(bits)), 0u) << "a refusal changed *out";
    EXPECT_EQ(static_cast<int>(stop.fault), static_cast<int>(c.fault));
    EXPECT_EQ(stop.at - block.get(), static_cast<std::ptrdiff_t>(c.at));
  }
}

// ---- Long decimals ----

// The exact decimal digits of 2^-n (n > 0): 5^n, written with n places after the point.
std::string ExactPowerOfHalf(int n) {
  std::string digits = "1";  // most significant first
  for (int i = 0; i < n; ++i) {
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
      const int d = (*it - '0') * 5 + carry;
      *it = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    while (carry) {
      digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
      carry /= 10;
    }
  }
  return "0." + std::string(n - digits.size(), '0') + digits;
}

// The exact decimal of a real, from the C library, which prints doubles exactly.
std::string ExactDecimal(long double x) {
  char buffer[1500];
  std::snprintf(buffer, sizeof buffer, "%.1100Le", x);
  return buffer;
}

TEST(ReadReal, LongDecimalsAroundMidpoints) {
  // 2^-1075, half the least subnormal, has 1075 places and 751 significant digits.
  const std::string half = ExactPowerOfHalf(1075);
  ASSERT_EQ(half.back(), '5');
  std::string below = half;
  below.back() = '4';
  below += std::string(300, '9');
  struct LongCase {
    std::string text;
    std::uint64_t bits;
  };
  const LongCase cases[] = {
      {half, 0},                                       // a tie: to zero, the even one
      {half + "0000000000000000", 0},
      {half + std::string(900, '0') + "1", 1},          // past the kept digits
      {half + "1", 1},
      {below, 0},
      {"-" + half + std::string(2000, '0') + "1", kNegZero + 1},
      {"-" + half, kNegZero},
      // 1, then a thousand zeros, then a one: just above 1, which it rounds to.
      {"1." + std::string(1000, '0') + "1", B(1.0)},
      // Many leading or trailing zeros around few digits.
      {"0." + std::string(400, '0') + "1e401", B(1.0)},
      {"1" + std::string(500, '0') + "e-500", B(1.0)},
      {"1" + std::string(308, '0'), B(1e308)},
      {"-0." + std::string(5000, '0'), kNegZero},
  };
  for (const LongCase& c : cases) {
    const Reading r = Read(c.text);
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.bits, c.bits) << c.text;
    EXPECT_EQ(r.used, c.text.size());
  }
  EXPECT_FALSE(Read("1" + std::string(309, '0')).ok);
  EXPECT_FALSE(Read("1" + std::string(5000, '0') + "e-4690").ok);  // 1e310
}

// Midpoints between neighbouring reals, written out in full (hundreds of digits), read
// exactly and nudged one unit far past the 800th digit either way.
TEST(ReadReal, ExactMidpoints) {
  if (std::numeric_limits<long double>::digits < 64)
    GTEST_SKIP() << "needs a long double that holds a midpoint exactly";
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 400; ++i) {
    std::uint64_t bits = random() & 0x7FFFFFFFFFFFFFFFu;
    if (i % 4 == 0) bits &= 0x000FFFFFFFFFFFFFu;  // subnormals
    if (i % 4 == 1) bits &= ~std::uint64_t{0xFFF};  // mantissas ending in zeros
    if ((bits >> 52) >= 0x7FE) continue;
    const long double low = RealOf(bits);
    const long double high = RealOf(bits + 1);
    const std::string mid = ExactDecimal((low + high) / 2);  // exact: 65-bit mantissa
    // "d.ddd...e-xxx": a nudge is a digit appended before the exponent.
    const std::size_t e = mid.find('e');
    std::string digits = mid.substr(0, e);
    while (digits.back() == '0') digits.pop_back();
    const std::string exponent = mid.substr(e);
    const std::uint64_t even = (bits & 1) ? bits + 1 : bits;
    std::string up = digits + std::string(850, '0') + "1" + exponent;
    std::string down = digits;
    down.back() = static_cast<char>(down.back() - 1);  // the last digit is not 0
    down += std::string(850, '9') + exponent;
    EXPECT_EQ(Read(digits + exponent).bits, even) << digits + exponent;
    EXPECT_EQ(Read(up).bits, bits + 1) << up;
    EXPECT_EQ(Read(down).bits, bits) << down;
  }
  // The midpoint between the largest real and 2^1024 ties to 2^1024: too large.
  const long double largest = RealOf(kMaxReal);
  const std::string overflow = ExactDecimal(largest + std::ldexp(1.0L, 970));
  EXPECT_FALSE(Read(overflow).ok) << overflow;
  std::string under = overflow.substr(0, overflow.find('e'));
  while (under.back() == '0') under.pop_back();
  under.back() = static_cast<char>(under.back() - 1);
  under += std::string(900, '9') + overflow.substr(overflow.find('e'));
  EXPECT_EQ(Read(under).bits, kMaxReal) << under;
}

// ---- Random comparisons with the C library ----

// glibc's shortest digits: the first precision whose correctly rounded decimal reads
// back. Returns the digits (no point) and sets *point to n with value 0.digits * 10^n.
// At a power of two the true shortest decimal may not be the rounded one, so this may
// be a digit longer there.
std::string LibcShortest(double x, int* point) {
  char buffer[40];
  for (int precision = 0; precision <= 16; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, x);
    if (std::strtod(buffer, nullptr) == x) break;
  }
  std::string digits;
  const char* c = buffer;
  if (*c == '-') ++c;
  for (; *c != 'e'; ++c)
    if (*c != '.') digits += *c;
  *point = std::atoi(c + 1) + 1;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// How many significant digits a text of WriteReal's has.
int SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return static_cast<int>(digits.size());
}

void CheckWrite(double x) {
  const std::string text = Write(x);
  const Reading back = Read(text);
  ASSERT_TRUE(back.ok) << text;
  ASSERT_EQ(back.bits, BitsOf(x)) << text;
  ASSERT_EQ(back.used, text.size()) << text;
  int point = 0;
  const std::string digits = LibcShortest(x, &point);
  const std::string expected = reference::LayOut(std::signbit(x), digits, point);
  const bool power_of_two = (BitsOf(x) & 0x000FFFFFFFFFFFFFu) == 0;
  if (!power_of_two) {
    ASSERT_EQ(text, expected) << std::hex << "bits 0x" << BitsOf(x);
  } else if (text != expected) {
    // Shorter than the rounded decimal, and it reads back (checked above).
    ASSERT_LT(SignificantDigits(text), static_cast<int>(digits.size())) << text;
  }
}

TEST(WriteReal, RandomBitPatternsMatchLibc) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t bits = random();
    switch (i % 4) {
      case 1: bits &= 0xFFF0000000000000u; break;                         // powers of two
      case 2: bits = (bits & 0x800FFFFFFFFFFFFFu) | ((1000 + bits % 100) << 52); break;
      case 3: bits &= 0x800FFFFFFFFFFFFFu | (std::uint64_t{bits % 3} << 52); break;
      default: break;
    }
    if (((bits >> 52) & 0x7FF) == 0x7FF) continue;
    CheckWrite(RealOf(bits));
  }
}

TEST(WriteReal, RandomNiceDecimalsMatchLibc) {
  std::mt19937_64 random(2);
  for (int i = 0; i < 40000; ++i) {
    char text[64];
    const int digits = 1 + static_cast<int>(random() % 15);
    const std::uint64_t mantissa = random() % static_cast<std::uint64_t>(std::pow(10.0, digits));
    const int exponent = static_cast<int>(random() % 61) - 30;
    std::snprintf(text, sizeof text, "%s%llue%d", random() & 1 ? "-" : "",
                  static_cast<unsigned long long>(mantissa), exponent);
    CheckWrite(std::strtod(text, nullptr));
  }
}

// A random decimal: 1 to 25 digits, sometimes hundreds, a point somewhere, an exponent.
// Long ones are often a few digits, a run of zeros or nines that may end on either side
// of the 800th digit, then a few more: near a midpoint or a power of ten, and with
// digits dropped that are zeros or not.
std::string RandomDecimal(std::mt19937_64& random) {
  std::string text = random() % 2 ? "-" : "";
  const bool long_one = random() % 16 == 0;
  const int length = long_one ? 26 + static_cast<int>(random() % 1000)
                              : 1 + static_cast<int>(random() % 25);
  std::string digits(1, static_cast<char>('1' + random() % 9));
  auto random_digit = [&random] { return static_cast<char>('0' + random() % 10); };
  if (long_one && random() % 2) {
    const int head = static_cast<int>(random() % 20);
    for (int i = 0; i < head; ++i) digits += random_digit();
    digits += std::string(770 + random() % 60 - digits.size(), random() % 2 ? '0' : '9');
    const int rest = static_cast<int>(random() % 4);
    for (int i = 0; i < rest; ++i) digits += random_digit();
  } else {
    for (int i = 1; i < length; ++i) {
      // Zeros or nines now and then, to land near midpoints and powers of ten.
      const int kind = static_cast<int>(random() % 8);
      digits += kind == 0 ? '0' : kind == 1 ? '9' : random_digit();
    }
  }
  const int point = static_cast<int>(random() % (digits.size() + 1));
  if (point == 0 || random() % 3 == 0) {
    text += digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "");
  } else if (static_cast<std::size_t>(point) < digits.size()) {
    text += digits.substr(0, point) + "." + digits.substr(point);
  } else {
    text += digits;
  }
  const int exponent = static_cast<int>(random() % 701) - 350;
  if (random() % 8 != 0) text += (random() % 2 ? "e" : "E") + std::to_string(exponent);
  return text;
}

// Fractions of every length around the steps in which their digits are read (eight at
// a time, the first 19 kept), after a whole part or after "0." and leading zeros.
TEST(ReadReal, FractionsOfEveryLengthMatchLibc) {
  std::mt19937_64 random(16);
  for (int length = 1; length <= 30; ++length)
    for (const char* head : {"0.", "0.0", "0.000", "7.", "12.", "123456789012.", "-3."})
      for (int i = 0; i < 20; ++i) {
        std::string text = head;
        for (int d = 0; d < length; ++d) text += static_cast<char>('0' + random() % 10);
        if (i % 4 == 1) text += "e-7";
        bool overflow = false;
        const std::uint64_t expected = LibcRead(text.c_str(), &overflow);
        const Reading r = Read(text);
        ASSERT_TRUE(r.ok) << text;
        ASSERT_EQ(r.bits, expected) << text << std::hex << " gave 0x" << r.bits;
        ASSERT_EQ(r.used, text.size()) << text;
      }
}

TEST(ReadReal, RandomDecimalsMatchLibc) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 150000; ++i) {
    const std::string text = RandomDecimal(random);
    bool overflow = false;
    const std::uint64_t expected = LibcRead(text.c_str(), &overflow);
    const Reading r = Read(text);
    if (overflow) {
      ASSERT_FALSE(r.ok) << text;
    } else {
      ASSERT_TRUE(r.ok) << text;
      ASSERT_EQ(r.bits, expected) << text << std::hex << " gave 0x" << r.bits;
      ASSERT_EQ(r.used, text.size()) << text;
    }
  }
}

// ---- Against the exact reference writer ----

// WriteReal's text is the slow exact writer's, byte for byte, and reads back to the
// same bits.
void CheckAgainstReference(std::uint64_t bits) {
  const std::string text = Write(RealOf(bits));
  ASSERT_EQ(text, reference::ShortestText(bits)) << std::hex << "bits 0x" << bits;
  const Reading back = Read(text);
  ASSERT_TRUE(back.ok) << text;
  ASSERT_EQ(back.bits, bits) << text;
  ASSERT_EQ(back.used, text.size()) << text;
}

// Each binary exponent has its own power of ten and its own shift: every one, with the
// mantissas at its ends (a power of two, whose lower neighbour is nearer), a few inside
// and a few at random, of either sign.
TEST(WriteReal, EveryExponentMatchesReference) {
  std::mt19937_64 random(11);
  constexpr std::uint64_t kTop = kMaxSubnormal;
  for (std::uint64_t biased = 0; biased < 0x7FF; ++biased) {
    const std::uint64_t mantissas[] = {0, 1, 2, 3, 0x0008000000000000u, kTop - 1, kTop,
                                       random() & kTop, random() & kTop, random() & kTop,
                                       (random() & kTop) >> (random() % 52)};
    for (std::uint64_t m : mantissas) {
      const std::uint64_t bits = (biased << 52) | m | (random() & kNegZero);
      if (bits << 1 == 0) continue;
      CheckAgainstReference(bits);
      if (HasFatalFailure()) return;
    }
  }
}

std::uint64_t PowerOfTen(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// A random real from every part of the range: a random bit pattern, a short decimal, a
// subnormal, or a mantissa with few bits set (whose decimal is often short).
std::uint64_t RandomReal(std::mt19937_64& random, int kind) {
  for (;;) {
    std::uint64_t bits = random();
    switch (kind % 4) {
      case 1: {
        char text[32];
        const int digits = 1 + static_cast<int>(random() % 17);
        std::snprintf(text, sizeof text, "%llue%d",
                      static_cast<unsigned long long>(random() % PowerOfTen(digits)),
                      static_cast<int>(random() % 640) - 330);
        bits = BitsOf(std::strtod(text, nullptr));
        break;
      }
      case 2: bits &= kNegZero | kMaxSubnormal >> (random() % 52); break;
      case 3: bits &= ~std::uint64_t{0} << (random() % 53); break;
      default: break;
    }
    if (((bits >> 52) & 0x7FF) != 0x7FF && bits << 1 != 0) return bits;
  }
}

TEST(WriteReal, RandomRealsMatchReference) {
  std::mt19937_64 random(12);
  for (int i = 0; i < 200000; ++i) {
    CheckAgainstReference(RandomReal(random, i));
    if (HasFatalFailure()) return;
  }
}

// Millions of reals written and read back, without the reference's cost.
TEST(WriteReal, RandomRealsReadBack) {
  std::mt19937_64 random(14);
  int failures = 0;
  for (int i = 0; i < 3000000 && failures < 10; ++i) {
    const std::uint64_t bits = RandomReal(random, i);
    char text[kMaxRealChars + 1];
    text[vornik::text::WriteReal(bits, text)] = '\0';
    std::uint64_t back = 0;
    const char* end = vornik::text::ReadReal(text, &back);
    if (end != text + std::strlen(text) || back != bits) {
      ++failures;
      ADD_FAILURE() << text << std::hex << " written for 0x" << bits;
    }
  }
}

// The saver's variant writes the same text, and may use the rest of its room but never
// go past kMaxRealChars: every layout, with and without a sign, and random reals.
TEST(WriteReal, InRoomWritesTheSameTextWithinItsRoom) {
  std::vector<double> reals = {1e21, 1e22, 123.456, 1.5e-7, 0.000001, 0.00000123456789012345,
                               1.2345678901234567e-300, 9.87654321e+300, 12345678901234567890.0,
                               0.1, 5e-324, 1.7976931348623157e308, 100, 3.0e10};
  std::mt19937_64 random(15);
  for (int i = 0; i < 100000; ++i) reals.push_back(RealOf(RandomReal(random, i)));
  for (const double x : reals)
    for (const double signed_x : {x, -x}) {
      char exact[kMaxRealChars];
      const std::size_t n = WriteReal(signed_x, exact);
      char room[kMaxRealChars + 16];
      std::memset(room, '#', sizeof room);
      ASSERT_EQ(WriteRealInRoom(signed_x, room), n) << std::string(exact, n);
      ASSERT_EQ(std::string(room, n), std::string(exact, n));
      for (std::size_t i = kMaxRealChars; i < sizeof room; ++i)
        ASSERT_EQ(room[i], '#') << "past the room at " << i << " for " << std::string(exact, n);
    }
}

// ---- Readings the one product cannot decide ----

// Decimals at or next to a boundary between two reals, where the product with the
// table, inexact by less than one unit, may fall on either side, and decimals of more
// than 19 digits whose first 19 digits and those digits plus one read differently: the
// exact path decides them. Next to them, the cases at the table's ends. Each answer is
// glibc's, and some are known outright.
TEST(ReadReal, UndecidedByOneProduct) {
  const ReadCase known[] = {
      // Halfway between two reals, written in several ways: the even one.
      {"9007199254740993", B(0x1p53), 0},
      {"90071992547409930e-1", B(0x1p53), 0},
      {"900719925474099300000e-5", B(0x1p53), 0},
      {"4503599627370496.5", B(0x1p52), 0},
      {"4503599627370497.5", B(0x1p52 + 2), 0},
      {"0.5", B(0.5), 0},
      {"12.375", B(12.375), 0},
      {"0.0000152587890625", B(0x1p-16), 0},
      {"7450580596923828125e-27", B(0x1p-27), 0},
      // Just below and above the midpoint 1 + 2^-53, from 21 digits on.
      {"1.00000000000000011102", B(1.0), 0},
      {"1.00000000000000011103", B(1.0) + 1, 0},
      {"1.000000000000000111022302462515654042", B(1.0), 0},
      {"1.000000000000000111022302462515654043", B(1.0) + 1, 0},
      // Half the least subnormal is 2.4703282292062327208828...e-324: 19 digits with a
      // scale of 10^-342, the table's first row, and 20 digits.
      {"2.470328229206232720e-324", 0, 0},
      {"2.470328229206232721e-324", 1, 0},
      {"2470328229206232721e-342", 1, 0},
      {"2.4703282292062327208e-324", 0, 0},
      {"2.4703282292062327209e-324", 1, 0},
      {"-2.4703282292062327209e-324", kNegZero | 1, 0},
      {"9999999999999999999e-342", 2, 0},
      {"7.4109846876186981626e-324", 1, 0},  // either side of 1.5 least subnormals
      {"7.4109846876186981627e-324", 2, 0},
      // 19 and 20 digits, and runs of nines that carry into another power of ten.
      {"1844674407370955161", B(1844674407370955161.0), 0},
      {"18446744073709551615", B(0x1p64), 0},
      {"9999999999999999999", B(1e19), 0},
      {"99999999999999999999", B(1e20), 0},
      {"99999999999999999999e288", B(1e308), 0},
      {"1797693134862315708e290", kMaxReal, 0},
      {"1797693134862315807e290", kMaxReal, 0},
      {"17976931348623157e292", kMaxReal, 0},
      {"0.1e309", B(1e308), 0},
  };
  for (const ReadCase& c : known) {
    const Reading r = Read(c.text);
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.bits, c.bits) << c.text << std::hex << " gave 0x" << r.bits;
    EXPECT_EQ(r.used, std::strlen(c.text)) << c.text;
    bool overflow = false;
    EXPECT_EQ(LibcRead(c.text, &overflow), c.bits) << "the table is wrong: " << c.text;
  }
  for (const char* text : {"1797693134862315808e290", "17976931348623159e292", "0.1e310",
                           "99999999999999999999e289"})
    EXPECT_FALSE(Read(text).ok) << text;
}

// Every row of the table as a reading's scale: one digit, 19 digits, 19 nines, and 20
// digits, at each scale from 10^-342 to 10^308.
TEST(ReadReal, EveryScaleMatchesLibc) {
  for (int j = -342; j <= 308; ++j) {
    const std::string scale = "e" + std::to_string(j);
    for (const char* digits : {"1", "5", "1234567890123456789", "9999999999999999999",
                               "98765432109876543211"}) {
      const std::string text = digits + scale;
      bool overflow = false;
      const std::uint64_t expected = LibcRead(text.c_str(), &overflow);
      const Reading r = Read(text);
      if (overflow) {
        EXPECT_FALSE(r.ok) << text;
      } else {
        ASSERT_TRUE(r.ok) << text;
        EXPECT_EQ(r.bits, expected) << text;
      }
    }
  }
}

// A midpoint between two reals, cut after 17 to 25 significant digits: just below it,
// and with the last digit raised, just above. Between them lies the boundary the
// reading must not cross, so the first 19 digits, and those plus one, often disagree.
TEST(ReadReal, CutMidpointsMatchLibc) {
  if (std::numeric_limits<long double>::digits < 64)
    GTEST_SKIP() << "needs a long double that holds a midpoint exactly";
  std::mt19937_64 random(13);
  for (int i = 0; i < 3000; ++i) {
    std::uint64_t bits = random() & 0x7FFFFFFFFFFFFFFFu;
    if (i % 3 == 0) bits &= 0x001FFFFFFFFFFFFFu;  // subnormals and the least normals
    if ((bits >> 52) >= 0x7FE) continue;
    const long double low = RealOf(bits);
    const long double high = RealOf(bits + 1);
    const std::string mid = ExactDecimal((low + high) / 2);
    const std::size_t e = mid.find('e');
    const std::string digits = mid.substr(0, 1) + mid.substr(2, e - 2);  // no point
    const int point = std::atoi(mid.c_str() + e + 1) + 1;
    for (int n = 17; n <= 25; ++n) {
      const std::string below = digits.substr(0, n);
      std::string above = below;
      int at = n - 1;
      while (at >= 0 && above[at] == '9') above[at--] = '0';
      if (at < 0) continue;  // all nines
      ++above[at];
      for (const std::string& cut : {below, above}) {
        const std::string text = "0." + cut + "e" + std::to_string(point);
        bool overflow = false;
        const std::uint64_t expected = LibcRead(text.c_str(), &overflow);
        const Reading r = Read(text);
        ASSERT_TRUE(r.ok) << text;
        ASSERT_EQ(r.bits, expected) << text << std::hex << " gave 0x" << r.bits;
      }
    }
  }
}

// A host may set a locale whose decimal point is a comma: the texts stay the same.
TEST(WriteReal, TextsIgnoreTheLocale) {
  const std::uint64_t reals[] = {B(0.1), B(-12.5), B(1e21), B(1.5e-7), 1, kMaxReal};
  std::vector<std::string> texts;
  for (std::uint64_t bits : reals) texts.push_back(Write(RealOf(bits)));
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_ALL, name)) {
      comma = name;
      break;
    }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(Write(RealOf(reals[i])), texts[i]) << comma;
    EXPECT_EQ(Read(texts[i]).bits, reals[i]) << texts[i] << " in " << comma;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace

// Reals in the text format: the shortest decimal that reads back to the same bits, and
// the correctly rounded reading of any decimal.
//
// Both directions take the real's bits apart and build them with integer arithmetic
// only, so the answers are exact whatever the floating-point unit's precision and
// rounding settings (a host may leave the x87 unit at 24 bits); a real comes and goes
// as its bits, never as a floating-point value. Neither allocates, throws or recurses.
#ifndef VORNIK_TEXT_NUMBER_H
#define VORNIK_TEXT_NUMBER_H

#include <cstddef>
#include <cstdint>

namespace vornik {
namespace text {

// Longest text WriteReal writes, without a NUL: a sign, "0.", five zeros and seventeen
// digits, as in "-0.0000010000000000000002".
inline constexpr std::size_t kMaxRealChars = 25;

// Writes the real with the bits `x` as the shortest decimal that reads back to them, laid out as
// ECMAScript's Number-to-String does (and JSON.stringify writes it). The digits s (k of
// them, k as small as can be; when several k-digit decimals read back to x, the one
// nearest x, a tie going to the even last digit) and the exponent n with
// s * 10^(n-k) = x are written as
//   k <= n <= 21     the digits then n-k zeros        "100", "123"
//   0 < n <= 21      a point after n digits            "12.5"
//   -6 < n <= 0      "0.", -n zeros, the digits        "0.00125"
//   otherwise        one digit, the rest after a point, "e", the exponent's sign and
//                    n-1                              "1e+21", "1.5e-7", "-2.5e+300"
// -0 is "-0", the infinities "Infinity" and "-Infinity", every NaN "NaN".
// Writes at most kMaxRealChars chars to out, no NUL, and returns how many.
std::size_t WriteReal(std::uint64_t x, char* out);
std::size_t WriteReal(double, char*) = delete;
// As WriteReal, but it may also write bytes past the length it returns, up to
// kMaxRealChars in all: for a writer that keeps that much room anyway, and saves a copy
// of a length known only late.
std::size_t WriteRealInRoom(std::uint64_t x, char* out);
std::size_t WriteRealInRoom(double, char*) = delete;

// Why ReadReal refused a text.
enum class NumberFault : std::uint8_t {
  NoNumber,                 // no number starts here: not '-', a digit, 'I' or 'N'
  ExpectedInfinity,         // a byte of "Infinity" differs
  ExpectedNaN,              // a byte of "NaN" differs
  ExpectedDigit,            // no digit after '-'
  ExpectedDigitAfterPoint,  // no digit after '.'
  ExpectedExponentDigit,    // no digit after 'e' or 'E' and its sign
  RunsOn,                   // a letter, a digit or a point straight after a number
  TooLarge,                 // a well-formed number too large for a real
};

// Where ReadReal stopped and why: `at` is the byte it could not read as it stands, or
// for TooLarge the number's first byte.
struct NumberStop {
  const char* at = nullptr;
  NumberFault fault = NumberFault::NoNumber;
};

// Reads one real at p, in JSON's number grammar
//   -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// rounded to the nearest real, a tie to the even one, however many digits it has; or
// one of the tokens NaN (the default quiet NaN), Infinity, -Infinity. "-0" is negative
// zero; a decimal below the least subnormal's half reads as a zero of its sign.
// Sets *out to the real's bits and returns the pointer just past the number. Returns null,
// *out untouched, when the text at p is not such a number, when the number runs straight
// into a letter, a digit or a point ("01", "1.", "1e+", "0x10", "2abc"), or when it is too
// large for a real (it would round to an infinity: "1e400", "-1.8e308"). The text is
// NUL-terminated; no byte past the first that cannot continue the number is read.
const char* ReadReal(const char* p, std::uint64_t* out);
// As ReadReal, and a refusal fills `*stop` in with where and why. The same reading,
// compiled apart, so that a reader with no use for the fault pays nothing for it.
const char* ReadReal(const char* p, std::uint64_t* out, NumberStop* stop);

}  // namespace text
}  // namespace vornik

#endif  // VORNIK_TEXT_NUMBER_H

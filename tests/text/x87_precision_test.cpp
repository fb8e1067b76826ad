// The real conversions with the x87 unit left at 24-bit precision, as a Direct3D 9 host
// leaves it. This program and the conversions are built with -mfpmath=387, so any
// floating-point arithmetic in them would run on the x87 unit and round to 24 bits, and
// with VORNIK_PORTABLE_CONVERSIONS, so that their 128-bit products are made from 32-bit
// ones as in the 32-bit library. The expected answers come first, at full precision,
// from the C library and the exact reference writer; then the precision is lowered and
// every conversion must still give them.
#include "text/number.h"
#include "common/real_bits.h"
#include "shortest_reference.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

using vornik::text::kMaxRealChars;
using vornik::text::ReadReal;
using vornik::text::WriteReal;

std::uint16_t ControlWord() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetControlWord(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// Bits 8 and 9 of the control word choose the precision; 00 is 24 bits.
std::uint16_t WithShortPrecision(std::uint16_t word) {
  return static_cast<std::uint16_t>(word & ~0x0300u);
}

// One third, divided at run time on the x87 unit.
std::uint64_t Third() {
  volatile double one = 1.0;
  volatile double three = 3.0;
  volatile double third = one / three;
  return BitsOf(third);
}

struct Reading {
  std::string text;
  std::uint64_t bits;  // the C library's reading
  bool overflow;       // the C library overflowed to an infinity
};

struct Writing {
  std::uint64_t bits;
  std::string text;  // WriteReal's text at full precision, checked to read back
};

int failures = 0;

void Fail(const std::string& what) {
  if (++failures <= 20) std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

std::string Hex(std::uint64_t bits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(bits));
  return buffer;
}

std::string Write(std::uint64_t bits) {
  char buffer[kMaxRealChars];
  return std::string(buffer, WriteReal(bits, buffer));
}

std::string RandomDecimal(std::mt19937_64& random) {
  std::string text = random() % 2 ? "-" : "";
  const int length = 1 + static_cast<int>(random() % (random() % 8 == 0 ? 300 : 20));
  text += static_cast<char>('1' + random() % 9);
  for (int i = 1; i < length; ++i) {
    if (i == 1 && random() % 2) text += '.';
    text += static_cast<char>('0' + random() % 10);
  }
  return text + "e" + std::to_string(static_cast<int>(random() % 701) - 350);
}

}  // namespace

int main() {
  // ---- The expected answers, at full precision ----
  std::vector<Reading> readings;
  auto add_reading = [&readings](const std::string& text) {
    errno = 0;
    const double x = std::strtod(text.c_str(), nullptr);
    readings.push_back({text, BitsOf(x), errno == ERANGE && std::isinf(x)});
  };
  for (const char* text :
       {"0", "-0", "1", "0.1", "0.3", "12.5", "3.141592653589793", "123456.789", "1e21",
        "9007199254740993", "9007199254740995", "18446744073709551615", "1e23", "8.41e21",
        "90071992547409930e-1", "4503599627370497.5", "0.0000152587890625",
        "1.00000000000000011102", "1.00000000000000011103", "2470328229206232721e-342",
        "2.4703282292062327208e-324", "99999999999999999999e288",
        "5e-324", "2.4703282292062328e-324", "2.2250738585072011e-308",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "123456789012345678901234567890", "0.000001", "4.35", "2.5e-7"})
    add_reading(text);
  for (int e = -330; e <= 310; ++e) {
    add_reading("1e" + std::to_string(e));
    add_reading("7.3e" + std::to_string(e));
  }
  for (int n = 1; n <= 200; ++n) add_reading(std::to_string(n) + "." + std::to_string(n * 37));
  std::mt19937_64 random(87);
  for (int i = 0; i < 60000; ++i) add_reading(RandomDecimal(random));

  std::vector<Writing> writings;
  auto add_writing = [&writings](std::uint64_t bits) {
    if (((bits >> 52) & 0x7FF) == 0x7FF) return;
    const std::string text = Write(bits);
    if (BitsOf(std::strtod(text.c_str(), nullptr)) != bits)
      Fail("at full precision " + text + " does not read back as " + Hex(bits));
    if (text != reference::ShortestText(bits))
      Fail("at full precision " + Hex(bits) + " is " + text + ", the reference writes " +
           reference::ShortestText(bits));
    writings.push_back({bits, text});
  };
  for (const Reading& r : readings)
    if (!r.overflow) add_writing(r.bits);
  for (int k = 0; k < 2046; ++k) add_writing(std::uint64_t(k + 1) << 52);  // powers of two
  for (std::uint64_t k = 0; k < 2047; ++k) {  // every exponent, and subnormals of few bits
    add_writing((k << 52) | (random() & 0x000FFFFFFFFFFFFFu));
    add_writing(k + 1);
  }
  for (int i = 0; i < 60000; ++i) add_writing(random());

  // The lowered precision must show in plain arithmetic, or this test proves nothing.
  const std::uint64_t full_third = Third();
  const std::uint16_t saved = ControlWord();
  SetControlWord(WithShortPrecision(saved));
  const std::uint64_t short_third = Third();
  const bool lowered = (ControlWord() & 0x0300u) == 0 && short_third != full_third;

  // ---- The conversions, at 24-bit precision ----
  // Nothing here may print or compare reals: only bits and chars are kept.
  std::vector<std::size_t> bad_readings;
  std::vector<std::size_t> bad_writings;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    std::uint64_t x = 0;
    const char* end = ReadReal(readings[i].text.c_str(), &x);
    const bool ok = readings[i].overflow
                        ? end == nullptr
                        : end == readings[i].text.c_str() + readings[i].text.size() &&
                              x == readings[i].bits;
    if (!ok) bad_readings.push_back(i);
  }
  for (std::size_t i = 0; i < writings.size(); ++i) {
    char buffer[kMaxRealChars + 1];
    const std::size_t n = WriteReal(writings[i].bits, buffer);
    buffer[n] = '\0';
    std::uint64_t x = 0;
    const char* end = ReadReal(buffer, &x);
    if (writings[i].text != buffer || end != buffer + n || x != writings[i].bits)
      bad_writings.push_back(i);
  }
  SetControlWord(saved);

  if (!lowered) Fail("lowering the x87 precision to 24 bits had no effect on 1/3");
  for (std::size_t i : bad_readings) {
    std::uint64_t x = 0;
    SetControlWord(WithShortPrecision(saved));
    const char* end = ReadReal(readings[i].text.c_str(), &x);
    SetControlWord(saved);
    Fail("read " + readings[i].text + ": " + (end ? Hex(x) : "refused") +
         ", expected " + (readings[i].overflow ? "refused" : Hex(readings[i].bits)));
  }
  for (std::size_t i : bad_writings) {
    SetControlWord(WithShortPrecision(saved));
    const std::string text = Write(writings[i].bits);
    SetControlWord(saved);
    Fail("write " + Hex(writings[i].bits) + ": " + text + ", expected " + writings[i].text);
  }
  std::printf("%zu readings, %zu writings at 24-bit precision: %zu and %zu wrong\n",
              readings.size(), writings.size(), bad_readings.size(), bad_writings.size());
  return failures ? 1 : 0;
}

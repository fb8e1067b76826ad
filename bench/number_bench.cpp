// The real conversions on their own: the time to write one real as its shortest text
// and to read one text back, for reals at the ends of the range and for random reals of
// 17 significant digits. Benchmark names read number_write/vornik/<case> and number_read/vornik/<case>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/bits.h"
#include "text/number.h"

namespace bench {
namespace {

using vornik::text::kMaxRealChars;
using vornik::text::ReadReal;
using vornik::text::WriteReal;

double RealOf(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

std::string TextOf(double x) {
  char buffer[kMaxRealChars];
  return std::string(buffer, WriteReal(vornik::bits::BitsOf(x), buffer));
}

int SignificantDigits(const std::string& text) {
  int digits = 0;
  bool leading = true;
  for (char c : text) {
    if (c == 'e') break;
    if (c < '0' || c > '9' || (leading && c == '0')) continue;
    leading = false;
    ++digits;
  }
  return digits;
}

constexpr std::size_t kRandomCount = 4096;  // a power of two

// Random finite reals whose shortest texts have 17 significant digits, the most a real
// needs, and those texts.
const std::vector<double>& RandomReals() {
  static const std::vector<double> reals = [] {
    std::vector<double> r;
    std::mt19937_64 random(17);
    while (r.size() < kRandomCount) {
      const double x = RealOf(random());
      const std::string text = TextOf(x);
      if (text != "NaN" && text.find("Infinity") == std::string::npos &&
          SignificantDigits(text) == 17)
        r.push_back(x);
    }
    return r;
  }();
  return reals;
}

const std::vector<std::string>& RandomTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (double x : RandomReals()) t.push_back(TextOf(x));
    return t;
  }();
  return texts;
}

void WriteOne(benchmark::State& state, double x) {
  char buffer[kMaxRealChars];
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(WriteReal(vornik::bits::BitsOf(x), buffer));
    benchmark::ClobberMemory();
  }
}

void WriteRandom(benchmark::State& state) {
  const std::vector<double>& reals = RandomReals();
  char buffer[kMaxRealChars];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteReal(vornik::bits::BitsOf(reals[i++ & (kRandomCount - 1)]), buffer));
    benchmark::ClobberMemory();
  }
}

void ReadOne(benchmark::State& state, const std::string& text) {
  std::uint64_t x = 0;
  for (auto _ : state) {
    const char* p = text.c_str();
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(ReadReal(p, &x));
    benchmark::DoNotOptimize(x);
  }
}

void ReadRandom(benchmark::State& state) {
  const std::vector<std::string>& texts = RandomTexts();
  std::uint64_t x = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadReal(texts[i++ & (kRandomCount - 1)].c_str(), &x));
    benchmark::DoNotOptimize(x);
  }
}

// On a shared machine the least of the repetitions is the steadiest figure.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

const bool registered = [] {
  const struct {
    const char* name;
    std::uint64_t bits;
  } cases[] = {{"1", 0x3FF0000000000000u},
               {"0.1", 0x3FB999999999999Au},
               {"5e-324", 1},
               {"1.7976931348623157e+308", 0x7FEFFFFFFFFFFFFFu}};
  for (const auto& c : cases) {
    const double x = RealOf(c.bits);
    const std::string name = c.name;
    benchmark::RegisterBenchmark(("number_write/vornik/" + name).c_str(), WriteOne, x)
        ->ComputeStatistics("min", Least);
    benchmark::RegisterBenchmark(("number_read/vornik/" + name).c_str(), ReadOne, TextOf(x))
        ->ComputeStatistics("min", Least);
  }
  benchmark::RegisterBenchmark("number_write/vornik/random17", WriteRandom)
      ->ComputeStatistics("min", Least);
  benchmark::RegisterBenchmark("number_read/vornik/random17", ReadRandom)
      ->ComputeStatistics("min", Least);
  return true;
}();

}  // namespace
}  // namespace bench

// TEMPORARY STUB
#include "number.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
namespace vornik { namespace text {
std::size_t WriteReal(double x, char* out) {
  if (std::isnan(x)) { std::memcpy(out, "NaN", 3); return 3; }
  if (std::isinf(x)) { if (x < 0) { std::memcpy(out, "-Infinity", 9); return 9; } std::memcpy(out, "Infinity", 8); return 8; }
  char b[40];
  for (int p = 1; p <= 17; ++p) { std::snprintf(b, sizeof b, "%.*g", p, x); if (std::strtod(b, nullptr) == x) break; }
  std::size_t n = std::strlen(b); std::memcpy(out, b, n); return n;
}
const char* ReadReal(const char* p, double* out) {
  if (!std::strncmp(p, "NaN", 3)) { *out = NAN; return p + 3; }
  if (!std::strncmp(p, "Infinity", 8)) { *out = INFINITY; return p + 8; }
  if (!std::strncmp(p, "-Infinity", 9)) { *out = -INFINITY; return p + 9; }
  if (!(*p == '-' || (*p >= '0' && *p <= '9'))) return nullptr;
  char* end; *out = std::strtod(p, &end); if (end == p || std::isinf(*out)) return nullptr; return end;
}
}}

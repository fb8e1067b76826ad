// The differential run's documents: JSON texts generated from a seed, in every shape
// (every kind, nesting, strings with every escape and non-ASCII text, numbers of every
// form), each read by VornikLoadJSON and written by VornikSaveJSON at every indent from
// 0 to 8.
// Written to standard output as NUL-separated records: the text, then its nine saves.
// json_differential.js compares each save with Node's
// JSON.stringify(JSON.parse(text), null, indent), byte for byte.
//
// The documents keep to what JavaScript reads and writes as the library does: no key
// twice in an object, no key that is a whole number (JavaScript moves those first), no
// -0 (written "-0" here, "0" by JavaScript), no lone surrogate.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/real_bits.h"
#include "vornik.h"

namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

// A real of some form, written as a JSON number: whole numbers, short decimals, the
// shortest and the seventeen digits of any real, exponents at the edges of
// JavaScript's layout (1e21, 1e-7), subnormals, the largest.
std::string Number(Random& r) {
  char out[64];
  switch (r.Below(10)) {
    case 0: std::snprintf(out, sizeof out, "%u", r.Below(1000)); break;
    case 1: std::snprintf(out, sizeof out, "-%u", 1 + r.Below(1u << 31)); break;
    case 2: std::snprintf(out, sizeof out, "%u.%u", r.Below(100), r.Below(1000)); break;
    case 3: std::snprintf(out, sizeof out, "%" PRIu64, r.Next() >> r.Below(64)); break;
    case 4: {
      static const char* const edges[] = {"1e21", "1e20", "123456789012345678901", "1e-7", "1e-6", "0.000001",
                                          "1.5e-7", "5e-324", "2.2250738585072014e-308",
                                          "1.7976931348623157e308", "9007199254740993", "0.1", "100",
                                          "1E+2", "-1.25e+300", "0", "4.35", "1e308", "0.30000000000000004"};
      std::snprintf(out, sizeof out, "%s", edges[r.Below(sizeof edges / sizeof edges[0])]);
      break;
    }
    default: {
      // Any finite real but -0, from its bits, written with seventeen digits or fewer.
      std::uint64_t bits;
      do bits = r.Next(); while ((bits >> 52 & 0x7FF) == 0x7FF || bits == 0x8000000000000000u);
      const int digits = r.Below(2) ? 17 : 1 + static_cast<int>(r.Below(17));
      std::snprintf(out, sizeof out, "%.*g", digits, RealOf(bits));
      if (std::strcmp(out, "-0") == 0) std::snprintf(out, sizeof out, "0");
    }
  }
  return out;
}

void PutUtf8(std::uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6), *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | c >> 12), *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | c >> 18), *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F)), *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A code point of some class: ASCII, a control, a byte JSON must escape, two-, three-
// and four-byte UTF-8, U+2028 and U+2029, the edges of each length; no surrogate.
std::uint32_t CodePoint(Random& r) {
  static const std::uint32_t edges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF,
                                        0x10000, 0x10FFFF, 0x2028, 0x2029, 0xFEFF, '/', '"', '\\'};
  switch (r.Below(8)) {
    case 0: return 1 + r.Below(0x1F);
    case 1: return edges[r.Below(sizeof edges / sizeof edges[0])];
    case 2: return 0x80 + r.Below(0x800 - 0x80);
    case 3: {
      const std::uint32_t c = 0x800 + r.Below(0x10000 - 0x800);
      return c >= 0xD800 && c <= 0xDFFF ? c + 0x800 : c;
    }
    case 4: return 0x10000 + r.Below(0x110000 - 0x10000);
    default: return 0x20 + r.Below(0x7F - 0x20);
  }
}

// A JSON string holding `count` code points, each written as it is or escaped in any of
// the ways JSON allows (a short escape, \u in either case, a surrogate pair).
// `decoded`, when given, gets the string's bytes as UTF-8.
std::string String(Random& r, std::uint32_t count, std::string* decoded = nullptr) {
  std::string out = "\"";
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t c = CodePoint(r);
    if (decoded) PutUtf8(c, decoded);
    const std::uint32_t how = r.Below(4);
    char escape[16];
    const char* shortForm = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\b' ? "\\b" : c == '\f' ? "\\f"
                            : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : c == '/' ? "\\/" : nullptr;
    if (shortForm && (how < 2 || c < 0x20 || c == '"' || c == '\\')) {
      out += shortForm;
    } else if (c < 0x20 || how == 0) {
      if (c < 0x10000) {
        std::snprintf(escape, sizeof escape, r.Below(2) ? "\\u%04x" : "\\u%04X", c);
      } else {
        const std::uint32_t v = c - 0x10000;
        std::snprintf(escape, sizeof escape, "\\u%04x\\u%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
      }
      out += escape;
    } else {
      PutUtf8(c, &out);
    }
  }
  return out + "\"";
}

// A key no other member of its object has, and no whole number, told by its bytes as
// read (an escape may spell a digit or another key).
std::string Key(Random& r, std::vector<std::string>* keys) {
  for (;;) {
    std::string decoded, key;
    if (r.Below(3)) {
      key = String(r, r.Below(6), &decoded);
    } else {
      decoded = "k" + std::to_string(r.Below(40));
      key = "\"" + decoded + "\"";
    }
    bool whole = !decoded.empty();
    for (const char c : decoded) whole &= c >= '0' && c <= '9';
    if (whole) continue;
    bool again = false;
    for (const std::string& k : *keys) again |= k == decoded;
    if (again) continue;
    keys->push_back(decoded);
    return key;
  }
}

// JSON whitespace, as the RFC allows it between tokens, sometimes.
std::string Space(Random& r) {
  static const char* const spaces[] = {"", "", "", " ", "\n", "\t ", "\r\n  "};
  return spaces[r.Below(7)];
}

std::string Value(Random& r, int depth) {
  const std::uint32_t pick = r.Below(depth > 0 ? 10 : 6);
  switch (pick) {
    case 0: return Number(r);
    case 1: return String(r, r.Below(12));
    case 2: return "true";
    case 3: return "false";
    case 4: return "null";
    case 5: return Number(r);
    case 6:
    case 7: {
      std::string out = "[";
      const std::uint32_t n = r.Below(6);
      for (std::uint32_t i = 0; i < n; ++i) out += (i ? "," : "") + Space(r) + Value(r, depth - 1) + Space(r);
      return out + "]";
    }
    default: {
      std::string out = "{";
      std::vector<std::string> keys;
      const std::uint32_t n = r.Below(6);
      for (std::uint32_t i = 0; i < n; ++i)
        out += (i ? "," : "") + Space(r) + Key(r, &keys) + Space(r) + ":" + Space(r) + Value(r, depth - 1) + Space(r);
      return out + "}";
    }
  }
}

// A chain of arrays and objects `depth` deep around a value.
std::string Deep(Random& r, int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    if (r.Below(2)) open += "[", close = "]" + close;
    else open += "{\"d\":", close = "}" + close;
  }
  return open + Value(r, 2) + close;
}

}  // namespace

int main(int argc, char** argv) {
  const int documents = argc > 1 ? std::atoi(argv[1]) : 10000;
  Random r(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 32);
  for (int d = 0; d < documents; ++d) {
    const std::string text = d % 50 == 49 ? Deep(r, 40 + static_cast<int>(r.Below(100))) : Value(r, static_cast<int>(r.Below(7)));
    VornikFree(0);
    const double node = VornikLoadJSON(0, text.c_str(), 0);
    if (!node) {
      std::fprintf(stderr, "VornikLoadJSON did not read document %d: %s: %s\n", d, VornikGetError(), text.c_str());
      return 1;
    }
    std::fwrite(text.c_str(), 1, text.size() + 1, stdout);
    for (int indent = 0; indent <= 8; ++indent) {
      const char* saved = VornikSaveJSON(node, indent);
      if (!saved) {
        std::fprintf(stderr, "document %d refused at indent %d: %s\n%s\n", d, indent, VornikGetError(), text.c_str());
        return 1;
      }
      std::fwrite(saved, 1, std::strlen(saved) + 1, stdout);
    }
  }
  VornikFree(0);
  return 0;
}

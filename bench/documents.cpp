// The save and load patterns' documents and their JSON text (see documents.h).
#include "documents.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>

namespace bench {

namespace {

constexpr int kBalancedFanout = 10;
constexpr int kBalancedLevels = 5;  // 10 + 100 + ... + 100,000 = 111,110 nodes

// A balanced tree whose k-th node (in depth-first order) holds value(k).
template <class Value>
Document MakeBalanced(Value value) {
  Document doc;
  std::int64_t k = 0;
  // A generic lambda cannot name itself, so it receives itself as `self` to recurse. Each value is
  // made just before its node's descendants, so a generator behind `value` is drawn from in
  // depth-first order, the order in which JsonText reads the nodes back.
  auto level = [&](auto& self, int levels) -> void {
    for (int i = 0; i < kBalancedFanout; ++i) {
      doc.values.push_back(value(k++));
      // Must agree with the recursion below: a node on the last level records 0 children and the
      // recursion stops there.
      doc.childCounts.push_back(levels > 1 ? kBalancedFanout : 0);
      if (levels > 1) self(self, levels - 1);
    }
  };
  level(level, kBalancedLevels);
  doc.topChildren = kBalancedFanout;
  return doc;
}

DocumentValue Real(double x) { return {false, x, {}}; }
DocumentValue Text(std::string s) { return {true, 0.0, std::move(s)}; }

// A finite double drawn uniformly from the bit patterns: random sign, exponent and
// significand.
double RandomFinite(std::mt19937_64& random) {
  // Patterns with all exponent bits set are infinities or NaNs and are drawn again, about 1 in
  // 2048. Negative zero and subnormals are kept.
  for (;;) {
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) return x;
  }
}

// A short text with every kind of escape the format has but \u of a control byte:
// `"`, `\`, a line feed, and one or two "é" (two bytes of UTF-8, written \u00e9).
std::string EscapedText(std::int64_t k) {
  // As 1000 is even, k % 1000 also settles the ending chosen below, so the texts repeat after 1000
  // nodes.
  std::string s = "q\"" + std::to_string(k % 1000) + "\" a\\b\n";
  s += k % 2 ? "caf\xc3\xa9" : "\xc3\xa9t\xc3\xa9";
  return s;
}

void AppendText(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed a UTF-8 byte would be negative and pass the test for
    // control bytes.
    const auto byte = static_cast<unsigned char>(text[i]);
    char escape[8];
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else if (byte >= 0xC0 && byte < 0xE0 && i + 1 < text.size()) {
          // A two-byte UTF-8 character (the documents hold no longer ones).
          const unsigned code = (byte & 0x1Fu) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
          std::snprintf(escape, sizeof escape, "\\u%04x", code);
          out += escape;
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
}

// The shortest digits of |x| (no trailing zeros) and the decimal exponent of the first.
void Shortest(double x, std::string& digits, int& exponent) {
  // x must be finite, since the exponent is read from behind an 'e' that "inf" and "nan" lack.
  // 1234.5 is printed as 1.2345e+03, giving the digits "12345" and the exponent 3. One byte of the
  // buffer is held back for the NUL that atoi needs.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::scientific);
  *result.ptr = '\0';
  digits.clear();
  const char* p = buf;
  for (; p < result.ptr && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

const char* DocumentName(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::kReals: return "reals";
    case DocumentKind::kWhole: return "whole";
    case DocumentKind::kTexts: return "texts";
    case DocumentKind::kRecords: return "records";
  }
  return "";
}

// Yields records * (1 + fields * (1 + leaves)) nodes in depth-first order; 1000, 9 and 10 give
// 100,000. k numbers the leaves across the whole document, not within one field.
Document MakeRecords(std::int64_t records, std::int64_t fields, std::int64_t leaves) {
  Document doc;
  std::int64_t k = 0;
  for (std::int64_t r = 0; r < records; ++r) {
    doc.values.push_back(Text("text " + std::to_string(r % 10000)));
    doc.childCounts.push_back(static_cast<std::uint32_t>(fields));
    for (std::int64_t f = 0; f < fields; ++f) {
      doc.values.push_back(Real(static_cast<double>(f * 1000 + r)));
      doc.childCounts.push_back(static_cast<std::uint32_t>(leaves));
      for (std::int64_t j = 0; j < leaves; ++j, ++k) {
        doc.values.push_back(j % 2 == 0 ? Real(static_cast<double>(k) / 100)
                                        : Text("text " + std::to_string(k % 10000)));
        doc.childCounts.push_back(0);
      }
    }
  }
  doc.topChildren = static_cast<std::uint32_t>(records);
  return doc;
}

// Each document is built on its first request and kept, so the reference stays valid for later
// calls. The kind's value is the index into both arrays.
const Document& GetDocument(DocumentKind kind) {
  static Document made[std::size(kDocumentKinds)];
  static bool ready[std::size(kDocumentKinds)];
  const auto i = static_cast<std::size_t>(kind);
  if (!ready[i]) {
    // A fixed seed per kind makes a document independent of which others were requested before it.
    std::mt19937_64 random(20240611 + i);
    switch (kind) {
      case DocumentKind::kReals:
        made[i] = MakeBalanced([&](std::int64_t) { return Real(RandomFinite(random)); });
        break;
      case DocumentKind::kWhole: {
        std::uniform_int_distribution<int> whole(0, 9999);
        made[i] = MakeBalanced([&](std::int64_t) { return Real(whole(random)); });
        break;
      }
      case DocumentKind::kTexts:
        made[i] = MakeBalanced([](std::int64_t k) { return Text(EscapedText(k)); });
        break;
      case DocumentKind::kRecords:
        made[i] = MakeRecords(1000, 9, 10);
        break;
    }
    ready[i] = true;
  }
  return made[i];
}

// Zero counts as one digit, because its only digit is never stripped.
int ShortestDigits(double x) {
  std::string digits;
  int exponent;
  Shortest(x, digits, exponent);
  return static_cast<int>(digits.size());
}

void AppendReal(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  // Tests the sign bit rather than x < 0, so negative zero is written as -0.
  if (std::signbit(x)) out += '-';
  if (std::isinf(x)) {
    out += "Infinity";
    return;
  }
  if (x == 0) {
    out += '0';
    return;
  }
  std::string digits;
  int exponent;
  Shortest(x, digits, exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // x = 0.digits * 10^n
  // A whole number, padded with zeros: 1200 has digits "12", k = 2 and n = 4, so two zeros follow.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: 1234.5 has n = 4, giving "1234", then ".5".
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    // 0.00012 has digits "12" and n = -3, so three zeros follow the point.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    // Exponent form for the rest: 1e21 has n = 22 and becomes 1e+21, 1.5e-7 has n = -6 and becomes
    // 1.5e-7.
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += n - 1 < 0 ? '-' : '+';
    out += std::to_string(std::abs(n - 1));
  }
}

std::string JsonText(const Document& doc) {
  std::string out;
  out.reserve(doc.Nodes() * 24 + 16);
  out += "[null";
  // open[d]: the children still to write of the node open at depth d (0: the top).
  std::vector<std::uint32_t> open{doc.topChildren};
  for (std::size_t i = 0; i < doc.Nodes(); ++i) {
    // The back is above zero here, because the loop below has closed every node whose children
    // were all written.
    --open.back();
    out += ",[";
    const DocumentValue& v = doc.values[i];
    if (v.isText)
      AppendText(out, v.text);
    else
      AppendReal(out, v.real);
    open.push_back(doc.childCounts[i]);
    // A leaf pushes 0 and closes at once, and a last child closes its finished ancestors too, the
    // top included. For a top holding 5, which holds 7, the counts after 7 are 0, 0, 0, so three
    // brackets end [null,[5,[7]]].
    while (!open.empty() && open.back() == 0) {
      out += ']';
      open.pop_back();
    }
  }
  while (!open.empty()) {  // only for a top node with no children
    out += ']';
    open.pop_back();
  }
  return out;
}

}  // namespace bench

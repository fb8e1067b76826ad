// A reference model of the tree, kept apart from the library's code, and a seeded
// generator of export calls to compare the two with. Header only, plain C++17, so the
// same model runs linked into a native test and inside a host program that loads the
// shipped library by path (Windows DLLs under Wine included).
//
// The model keeps each node as a record in a map keyed by its handle: parent handle,
// children as a vector of handles, the value (kind, real, text bytes) and the text
// pointer the library last lent for it. The root is the record under the root's own
// handle (kRootHandle); 0 names it too while the model's setting of VornikSetZeroIsRoot
// says so, and no record otherwise. The handles
// of removed nodes are kept too: every export must refuse them, until the library hands
// one out again for a new node, which it may do only once kHoldBack more nodes were
// made (or when memory ran out during that creation). Everything
// the generator decides depends on the seed and on the model's shape only, never on the
// handle values, so one seed gives the same calls on every platform.
//
// Nodes the library makes several at a time (a copy, a load) are found by walking the
// library's new children through the exports in the model's own order, each checked as
// a creation. Texts are checked with the model's own reader of the saved format: shape,
// kinds and text bytes exactly, reals as tokens (NaN, the infinities and zeros by their
// spelling, other reals within one unit in the last place, as a platform's strtod reads
// them); a saved text loaded again then gives every real's bits back exactly.
#ifndef VORNIK_MODEL_H
#define VORNIK_MODEL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "boundary/bad_handles.h"
#include "boundary/export_list.h"
#include "vornik.h"

namespace model {

// How many creations a released handle is held back for, as the library promises.
constexpr std::uint64_t kHoldBack = 1024;

// VornikGetRoot's handle, as the library documents it: 2^52 - 1.
constexpr double kRootHandle = 4503599627370495.0;

// The exports as plain function pointers, one member per export
// (api.Create, ...): taken from the linked library, or looked up in a loaded one.
struct Api {
  VORNIK_EXPORTS(VORNIK_EXPORT_POINTER)
};

// The exports by ordinal - 1.
enum Export : int {
#define MODEL_EXPORT_ENUM(ordinal, name, result, kind, parameters, arguments) k##name = (ordinal)-1,
  VORNIK_EXPORTS(MODEL_EXPORT_ENUM)
#undef MODEL_EXPORT_ENUM
  kExportCount
};
static_assert(static_cast<int>(kExportCount) == static_cast<int>(VORNIK_EXPORT_COUNT), "the export list counts every export");

inline const char* ExportName(Export e) {
  static const char* const names[kExportCount] = {
#define MODEL_EXPORT_NAME(ordinal, name, result, kind, parameters, arguments) #name,
      VORNIK_EXPORTS(MODEL_EXPORT_NAME)
#undef MODEL_EXPORT_NAME
  };
  return e >= 0 && e < kExportCount ? names[e] : "?";
}

// What each export's arguments may be, and what its result is: the table's columns.
struct Argument {
  vornik_arg_kind kind;
  const char* name;
};
struct Arguments_ {
  const Argument* first;
  std::size_t count;
  const Argument* begin() const { return first; }
  const Argument* end() const { return first + count; }
};

inline Arguments_ Arguments(Export e) {
#define MODEL_ARGUMENT(kind, name, root) {VORNIK_ARG_##kind, #name},
#define MODEL_ARGUMENTS(ordinal, name, result, kind, parameters, arguments) \
  static const Argument name##Arguments[] = {arguments {VORNIK_ARG_REAL, nullptr}};
  VORNIK_EXPORT_TABLE(MODEL_ARGUMENTS, MODEL_ARGUMENT)
#undef MODEL_ARGUMENTS
#undef MODEL_ARGUMENT
  switch (e) {
#define MODEL_ARGUMENTS_OF(ordinal, name, result, kind, parameters, arguments) \
  case k##name:                                                          \
    return {name##Arguments, sizeof name##Arguments / sizeof name##Arguments[0] - 1};
    VORNIK_EXPORTS(MODEL_ARGUMENTS_OF)
#undef MODEL_ARGUMENTS_OF
    case kExportCount: break;
  }
  return {nullptr, 0};
}

constexpr std::size_t ArgumentCount(Export e) {
  switch (e) {
#define MODEL_COUNT_ONE(kind, name, root) +1
#define MODEL_ARGUMENT_COUNT(ordinal, name, result, kind, parameters, arguments) \
  case k##name:                                                             \
    return 0 arguments;
    VORNIK_EXPORT_TABLE(MODEL_ARGUMENT_COUNT, MODEL_COUNT_ONE)
#undef MODEL_ARGUMENT_COUNT
#undef MODEL_COUNT_ONE
    case kExportCount: break;
  }
  return 0;
}

constexpr vornik_result_kind ResultKind(Export e) {
  switch (e) {
#define MODEL_RESULT_KIND(ordinal, name, result, kind, parameters, arguments) \
  case k##name:                                                          \
    return kind;
    VORNIK_EXPORTS(MODEL_RESULT_KIND)
#undef MODEL_RESULT_KIND
    case kExportCount: break;
  }
  return VORNIK_RESULT_CONSTANT;
}

constexpr bool IsText(vornik_arg_kind kind) { return VORNIK_ARG_IS_TEXT(kind); }
constexpr bool IsHandle(vornik_arg_kind kind) {
  return kind == VORNIK_ARG_NODE_OR_ROOT || kind == VORNIK_ARG_NODE;
}
constexpr bool IsPosition(vornik_arg_kind kind) {
  return kind == VORNIK_ARG_CHILD_POSITION || kind == VORNIK_ARG_INSERT_POSITION ||
         kind == VORNIK_ARG_MOVE_POSITION || kind == VORNIK_ARG_FROM_POSITION;
}

// One call: its real arguments are `a`, `b` and `index`, in the order of the export's
// parameters (CaptureChildAt's three, GetChild's node and index, SetReal's node and
// value, FindChild's parent and from, SortChildren's parent, order and by, ...), and its
// text argument is `text` (SetString's, Load's and FindChild's). `textBytes` is
// the text's content read before the call (the call may release the buffer when it
// points into the node's own text).
struct Call {
  Export what = kChilds;
  double a = 0;
  double b = 0;
  double index = 0;
  const char* text = nullptr;
  std::string textBytes;
};

inline Call MakeCall(Export what, double a, double b = 0, const char* text = nullptr) {
  Call c;
  c.what = what;
  c.a = a;
  c.b = b;
  c.text = text;
  if (text) c.textBytes = text;
  return c;
}

inline Call MakeCallAt(double newParent, double child, double index) {
  Call c = MakeCall(kCaptureChildAt, newParent, child);
  c.index = index;
  return c;
}

inline Call MakeFind(double parent, const char* text, double from) { return MakeCall(kFindChild, parent, from, text); }

inline Call MakeSort(double parent, double order, double by) {
  Call c = MakeCall(kSortChildren, parent, order);
  c.index = by;
  return c;
}

struct Result {
  double number = 0;
  const char* text = nullptr;  // the exports whose result is a text
};

// Calling an export with a Call's fields, from its C signature alone: each real
// parameter takes the next of `a`, `b`, `index`; a text parameter takes `text`.
namespace invoke {

inline double RealArgument(const Call& c, std::size_t k) { return k == 0 ? c.a : k == 1 ? c.b : c.index; }
template <class P>
struct Argument;
template <>
struct Argument<double> {
  static double From(const Call& c, std::size_t realsBefore) { return RealArgument(c, realsBefore); }
};
template <>
struct Argument<const char*> {
  static const char* From(const Call& c, std::size_t) { return c.text; }
};

template <class... P>
constexpr std::size_t RealsBefore(std::size_t i) {
  const bool real[] = {false, std::is_same<P, double>::value...};
  std::size_t n = 0;
  for (std::size_t j = 0; j < i; ++j) n += real[j + 1];
  return n;
}

inline void Keep(Result* r, double x) { r->number = x; }
inline void Keep(Result* r, const char* text) { r->text = text; }

template <class R, class... P, std::size_t... I>
void Call(R(VORNIK_CALL* f)(P...), const model::Call& c, Result* r, std::index_sequence<I...>) {
  Keep(r, f(Argument<P>::From(c, RealsBefore<P...>(I))...));
}

}  // namespace invoke

inline Result Perform(const Api& api, const Call& c) {
  Result r;
  switch (c.what) {
#define MODEL_PERFORM(ordinal, name, result, kind, parameters, arguments) \
  case k##name:                                                          \
    invoke::Call(api.name, c, &r, std::make_index_sequence<ArgumentCount(k##name)>()); \
    break;
    VORNIK_EXPORTS(MODEL_PERFORM)
#undef MODEL_PERFORM
    case kExportCount: break;
  }
  return r;
}

inline bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

inline std::string Real(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g [%016llx]", x, static_cast<unsigned long long>(bits));
  return buffer;
}

inline std::string Describe(const Call& c) {
  std::string s = std::string("Vornik") + ExportName(c.what) + "(";
  std::size_t reals = 0;
  for (const Argument& argument : Arguments(c.what)) {
    if (&argument != Arguments(c.what).begin()) s += ", ";
    s += std::string(argument.name) + " ";
    if (IsText(argument.kind))
      s += c.text ? "\"" + c.textBytes.substr(0, 60) + "\"" : "null";
    else
      s += Real(invoke::RealArgument(c, reals++));
  }
  return s + ")";
}

// The refusal result of each export, by the kind of its result: 0; null for a text;
// -1 for a position.
inline bool IsRefusal(const Call& c, const Result& r) {
  switch (ResultKind(c.what)) {
    case VORNIK_RESULT_TEXT: return r.text == nullptr;
    case VORNIK_RESULT_POSITION: return SameBits(r.number, -1.0);
    case VORNIK_RESULT_CONSTANT:
    case VORNIK_RESULT_SENTENCE: return false;
    default: return SameBits(r.number, 0.0);
  }
}

// The real the library stores for `x`: a signalling NaN as its quiet form, the same
// payload with the quiet bit set; every other real as it is.
inline double StoredReal(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if ((bits & ~(std::uint64_t{1} << 63)) > 0x7FF0000000000000u) bits |= std::uint64_t{1} << 51;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// A position argument as the library reads it: truncated toward zero; false for a
// negative real, NaN, an infinity and 2^32 or more.
inline bool PositionOf(double index, std::uint64_t* position) {
  if (!(index >= 0.0 && index < 4294967296.0)) return false;  // -0 passes, NaN does not
  *position = static_cast<std::uint64_t>(index);
  return true;
}

// ---- The saved text, as the model reads it ----

// A subtree flattened in depth-first order: each node's parent is an earlier entry (-1
// for the first). type 0 is a null value at the top (a saved whole tree), 3 a null
// anywhere else.
struct FlatNode {
  int parent = -1;
  int type = 1;
  double real = 0;
  std::string text;
  std::string token;  // a real's spelling in the text read
};
using Flat = std::vector<FlatNode>;

namespace text {

inline const char* SkipSpace(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return p;
}

inline bool Digit(char c) { return c >= '0' && c <= '9'; }

// A number token at `p`: JSON's number, NaN, Infinity or -Infinity. The end, or null.
inline const char* NumberEnd(const char* p) {
  if (std::strncmp(p, "NaN", 3) == 0) return p + 3;
  if (std::strncmp(p, "Infinity", 8) == 0) return p + 8;
  if (std::strncmp(p, "-Infinity", 9) == 0) return p + 9;
  if (*p == '-') ++p;
  if (*p == '0') {
    ++p;
  } else if (Digit(*p)) {
    while (Digit(*p)) ++p;
  } else {
    return nullptr;
  }
  if (*p == '.') {
    if (!Digit(*++p)) return nullptr;
    while (Digit(*p)) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!Digit(*p)) return nullptr;
    while (Digit(*p)) ++p;
  }
  return p;
}

inline long Hex4(const char* p) {
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = p[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

inline void PutUtf8(std::string& out, long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A string whose opening quote is at `p`; the position past its closing quote, or null.
inline const char* ReadString(const char* p, std::string* out) {
  for (++p;; ) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return p + 1;
    if (c < 0x20) return nullptr;
    if (c != '\\') {
      *out += static_cast<char>(c);
      ++p;
      continue;
    }
    const char e = p[1];
    static const char from[] = "\"\\/bfnrt", to[] = "\"\\/\b\f\n\r\t";
    if (const char* at = e ? std::strchr(from, e) : nullptr) {
      *out += to[at - from];
      p += 2;
      continue;
    }
    if (e != 'u') return nullptr;
    long code = Hex4(p + 2);
    p += 6;
    if (code <= 0 || (code >= 0xDC00 && code <= 0xDFFF)) return nullptr;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (p[0] != '\\' || p[1] != 'u') return nullptr;
      long low = Hex4(p + 2);
      if (low < 0xDC00 || low > 0xDFFF) return nullptr;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    }
    PutUtf8(*out, code);
  }
}

// The literals of the kinds with no payload, by their numbers; an array's and an
// object's two brackets may have whitespace between them.
inline const char* ReadLiteral(const char* p, FlatNode* node) {
  static const char* const words[] = {"null", "false", "true"};
  for (int i = 0; i < 3; ++i)
    if (std::strncmp(p, words[i], std::strlen(words[i])) == 0) {
      node->type = 3 + i;
      return p + std::strlen(words[i]);
    }
  if (*p != '[' && *p != '{') return nullptr;
  const char close = *p == '[' ? ']' : '}';
  node->type = *p == '[' ? 6 : 7;
  p = SkipSpace(p + 1);
  return *p == close ? p + 1 : nullptr;
}

inline const char* ReadValue(const char* p, FlatNode* node) {
  if (*p == '"') {
    node->type = 2;
    return ReadString(p, &node->text);
  }
  if (const char* end = ReadLiteral(p, node)) return end;
  const char* end = NumberEnd(p);
  if (!end) return nullptr;
  node->type = 1;
  node->token.assign(p, end);
  if (node->token == "NaN") node->real = std::nan("");
  else if (node->token == "Infinity") node->real = HUGE_VAL;
  else if (node->token == "-Infinity") node->real = -HUGE_VAL;
  else {
    node->real = std::strtod(node->token.c_str(), nullptr);
    if (std::isinf(node->real)) return nullptr;  // too large for a real
  }
  return end;
}

// Reads a saved text by the format's grammar, without recursion; false when the library
// must refuse it.
inline bool Read(const char* p, Flat* out) {
  out->clear();
  p = SkipSpace(p);
  if (*p != '[') return false;
  p = SkipSpace(p + 1);
  out->emplace_back();
  if (std::strncmp(p, "null", 4) == 0) {
    out->back().type = 0;
    p += 4;
  } else if (!(p = ReadValue(p, &out->back()))) {
    return false;
  }
  int at = 0;
  for (;;) {
    p = SkipSpace(p);
    if (*p == ',') {
      p = SkipSpace(p + 1);
      if (*p != '[') return false;
      FlatNode node;
      node.parent = at;
      if (!(p = ReadValue(SkipSpace(p + 1), &node))) return false;
      out->push_back(node);
      at = static_cast<int>(out->size()) - 1;
    } else if (*p == ']') {
      ++p;
      if (at == 0) break;
      at = (*out)[static_cast<std::size_t>(at)].parent;
    } else {
      return false;
    }
  }
  return *SkipSpace(p) == '\0';
}

// Whether `token` spells the real `x` as the library writes it.
inline bool SpellsReal(const std::string& token, double x) {
  if (x != x) return token == "NaN";
  if (std::isinf(x)) return token == (x > 0 ? "Infinity" : "-Infinity");
  if (x == 0) return token == (std::signbit(x) ? "-0" : "0");
  if (token == "NaN" || token == "Infinity" || token == "-Infinity") return false;
  const double read = std::strtod(token.c_str(), nullptr);
  return read == x || read == std::nextafter(x, HUGE_VAL) || read == std::nextafter(x, -HUGE_VAL);
}

// ---- Ordinary JSON, as the model reads it ----

// Whether `bytes` is well-formed UTF-8: each character decoded, and refused when it is
// written longer than it needs, is a surrogate or lies above U+10FFFF.
inline bool WellFormedUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (!length || i + length > bytes.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next >> 6) != 2) return false;
      code = code << 6 | (next & 0x3F);
    }
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

// Reads one JSON value by RFC 8259's grammar, into `out` flattened as the library builds
// it (a member is a text node, its key, whose one child is the value), with the
// library's own refusals and flags (1: comments and a comma before a close; 2: NaN and
// the infinities). An explicit stack of the open arrays and objects, no recursion; false
// when the library must refuse the text.
inline bool ReadJson(const char* p, unsigned flags, Flat* out) {
  out->clear();
  if (flags > 3) return false;
  const bool comments = flags & 1, nonFinite = flags & 2;
  auto space = [&](const char* q) -> const char* {
    for (;;) {
      q = SkipSpace(q);
      if (!comments || q[0] != '/') return q;
      if (q[1] == '/') {
        q += 2;
        while (*q && *q != '\n' && *q != '\r') ++q;
      } else if (q[1] == '*') {
        const char* end = std::strstr(q + 2, "*/");
        if (!end) return nullptr;
        q = end + 2;
      } else {
        return q;
      }
    }
  };
  auto push = [&](int parent, int type) {
    FlatNode node;
    node.parent = parent;
    node.type = type;
    out->push_back(node);
    return static_cast<int>(out->size()) - 1;
  };
  auto string = [&](const char* q, int parent, int* made) -> const char* {
    std::string bytes;
    if (*q != '"' || !(q = ReadString(q, &bytes)) || !WellFormedUtf8(bytes)) return nullptr;
    *made = push(parent, 2);
    out->back().text = bytes;
    return q;
  };
  // A key, its ':' and the whitespace after; the member in `*into`.
  auto key = [&](const char* q, int object, int* into) -> const char* {
    if (!(q = string(q, object, into)) || !(q = space(q)) || *q != ':') return nullptr;
    return space(q + 1);
  };
  if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  if (!(p = space(p))) return false;
  std::vector<int> open;  // the arrays and objects not yet closed, innermost last
  int into = -1;
  for (;;) {
    int made;
    if (*p == '[' || *p == '{') {
      const bool array = *p == '[';
      made = push(into, array ? 6 : 7);
      if (!(p = space(p + 1))) return false;
      if (*p == (array ? ']' : '}')) {
        ++p;
      } else {
        open.push_back(made);
        if (array) into = made;
        else if (!(p = key(p, made, &into))) return false;
        continue;
      }
    } else if (*p == '"') {
      if (!(p = string(p, into, &made))) return false;
    } else if (std::strncmp(p, "true", 4) == 0 || std::strncmp(p, "null", 4) == 0) {
      push(into, *p == 't' ? 5 : 3);
      p += 4;
    } else if (std::strncmp(p, "false", 5) == 0) {
      push(into, 4);
      p += 5;
    } else {
      if (!nonFinite && (*p == 'N' || *p == 'I' || (p[0] == '-' && p[1] == 'I'))) return false;
      FlatNode number;
      const char* end = ReadValue(p, &number);
      if (!end || *p == '"') return false;
      // A number runs straight into nothing but what may follow a value.
      if (Digit(*end) || *end == '.' || (*end >= 'a' && *end <= 'z') || (*end >= 'A' && *end <= 'Z')) return false;
      number.parent = into;
      out->push_back(number);
      p = end;
    }
    for (;;) {
      if (!(p = space(p))) return false;
      if (open.empty()) return *p == '\0';
      const int at = open.back();
      const bool array = (*out)[static_cast<std::size_t>(at)].type == 6;
      const char close = array ? ']' : '}';
      if (*p == ',') {
        if (!(p = space(p + 1))) return false;
        if (comments && *p == close) {
          ++p;
          open.pop_back();
          continue;
        }
        if (array) into = at;
        else if (!(p = key(p, at, &into))) return false;
        break;
      }
      if (*p != close) return false;
      ++p;
      open.pop_back();
    }
  }
}

}  // namespace text

// ---- Paths, as the model reads them ----

namespace path {

// The kind number of an Object node, whose children are members: a segment is a key there.
constexpr int kObject = 7;

// The segments of a JSON Pointer, each unescaped ("~1" '/', "~0" '~'), into `segments`;
// false for a path that is not one: neither empty nor starting with '/', or with a '~'
// followed by anything but '0' or '1'.
inline bool Segments(const std::string& path, std::vector<std::string>* segments) {
  segments->clear();
  if (path.empty()) return true;
  if (path[0] != '/') return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/') {
      segments->emplace_back();
    } else if (c != '~') {
      segments->back() += c;
    } else if (i + 1 < path.size() && (path[i + 1] == '0' || path[i + 1] == '1')) {
      segments->back() += path[++i] == '0' ? '~' : '/';
    } else {
      return false;
    }
  }
  return true;
}

// The position a segment spells: "0" or digits without a leading zero, below 2^32.
inline bool Position(const std::string& segment, std::uint64_t* position) {
  if (segment.empty() || segment.size() > 10 || (segment[0] == '0' && segment.size() > 1)) return false;
  std::uint64_t n = 0;
  for (char c : segment) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n >= 4294967296ull) return false;
  *position = n;
  return true;
}

// A key as a segment spells it: '~' as "~0", '/' as "~1".
inline std::string Escaped(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace path

class Tree {
 public:
  struct Node {
    double parent = 0;
    std::vector<double> children;
    int type = 1;  // 1 real, 2 text, 3 to 7 the kinds with no payload; 0 for the root
    double real = 0;
    std::string text;
    const char* lent = nullptr;  // the text pointer last returned, until the value is set
  };

  // `api` is read where the library makes several nodes in one call (CopyNode, Load):
  // without it those calls must be refused.
  explicit Tree(const Api* api = nullptr) : api_(api) { Clear(); }

  void Clear() {
    nodes_.clear();
    live_.clear();
    slot_.clear();
    released_.clear();
    releasedAt_.clear();
    created_ = 0;
    nodes_[kRootHandle].type = 0;
    zeroIsRoot_ = true;
    saved_.clear();
    savedFlat_.clear();
    lentSave_ = nullptr;
    savedJson_.clear();
    lentJson_ = nullptr;
    error_ = ErrorSentence::Unknown;
  }

  // Loads of texts the model's reader refuses are taken as the library answers: refused,
  // or loaded and then read back (for texts from outside the generator: fuzz input).
  void TrustLoads(bool trust) { trustLoads_ = trust; }

  // The text the last accepted Save returned, as the model copied it; empty before one.
  const std::string& LastSaved() const { return saved_; }

  // The record a handle names: the root for its own handle and, while 0 is the root,
  // for ±0; null for anything not alive.
  const Node* Find(double h) const {
    auto it = nodes_.find(Key(h));
    return it == nodes_.end() ? nullptr : &it->second;
  }
  Node* Find(double h) { return const_cast<Node*>(static_cast<const Tree*>(this)->Find(h)); }

  // Whether 0 names the root (VornikSetZeroIsRoot), as the model last set it.
  bool ZeroIsRoot() const { return zeroIsRoot_; }
  // A handle of the root the library takes in either setting.
  static double Root() { return kRootHandle; }

  // The live handles, root excluded, in an order that depends on the calls only.
  const std::vector<double>& Live() const { return live_; }
  // Handles of removed nodes not handed out again since, most recent last, at most
  // kReleasedKept of them; their order depends on the calls only.
  const std::vector<double>& Released() const { return released_; }
  std::size_t Size() const { return live_.size(); }

  // Applies `c` to the model and says whether `got`, the library's answer, is the
  // expected one. `outOfMemory`: an allocation failed during the call, so the answer
  // must be the refusal and the model stays as it was.
  bool Apply(const Call& c, const Result& got, bool outOfMemory, std::string* why) {
    // GetError tells of the call before; that is known for the exports that set it
    // here, otherwise taken as it comes.
    if (c.what == kGetError) return CheckError(got.text, why);
    error_ = ErrorSentence::Unknown;
    // An allocation failed: the call is refused with nothing changed, or it got by without
    // (a creation without memory for more nodes hands out a released slot early; a read
    // whose cursor could not be made walks without one) and answers as usual.
    if (outOfMemory && IsRefusal(c, got)) return true;
    switch (c.what) {
      case kCaptureChild: return ApplyCapture(c.a, c.b, got.number, why);
      case kChilds: {
        const Node* n = Find(c.a);
        return Expect(why, got.number, n ? static_cast<double>(n->children.size()) : 0.0);
      }
      case kCreate: return ApplyCreate(c.a, got.number, outOfMemory, why);
      case kDestroy: {
        Node* n = NodeOnly(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        Detach(c.a);
        Remove(c.a);
        return true;
      }
      case kFree: {
        Node* n = Find(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        std::vector<double> children;
        children.swap(n->children);
        for (double child : children) Remove(child);
        return true;
      }
      case kGetChild: {
        const Node* n = Find(c.a);
        double expected = 0;
        std::uint64_t position;
        if (n && PositionOf(c.b, &position) && position < n->children.size()) expected = n->children[position];
        return Expect(why, got.number, expected);
      }
      case kGetParent: {
        const Node* n = NodeOnly(c.a);
        return Expect(why, got.number, n ? Named(n->parent) : 0.0);
      }
      case kGetReal: {
        const Node* n = NodeOnly(c.a);
        return Expect(why, got.number, n && n->type == 1 ? n->real : 0.0);
      }
      case kGetString: {
        Node* n = NodeOnly(c.a);
        return CheckText(n, got.text, why);
      }
      case kGetType: {
        const Node* n = NodeOnly(c.a);
        return Expect(why, got.number, n ? static_cast<double>(n->type) : 0.0);
      }
      case kSetReal: {
        Node* n = NodeOnly(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        n->type = 1;
        n->real = StoredReal(c.b);
        n->text.clear();
        n->lent = nullptr;
        return true;
      }
      case kSetString: {
        Node* n = NodeOnly(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        n->type = 2;
        n->real = 0;
        n->text = c.textBytes;
        n->lent = nullptr;
        return true;
      }
      case kCaptureChildAt: return ApplyCaptureAt(c.a, c.b, c.index, got.number, why);
      case kCopyNode: return ApplyCopy(c.a, c.b, got.number, outOfMemory, why);
      case kGetIndex:
      case kGetNext:
      case kGetPrevious: {
        const Node* n = NodeOnly(c.a);
        if (!n) return Expect(why, got.number, c.what == kGetIndex ? -1.0 : 0.0);
        const std::vector<double>& siblings = Find(n->parent)->children;
        const std::size_t at = PlaceAmongSiblings(c.a);
        if (c.what == kGetIndex) return Expect(why, got.number, static_cast<double>(at));
        if (c.what == kGetNext) return Expect(why, got.number, at + 1 < siblings.size() ? siblings[at + 1] : 0.0);
        return Expect(why, got.number, at > 0 ? siblings[at - 1] : 0.0);
      }
      case kGetVersion:
        return Expect(why, got.number,
                      VORNIK_VERSION_MAJOR * 10000.0 + VORNIK_VERSION_MINOR * 100.0 + VORNIK_VERSION_PATCH);
      case kInsertChild: {
        const Node* p = Find(c.a);
        std::uint64_t position;
        if (!p || !PositionOf(c.b, &position) || position > p->children.size()) return Expect(why, got.number, 0.0);
        return ApplyCreate(c.a, got.number, outOfMemory, why, static_cast<std::size_t>(position));
      }
      case kLoad:
        error_ = got.number == 1 ? ErrorSentence::Empty : ErrorSentence::Set;
        return ApplyLoad(c, got.number, outOfMemory, why);
      case kSave: return ApplySave(c.a, got.text, why);
      case kGetError: return true;  // checked above, against the call before
      case kFindChild: return ApplyFind(c, got.number, why);
      case kSortChildren: return ApplySort(c.a, c.b, c.index, got.number, why);
      case kSetKind: {
        Node* n = NodeOnly(c.a);
        if (!n || !KindArgument(c.b)) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        n->type = static_cast<int>(c.b);
        n->real = 0;
        n->text.clear();
        n->lent = nullptr;
        return true;
      }
      case kFindPath: return ApplyFindPath(c, got.number, why);
      case kGetRoot: return Expect(why, got.number, kRootHandle);
      case kSetZeroIsRoot: {
        if (c.a != 0 && c.a != 1) return Expect(why, got.number, 0.0);  // -0 is 0
        if (!Expect(why, got.number, 1.0)) return false;
        zeroIsRoot_ = c.a == 1;
        return true;
      }
      case kLoadJSON:
        error_ = got.number != 0 ? ErrorSentence::Empty : ErrorSentence::Set;
        return ApplyLoadJSON(c, got.number, outOfMemory, why);
      case kSaveJSON: return ApplySaveJSON(c.a, c.b, got.text, why);
      case kExportCount: break;  // every export has its case: the compiler warns of one missing
    }
    return Fail(why, "unknown export");
  }

  // Reads the whole library tree through the exports and compares it with the model:
  // order of children, parent links, kinds, reals bit for bit, text bytes, and that a
  // text pointer once lent is lent again.
  bool Matches(const Api& api, std::string* why) {
    error_ = ErrorSentence::Unknown;  // the reads below tell GetError of themselves
    std::vector<double> pending(1, kRootHandle);
    std::size_t seen = 0;
    while (!pending.empty()) {
      double h = pending.back();
      pending.pop_back();
      Node& n = *Find(h);
      double count = api.Childs(h);
      if (!SameBits(count, static_cast<double>(n.children.size())))
        return Fail(why, "node " + Real(h) + ": Childs " + Real(count) + ", model " +
                             std::to_string(n.children.size()));
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        double child = api.GetChild(h, static_cast<double>(i));
        if (!SameBits(child, n.children[i]))
          return Fail(why, "node " + Real(h) + ": child " + std::to_string(i) + " is " +
                               Real(child) + ", model " + Real(n.children[i]));
        pending.push_back(child);
      }
      if (api.GetChild(h, count) != 0) return Fail(why, "node " + Real(h) + ": a child past the end");
      if (h == kRootHandle) {
        for (double root : {kRootHandle, 0.0})
          if (api.GetParent(root) != 0 || api.GetType(root) != 0 || api.GetReal(root) != 0 ||
              api.GetString(root) != nullptr || !SameBits(api.GetIndex(root), -1.0))
            return Fail(why, "the root answers as if it held a value, or had a parent");
        if (!zeroIsRoot_ && (api.Childs(0) != 0 || api.GetChild(0, 0) != 0))
          return Fail(why, "0 names a node while 0 is not the root");
        continue;
      }
      ++seen;
      double parent = api.GetParent(h);
      if (!SameBits(parent, Named(n.parent)))
        return Fail(why, "node " + Real(h) + ": parent " + Real(parent) + ", model " + Real(Named(n.parent)));
      double type = api.GetType(h);
      if (type != n.type) return Fail(why, "node " + Real(h) + ": type " + Real(type));
      double real = api.GetReal(h);
      if (!SameBits(real, n.type == 1 ? n.real : 0.0))
        return Fail(why, "node " + Real(h) + ": real " + Real(real) + ", model " + Real(n.real));
      if (!CheckText(&n, api.GetString(h), why)) return Fail(why, "node " + Real(h) + ": " + *why);
    }
    if (seen != live_.size()) return Fail(why, "the walk met " + std::to_string(seen) + " nodes, model " +
                                                   std::to_string(live_.size()));
    if (lentSave_ && saved_ != lentSave_) return Fail(why, "the text lent by the last Save changed");
    if (lentJson_ && savedJson_ != lentJson_) return Fail(why, "the text lent by the last SaveJSON changed");
    return true;
  }

  // The subtree of `h` (the root included) flattened in depth-first order.
  Flat Flatten(double h) const {
    Flat out;
    std::vector<std::pair<double, int>> pending(1, {Key(h), -1});
    while (!pending.empty()) {
      const auto [x, parent] = pending.back();
      pending.pop_back();
      const Node& n = *Find(x);
      FlatNode f;
      f.parent = parent;
      f.type = n.type;
      f.real = n.real;
      f.text = n.text;
      out.push_back(f);
      const int at = static_cast<int>(out.size()) - 1;
      for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) pending.push_back({*it, at});
    }
    return out;
  }

 private:
  // The key of the record a handle names: the root's for its own handle, and for ±0
  // while 0 is the root; the handle itself otherwise, which for ±0 is then no record's.
  double Key(double h) const { return h == 0 && zeroIsRoot_ ? kRootHandle : h; }
  // The record a NODE argument names: never the root, by either of its handles.
  Node* NodeOnly(double h) { return h == 0 || h == kRootHandle ? nullptr : Find(h); }
  // The handle a result names the record `key` by: the root's is 0 while 0 is the root.
  double Named(double key) const { return key == kRootHandle && zeroIsRoot_ ? 0.0 : key; }

  static bool Fail(std::string* why, const std::string& what) {
    if (why) *why = what;
    return false;
  }
  static bool Expect(std::string* why, double got, double expected) {
    if (SameBits(got, expected)) return true;
    return Fail(why, "returned " + Real(got) + ", model expects " + Real(expected));
  }

  // What VornikGetError must say of the call before: nothing, something, or either.
  enum class ErrorSentence { Unknown, Empty, Set };

  bool CheckError(const char* got, std::string* why) const {
    if (!got) return Fail(why, "GetError returned null");
    if (error_ == ErrorSentence::Empty && *got) return Fail(why, "an error \"" + std::string(got) + "\" after a call that did what it was asked");
    if (error_ == ErrorSentence::Set && !*got) return Fail(why, "no error after a refused call");
    return true;
  }

  // FindChild: the first child from `from` on whose value is the text.
  bool ApplyFind(const Call& c, double got, std::string* why) {
    const Node* p = Find(c.a);
    std::uint64_t from;
    if (!p || !c.text || !PositionOf(c.b, &from) || from > p->children.size()) {
      error_ = ErrorSentence::Set;
      return Expect(why, got, 0.0);
    }
    error_ = ErrorSentence::Empty;
    for (std::size_t i = static_cast<std::size_t>(from); i < p->children.size(); ++i) {
      const Node& child = *Find(p->children[i]);
      if (child.type == 2 && child.text == c.textBytes) return Expect(why, got, p->children[i]);
    }
    return Expect(why, got, 0.0);
  }

  // The handle a lookup's result that names the root is: the root's own, in either setting.
  static double RootAsResult() { return kRootHandle; }

  // FindPath: the node the path names below `from`: at an Object a key, the first member
  // holding it as its text and then that member's first child; elsewhere a position.
  // Only "" names `from` itself, and so the root, which holds no value (type 0).
  bool ApplyFindPath(const Call& c, double got, std::string* why) {
    const Node* n = Find(c.a);
    std::vector<std::string> segments;
    if (!n || !c.text || !path::Segments(c.textBytes, &segments)) {
      error_ = ErrorSentence::Set;
      return Expect(why, got, 0.0);
    }
    error_ = ErrorSentence::Empty;
    if (segments.empty()) return Expect(why, got, n->type == 0 ? RootAsResult() : c.a);
    double at = 0;
    for (const std::string& segment : segments) {
      bool found = false;
      if (n->type == path::kObject) {
        for (double member : n->children) {
          const Node& m = *Find(member);
          if (m.type == 2 && m.text == segment) {
            found = !m.children.empty();
            if (found) at = m.children[0];
            break;
          }
        }
      } else {
        std::uint64_t position;
        found = path::Position(segment, &position) && position < n->children.size();
        if (found) at = n->children[static_cast<std::size_t>(position)];
      }
      if (!found) return Expect(why, got, 0.0);
      n = Find(at);
    }
    return Expect(why, got, at);
  }

 public:
  // A kind SetKind takes: a whole number from 3 to 7.
  static bool KindArgument(double kind) { return kind >= 3 && kind <= 7 && std::floor(kind) == kind; }

  // The order of sort keys: none (null); null, false, true; then reals by value with -0
  // before 0 and every NaN last and equal; then texts by their bytes as unsigned; then
  // arrays, then objects, each all equal.
  static int Rank(int type) {
    static const int ranks[] = {0, 4, 5, 1, 2, 3, 6, 7};
    return ranks[type];
  }
  static bool KeyBefore(const Node* a, const Node* b) {
    const int kindA = a ? a->type : 0, kindB = b ? b->type : 0;
    if (kindA != kindB) return Rank(kindA) < Rank(kindB);
    if (kindA == 1) {
      if (std::isnan(a->real)) return false;
      if (std::isnan(b->real)) return true;
      if (a->real == b->real) return std::signbit(a->real) && !std::signbit(b->real);
      return a->real < b->real;
    }
    if (kindA == 2) {
      const int order = std::memcmp(a->text.data(), b->text.data(), std::min(a->text.size(), b->text.size()));
      return order != 0 ? order < 0 : a->text.size() < b->text.size();
    }
    return false;
  }

  // A sort's arguments as the library reads them: `order` exactly 1 or -1; `by` -1 or a
  // whole number from 0 to 2^32 - 1.
  static bool SortArguments(double order, double by) {
    return (order == 1 || order == -1) && by >= -1 && by < 4294967296.0 && std::floor(by) == by;
  }

 private:
  // SortChildren: a stable sort of the children's handles by their keys.
  bool ApplySort(double parent, double order, double by, double got, std::string* why) {
    Node* p = Find(parent);
    if (!p || !SortArguments(order, by)) {
      error_ = ErrorSentence::Set;
      return Expect(why, got, 0.0);
    }
    error_ = ErrorSentence::Empty;
    if (!Expect(why, got, 1.0)) return false;
    auto key = [this, by](double child) -> const Node* {
      const Node* n = Find(child);
      if (by < 0) return n;
      return by < n->children.size() ? Find(n->children[static_cast<std::size_t>(by)]) : nullptr;
    };
    std::stable_sort(p->children.begin(), p->children.end(), [&](double x, double y) {
      return order > 0 ? KeyBefore(key(x), key(y)) : KeyBefore(key(y), key(x));
    });
    return true;
  }

  bool CheckText(Node* n, const char* got, std::string* why) {
    if (!n || n->type != 2) {
      if (got) return Fail(why, "a text where the model has none");
      return true;
    }
    if (!got) return Fail(why, "no text where the model has \"" + n->text + "\"");
    if (n->text != got) return Fail(why, "text \"" + std::string(got) + "\", model \"" + n->text + "\"");
    if (n->lent && n->lent != got) return Fail(why, "the text pointer changed without a set");
    n->lent = got;
    return true;
  }

  // A node the library made under `parent` (at `position` among its children; past the
  // end: last), as a creation: its handle must be new, and not a handle released fewer
  // than kHoldBack creations ago unless memory ran out.
  bool ApplyCreate(double parent, double got, bool outOfMemory, std::string* why,
                   std::size_t position = ~std::size_t{0}) {
    Node* p = Find(parent);
    if (!p) return Expect(why, got, 0.0);
    if (!(got > 0) || got >= 9007199254740992.0 || got != static_cast<double>(static_cast<std::uint64_t>(got)))
      return Fail(why, "a new node's handle " + Real(got) + " is not a positive whole number");
    if (Find(got)) return Fail(why, "a new node's handle " + Real(got) + " names a live node");
    auto released = releasedAt_.find(got);
    if (released != releasedAt_.end()) {
      const std::uint64_t since = created_ - released->second;
      if (since < kHoldBack && !outOfMemory)
        return Fail(why, "a new node took the handle of a node removed only " + std::to_string(since) +
                             " creations before");
      releasedAt_.erase(released);
      for (std::size_t i = 0; i < released_.size(); ++i)
        if (released_[i] == got) {
          released_.erase(released_.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
    }
    ++created_;
    if (position < p->children.size())
      p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(position), got);
    else
      p->children.push_back(got);
    Node& n = nodes_[got];
    n.parent = Key(parent);
    slot_[got] = live_.size();
    live_.push_back(got);
    return true;
  }

  bool ApplyCapture(double newParent, double child, double got, std::string* why) {
    Node* p = Find(newParent);
    Node* c = NodeOnly(child);
    if (!p || !c) return Expect(why, got, 0.0);
    double pKey = Key(newParent);
    if (c->parent == pKey || pKey == child) return Expect(why, got, 0.0);
    if (!Expect(why, got, 1.0)) return false;
    bool inside = false;
    for (double up = pKey; up != kRootHandle; up = Find(up)->parent)
      if (up == child) inside = true;
    double oldParent = c->parent;
    if (inside) {
      Node& old = *Find(oldParent);
      for (double grandchild : c->children) {
        old.children.push_back(grandchild);
        Find(grandchild)->parent = oldParent;
      }
      c->children.clear();
    }
    Detach(child);
    p->children.push_back(child);
    c->parent = pKey;
    return true;
  }

  std::size_t PlaceAmongSiblings(double h) const {
    const std::vector<double>& siblings = Find(Find(h)->parent)->children;
    std::size_t at = 0;
    while (siblings[at] != h) ++at;
    return at;
  }

  bool ApplyCaptureAt(double newParent, double child, double index, double got, std::string* why) {
    Node* p = Find(newParent);
    Node* c = NodeOnly(child);
    std::uint64_t position;
    if (!p || !c || !PositionOf(index, &position)) return Expect(why, got, 0.0);
    const double pKey = Key(newParent);
    if (pKey == child) return Expect(why, got, 0.0);
    if (c->parent == pKey) {
      if (position >= p->children.size()) return Expect(why, got, 0.0);
      if (!Expect(why, got, 1.0)) return false;
      Detach(child);
      p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(position), child);
      return true;
    }
    if (position > p->children.size()) return Expect(why, got, 0.0);
    if (!ApplyCapture(newParent, child, got, why)) return false;
    // ApplyCapture put it last; the new parent's other children are as they were.
    p->children.pop_back();
    p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(position), child);
    return true;
  }

  bool ApplyCopy(double node, double newParent, double got, bool outOfMemory, std::string* why) {
    const Node* n = NodeOnly(node);
    if (!n || !Find(newParent)) return Expect(why, got, 0.0);
    if (got == 0) return Fail(why, "a copy was refused");
    const double parent = Key(newParent);
    const std::size_t before = Find(parent)->children.size();
    if (!Adopt(parent, Flatten(node), 1, outOfMemory, true, why)) return false;
    return Expect(why, got, Find(parent)->children[before]);
  }

  bool ApplyLoad(const Call& c, double got, bool outOfMemory, std::string* why) {
    if (!Find(c.a) || !c.text) return Expect(why, got, 0.0);
    const double parent = Key(c.a);
    Flat expected;
    const bool readable = text::Read(c.textBytes.c_str(), &expected);
    if (readable && !saved_.empty() && c.textBytes == saved_) {
      // Its reals exactly, not as this platform reads them; a saved Null node's top reads
      // as the saved root's, whose children are appended.
      const int top = expected[0].type;
      expected = savedFlat_;
      expected[0].type = top;
    }
    if (got == 0) {
      if (readable && !outOfMemory) return Fail(why, "a text the model reads was refused");
      return true;
    }
    if (!Expect(why, got, 1.0)) return false;
    if (!readable) {
      if (!trustLoads_) return Fail(why, "a text the model refuses was loaded");
      // Read the new nodes back from the library.
      const std::size_t added =
          static_cast<std::size_t>(api_->Childs(parent)) - Find(parent)->children.size();
      return Adopt(parent, Flat(), added, outOfMemory, false, why);
    }
    std::size_t tops = 1;
    if (expected[0].type == 0) {
      tops = 0;
      for (const FlatNode& f : expected) tops += f.parent == 0;
    }
    return Adopt(parent, expected, tops, outOfMemory, false, why);
  }

  // LoadJSON: the text's one value as the parent's new last child, whose handle is the
  // answer; refused with nothing changed for a text the model's reader refuses.
  bool ApplyLoadJSON(const Call& c, double got, bool outOfMemory, std::string* why) {
    const bool flagsTaken = c.b >= 0 && c.b <= 3 && std::floor(c.b) == c.b;
    if (!Find(c.a) || !c.text || !flagsTaken) return Expect(why, got, 0.0);
    const double parent = c.a == 0 ? 0.0 : c.a;
    Flat expected;
    const bool readable = text::ReadJson(c.textBytes.c_str(), static_cast<unsigned>(c.b), &expected);
    if (got == 0) {
      if (readable && !outOfMemory) return Fail(why, "a JSON text the model reads was refused");
      return true;
    }
    if (!readable) {
      if (!trustLoads_) return Fail(why, "a JSON text the model refuses was loaded");
      expected.clear();
    }
    const std::size_t before = Find(parent)->children.size();
    if (!Adopt(parent, expected, 1, outOfMemory, false, why)) return false;
    return Expect(why, got, Find(parent)->children[before]);
  }

  bool ApplySave(double node, const char* got, std::string* why) {
    const Node* n = Find(node);
    if (!n) {
      if (got) return Fail(why, "a text where the model has none");
      return true;
    }
    if (!got) return Fail(why, "Save refused a live node");
    Flat read;
    if (!text::Read(got, &read)) return Fail(why, "the saved text does not read back: " + std::string(got).substr(0, 80));
    const Flat expected = Flatten(node);
    if (read.size() != expected.size())
      return Fail(why, "the saved text holds " + std::to_string(read.size()) + " nodes, model " +
                           std::to_string(expected.size()));
    for (std::size_t i = 0; i < read.size(); ++i) {
      const FlatNode &r = read[i], &e = expected[i];
      // A null saved at the top reads as a saved whole tree's top.
      const bool sameType = r.type == e.type || (i == 0 && e.type == 3 && r.type == 0);
      const bool same = r.parent == e.parent && sameType &&
                        (e.type != 1 || text::SpellsReal(r.token, e.real)) && (e.type != 2 || r.text == e.text);
      if (!same)
        return Fail(why, "the saved text differs at node " + std::to_string(i) + " (token \"" + r.token +
                             "\", model " + Real(e.real) + "): " + std::string(got).substr(0, 80));
    }
    saved_ = got;
    savedFlat_ = expected;
    if (savedFlat_[0].type == 3) savedFlat_[0].type = 0;  // it loads as its children
    lentSave_ = got;
    return true;
  }

  // SaveJSON: the text the model writes for the subtree, by its own simple means, must
  // be the library's; a subtree with no JSON form must be refused, and a refusal keeps
  // the text lent before.
  bool ApplySaveJSON(double node, double indent, const char* got, std::string* why) {
    const Node* n = Find(node);
    const int spaces = indent >= 0 && indent <= 8 && indent == std::floor(indent) ? static_cast<int>(indent) : -1;
    std::vector<JsonPiece> expected;
    if (!n || spaces < 0 || !ExpectJson(node, spaces, &expected)) {
      if (got) return Fail(why, "SaveJSON wrote a text where the model has none: " + std::string(got).substr(0, 80));
      error_ = ErrorSentence::Set;
      return true;
    }
    if (!got) return Fail(why, "SaveJSON refused a subtree the model writes");
    if (!MatchesJson(expected, got))
      return Fail(why, "SaveJSON wrote " + std::string(got).substr(0, 120) + ", model " + Describe(expected).substr(0, 120));
    savedJson_ = got;
    lentJson_ = got;
    error_ = ErrorSentence::Empty;
    return true;
  }

  // A JSON text as the model expects it: bytes to match exactly, and reals, whose
  // spelling is checked as a saved text's are.
  struct JsonPiece {
    std::string bytes;
    bool real = false;
    double value = 0;
  };

  static std::string Describe(const std::vector<JsonPiece>& pieces) {
    std::string out;
    for (const JsonPiece& p : pieces) out += p.real ? "<" + Real(p.value) + ">" : p.bytes;
    return out;
  }

  // A text as JSON.stringify quotes it.
  static std::string QuotedJson(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') out += '\\', out += c;
      else if (c == '\b') out += "\\b";
      else if (c == '\f') out += "\\f";
      else if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else if (u < 0x20) out += "\\u00", out += "0123456789abcdef"[u >> 4], out += "0123456789abcdef"[u & 15];
      else out += c;
    }
    return out + "\"";
  }

  // The JSON text of `h`'s subtree with `indent` spaces a level, or false when it has
  // none: kinds 0 (the root, at the top only) and 6 are arrays, 7 objects of members (a
  // text with one child), 1 a finite real, 2 a well-formed text, 3 to 5 the literals;
  // only arrays and objects have children.
  bool ExpectJson(double h, int indent, std::vector<JsonPiece>* out) const {
    auto put = [&](const std::string& bytes) {
      if (out->empty() || out->back().real) out->push_back(JsonPiece());
      out->back().bytes += bytes;
    };
    auto line = [&](std::size_t depth) {
      if (indent) put("\n" + std::string(depth * static_cast<std::size_t>(indent), ' '));
    };
    // -1: no JSON form; 0: written whole; 1: a container opened.
    auto value = [&](double x, bool top) {
      const Node& n = *Find(x);
      const bool parent = !n.children.empty();
      switch (n.type) {
        case 0:
        case 6:
          if (n.type == 0 && !top) return -1;
          put(parent ? "[" : "[]");
          return parent ? 1 : 0;
        case 7: put(parent ? "{" : "{}"); return parent ? 1 : 0;
        case 1: {
          if (parent || !std::isfinite(n.real)) return -1;
          JsonPiece real;
          real.real = true;
          real.value = n.real;
          out->push_back(real);
          return 0;
        }
        case 2:
          if (parent || !text::WellFormedUtf8(n.text)) return -1;
          put(QuotedJson(n.text));
          return 0;
        case 3:
        case 4:
        case 5:
          if (parent) return -1;
          put(n.type == 3 ? "null" : n.type == 4 ? "false" : "true");
          return 0;
        default: return -1;
      }
    };
    struct Frame {
      double node;
      std::size_t next;
    };
    std::vector<Frame> open;
    const int top = value(h, true);
    if (top < 0) return false;
    if (top == 1) open.push_back({h, 0});
    while (!open.empty()) {
      const double at = open.back().node;
      const std::size_t k = open.back().next++;
      const Node& n = *Find(at);
      const std::size_t depth = open.size();
      if (k == n.children.size()) {
        open.pop_back();
        line(depth - 1);
        put(n.type == 7 ? "}" : "]");
        continue;
      }
      if (k) put(",");
      line(depth);
      double v = n.children[k];
      if (n.type == 7) {
        const Node& member = *Find(v);
        if (member.type != 2 || member.children.size() != 1 || !text::WellFormedUtf8(member.text)) return false;
        put(QuotedJson(member.text) + (indent ? ": " : ":"));
        v = member.children[0];
      }
      const int wrote = value(v, false);
      if (wrote < 0) return false;
      if (wrote == 1) open.push_back({v, 0});
    }
    return true;
  }

  static bool MatchesJson(const std::vector<JsonPiece>& expected, const char* got) {
    const char* p = got;
    for (const JsonPiece& piece : expected) {
      if (!piece.real) {
        if (std::strncmp(p, piece.bytes.c_str(), piece.bytes.size()) != 0) return false;
        p += piece.bytes.size();
        continue;
      }
      const char* start = p;
      while (*p && std::strchr("-+.eE0123456789", *p)) ++p;
      if (!text::SpellsReal(std::string(start, p), piece.value)) return false;
    }
    return *p == '\0';
  }

  // The nodes the library has just appended under `parent`: its last `tops` children,
  // each with its subtree. With `expected` (a flattened subtree whose top is one new
  // node, or, when its top's value is null, whose top's children are the new nodes),
  // each node's shape and value must be as expected (reals bit for bit when `exactNaN`,
  // else any NaN for a NaN); without, they are taken as the library has them. Each new
  // node counts as a creation, in depth-first order, as the library makes them.
  bool Adopt(double parent, const Flat& expected, std::size_t tops, bool outOfMemory, bool exactNaN,
             std::string* why) {
    if (!api_) return Fail(why, "the model cannot read new nodes without the library's functions");
    const std::size_t first = Find(parent)->children.size();
    if (!SameBits(api_->Childs(parent), static_cast<double>(first + tops)))
      return Fail(why, "the parent has " + Real(api_->Childs(parent)) + " children, model expects " +
                           std::to_string(first + tops));
    // Depth first: (library handle, index in `expected` or -1 when reading freely).
    const bool nullTop = !expected.empty() && expected[0].type == 0;
    std::vector<double> tops_;
    for (std::size_t i = 0; i < tops; ++i) tops_.push_back(api_->GetChild(parent, static_cast<double>(first + i)));
    // Children of each expected entry, in order.
    std::vector<std::vector<int>> kids(expected.size());
    for (std::size_t i = 1; i < expected.size(); ++i)
      kids[static_cast<std::size_t>(expected[i].parent)].push_back(static_cast<int>(i));
    std::vector<int> topEntries;
    if (nullTop) topEntries = kids[0];
    else if (!expected.empty()) topEntries.push_back(0);
    if (!expected.empty() && topEntries.size() != tops) return Fail(why, "the model miscounted the new nodes");
    struct Pending {
      double handle, parent;
      int entry;
    };
    std::vector<Pending> pending;
    for (std::size_t i = tops; i-- > 0;)
      pending.push_back({tops_[i], parent, expected.empty() ? -1 : topEntries[i]});
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      if (!ApplyCreate(at.parent, at.handle, outOfMemory, why)) return false;
      Node& n = *Find(at.handle);
      n.type = static_cast<int>(api_->GetType(at.handle));
      n.real = api_->GetReal(at.handle);
      const char* chars = api_->GetString(at.handle);
      n.text = chars ? chars : "";
      n.lent = chars;
      const std::size_t count = static_cast<std::size_t>(api_->Childs(at.handle));
      if (at.entry >= 0) {
        const FlatNode& e = expected[static_cast<std::size_t>(at.entry)];
        const std::vector<int>& want = kids[static_cast<std::size_t>(at.entry)];
        const bool realOk = exactNaN ? SameBits(n.real, e.real) : (e.real != e.real ? n.real != n.real : SameBits(n.real, e.real));
        if (n.type != e.type || (e.type == 1 && !realOk) || (e.type == 2 && n.text != e.text) || count != want.size())
          return Fail(why, "new node " + Real(at.handle) + " holds type " + std::to_string(n.type) + ", real " +
                               Real(n.real) + ", " + std::to_string(count) + " children; model expects type " +
                               std::to_string(e.type) + ", real " + Real(e.real) + ", " +
                               std::to_string(want.size()) + " children");
        if (n.type != 2) n.text.clear();
        for (std::size_t i = count; i-- > 0;)
          pending.push_back({api_->GetChild(at.handle, static_cast<double>(i)), at.handle, want[i]});
      } else {
        if (n.type < 1 || n.type > 7) return Fail(why, "a loaded node holds no value");
        if (n.type != 1) n.real = 0;
        for (std::size_t i = count; i-- > 0;)
          pending.push_back({api_->GetChild(at.handle, static_cast<double>(i)), at.handle, -1});
      }
    }
    return true;
  }

  // Takes `h` out of its parent's children.
  void Detach(double h) {
    std::vector<double>& siblings = Find(Find(h)->parent)->children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
      if (siblings[i] == h) {
        siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }

  // Forgets `h` and its subtree, depth first in child order.
  void Remove(double h) {
    std::vector<double> pending(1, h);
    while (!pending.empty()) {
      double x = pending.back();
      pending.pop_back();
      Node& n = *Find(x);
      pending.insert(pending.end(), n.children.rbegin(), n.children.rend());
      std::size_t at = slot_[x];
      double moved = live_.back();
      live_[at] = moved;
      slot_[moved] = at;
      live_.pop_back();
      slot_.erase(x);
      nodes_.erase(x);
      Forget(x);
    }
  }

  // Keeps `x` among the released handles, dropping the oldest beyond kReleasedKept (a
  // handle the model no longer keeps is never passed, so it needs no expectation).
  void Forget(double x) {
    if (released_.size() == kReleasedKept) {
      releasedAt_.erase(released_.front());
      released_.erase(released_.begin());
    }
    released_.push_back(x);
    releasedAt_[x] = created_;
  }

  static constexpr std::size_t kReleasedKept = 256;

  std::unordered_map<double, Node> nodes_;
  std::vector<double> live_;
  std::unordered_map<double, std::size_t> slot_;
  std::vector<double> released_;
  std::unordered_map<double, std::uint64_t> releasedAt_;  // creations made before the release
  std::uint64_t created_ = 0;
  const Api* api_ = nullptr;
  bool trustLoads_ = false;
  std::string saved_;       // the last saved text, copied
  Flat savedFlat_;          // what the model held when it was saved
  const char* lentSave_ = nullptr;  // the library's pointer to it, valid until the next Save
  std::string savedJson_;             // the last JSON text saved, copied
  const char* lentJson_ = nullptr;    // the library's pointer to it, valid until the next SaveJSON
  ErrorSentence error_ = ErrorSentence::Unknown;  // what GetError must say now
  bool zeroIsRoot_ = true;  // VornikSetZeroIsRoot's setting: the library's at every load
};

// ---- Generating calls ----

// splitmix64: small, and the same on every compiler and platform.
struct Random {
  std::uint64_t state;
  explicit Random(std::uint64_t seed) : state(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t Below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(Next() % n) : 0; }
};

inline double FromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// A real that names no node: case `which` (modulo their number) of bad_handles(),
// derived from `from`, or from `live`, a live handle, or 2^20 when there is none. A case that could
// name a node on this platform gives way to the next one, so that one draw is made
// whatever the platform and the choices stay the same everywhere.
inline double BadHandle(std::uint32_t which, const bad_handle_from& from) {
  const bad_handle_list list = bad_handles(from);
  for (std::size_t i = which % list.count;; i = (i + 1) % list.count)
    if (bad_handle_here(&list.cases[i])) return list.cases[i].handle;
}

inline double BadHandle(std::uint32_t which, double live) {
  bad_handle_from from = {};
  from.live = live != 0 ? live : 1048576.0;
  return BadHandle(which, from);
}

class Generator {
 public:
  // `target`: the tree's size the weights keep it near.
  explicit Generator(std::uint64_t seed, std::size_t target = 100)
      : random_(seed * 0x2545F4914F6CDD1Dull + 1), target_(target) {
    for (std::size_t length : {std::size_t{300}, std::size_t{4000}}) {
      std::string text(length, 'L');
      for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
      longTexts_.push_back(text);
    }
  }

  Random& random() { return random_; }

  Call Next(const Tree& tree) {
    const std::size_t size = tree.Size();
    std::uint32_t weights[kExportCount];
    std::uint32_t total = 0;
    for (int e = 0; e < kExportCount; ++e) total += weights[e] = Weight(static_cast<Export>(e), size);
    std::uint32_t pick = random_.Below(total);
    int what = 0;
    while (pick >= weights[what]) pick -= weights[what++];
    Call c;
    c.what = static_cast<Export>(what);
    // Each argument as its kind asks; a position is one among the children of the
    // call's first handle argument.
    double* reals[] = {&c.a, &c.b, &c.index};
    std::size_t real = 0;
    for (const Argument& argument : Arguments(c.what)) {
      switch (argument.kind) {
        case VORNIK_ARG_NODE_OR_ROOT: *reals[real++] = Handle(tree, RootPercent(c.what, size)); break;
        case VORNIK_ARG_NODE: *reals[real++] = Handle(tree, 5); break;
        case VORNIK_ARG_CHILD_POSITION:
        case VORNIK_ARG_INSERT_POSITION:
        case VORNIK_ARG_MOVE_POSITION: *reals[real++] = IndexIn(tree, c.a); break;
        case VORNIK_ARG_FROM_POSITION: *reals[real++] = IndexIn(tree, c.a); break;
        case VORNIK_ARG_ORDER: {
          static const double orders[] = {1, 1, 1, -1, -1, -1, 0, 2, -0.5, 1.5};
          const std::uint32_t r = random_.Below(24);
          *reals[real++] = r < 10 ? orders[r] : FromBits(r & 1 ? 0x7FF8000000000000ull : 0xFFF0000000000000ull);
          break;
        }
        case VORNIK_ARG_FIELD: {
          static const double bys[] = {-1, -1, -1, 0, 0, 0, 1, 1, 2, 7, -2, 0.5, -1.5, 4294967296.0};
          const std::uint32_t k = random_.Below(16);
          *reals[real++] = k < 14 ? bys[k] : FromBits(k & 1 ? 0x7FF8000000000000ull : 0x7FF0000000000000ull);
          break;
        }
        case VORNIK_ARG_VALUE_KIND: {
          static const double kinds[] = {3, 4, 5, 6, 7, 3, 4, 5, 6, 7, 0, 1, 2, 8, -3, 4.5, 7.25, -0.0};
          const std::uint32_t k = random_.Below(20);
          *reals[real++] = k < 18 ? kinds[k] : FromBits(k & 1 ? 0x7FF8000000000000ull : 0xFFF0000000000000ull);
          break;
        }
        case VORNIK_ARG_REAL: *reals[real++] = Value(); break;
        case VORNIK_ARG_STORED_TEXT: c.text = Text(tree, c.a); break;
        case VORNIK_ARG_READ_TEXT: c.text = FindText(tree, c.a); break;
        case VORNIK_ARG_TREE_TEXT: c.text = LoadText(tree); break;
        case VORNIK_ARG_PATH: c.text = PathText(tree, c.a); break;
        case VORNIK_ARG_SWITCH: {
          static const double switches[] = {1, 1, 1, 0, 0, -0.0, 2, -1, 0.5};
          const std::uint32_t k = random_.Below(10);
          *reals[real++] = k < 9 ? switches[k] : FromBits(0x7FF8000000000000ull);
          break;
        }
        case VORNIK_ARG_JSON_TEXT: c.text = JsonText(); break;
        case VORNIK_ARG_JSON_FLAGS: {
          static const double flags[] = {0, 0, 0, 0, 1, 2, 3, 3, -0.0, 4, -1, 0.5, 1e300};
          *reals[real++] = flags[random_.Below(13)];
          break;
        }
        case VORNIK_ARG_INDENT: {
          static const double indents[] = {0, 0, 1, 2, 2, 3, 4, 5, 6, 7, 8, -0.0, 9, -1, 2.5};
          const std::uint32_t k = random_.Below(16);
          *reals[real++] = k < 15 ? indents[k] : FromBits(0x7FF8000000000000ull);
          break;
        }
      }
    }
    if (c.text) c.textBytes = c.text;
    return c;
  }

 private:
  // How often each export is called. The weights keep the tree near its target size:
  // creation slows as it grows, removal picks up. A large target needs a tree that grows
  // past the size one removal of a subtree takes back: below the target, nothing is
  // emptied and little is destroyed. Every export has its case: a new one that has none
  // is a compiler warning here.
  std::uint32_t Weight(Export e, std::size_t size) const {
    const bool small = size < target_ * 2 / 5, large = size >= target_ * 3 / 2;
    const bool growing = size < target_ && target_ >= 1000;
    switch (e) {
      case kCaptureChild: return 10;
      case kChilds: return 5;
      case kCreate: return growing ? 60u : small ? 24u : large ? 3u : 12u;
      case kDestroy: return growing ? 1u : small ? 2u : large ? 12u : 5u;
      case kFree: return growing ? 0u : 2u;
      case kGetChild: return 12;
      case kGetParent: return 5;
      case kGetReal: return 5;
      case kGetString: return 8;
      case kGetType: return 5;
      case kSetReal: return 7;
      case kSetString: return 9;
      case kCaptureChildAt: return 5;
      case kCopyNode: return growing ? 1u : large ? 0u : 2u;
      case kGetIndex: return 3;
      case kGetNext: return 2;
      case kGetPrevious: return 2;
      case kGetVersion: return 1;
      case kInsertChild: return growing ? 20u : small ? 8u : large ? 1u : 4u;
      case kLoad: return large ? 0u : 2u;
      case kSave: return target_ >= 1000 ? 0u : 2u;
      case kFindChild: return 4;
      case kGetError: return 3;
      case kSortChildren: return target_ >= 1000 ? 1u : 3u;
      case kSetKind: return 6;
      case kFindPath: return 4;
      case kGetRoot: return 1;
      case kSetZeroIsRoot: return 2;
      case kLoadJSON: return large ? 0u : 3u;
      case kSaveJSON: return target_ >= 1000 ? 0u : 3u;
      case kExportCount: break;
    }
    return 0;
  }

  // How often an argument that takes the root is given it, in percent: seldom where the
  // root means the whole tree.
  std::uint32_t RootPercent(Export e, std::size_t size) const {
    switch (e) {
      case kFree: return 1;
      case kSave:
      case kSaveJSON: return size > 1000 ? 0 : 5;
      case kChilds: return 6;
      case kCreate:
      case kInsertChild:
      case kLoad:
      case kLoadJSON:
      case kCopyNode: return 15;
      case kGetChild: return 10;
      default: return 8;
    }
  }

  // A live handle mostly; the root (as 0, -0 or its own handle: 0 names no node while 0
  // is not the root) `rootPercent` of the time; a bad handle
  // one time in ten; a removed node's handle one time in twenty.
  double Handle(const Tree& tree, std::uint32_t rootPercent) {
    std::uint32_t r = random_.Below(100);
    const std::vector<double>& live = tree.Live();
    const std::vector<double>& released = tree.Released();
    double someLive = live.empty() ? 0 : live[random_.Below(static_cast<std::uint32_t>(live.size()))];
    if (r < rootPercent || live.empty()) {
      const std::uint32_t which = random_.Below(4);
      return which == 0 ? -0.0 : which == 1 ? kRootHandle : 0.0;
    }
    if (r < rootPercent + 10) return BadHandle(static_cast<std::uint32_t>(random_.Next()), someLive);
    if (r < rootPercent + 15 && !released.empty())
      return released[random_.Below(static_cast<std::uint32_t>(released.size()))];
    return someLive;
  }

  // A position for a list of `node`'s length (0 for a handle the model does not know).
  double IndexIn(const Tree& tree, double node) {
    const Tree::Node* n = tree.Find(node);
    return Index(n ? n->children.size() : 0);
  }

  double Index(std::size_t count) {
    std::uint32_t r = random_.Below(16);
    double n = static_cast<double>(count);
    switch (r) {
      case 0: return n;  // one past the end
      case 1: return n + 1;
      case 2: return random_.Below(static_cast<std::uint32_t>(count) + 1) + 0.75;  // truncated
      case 3: return -0.0;
      case 4: {
        static const double bad[] = {-0.5, -1, 4294967296.0, 4294967297.0, 1e300};
        return bad[random_.Below(5)];
      }
      case 5: return random_.Below(2) ? FromBits(0x7FF8000000000000ull) : FromBits(0x7FF0000000000000ull);
      default: return count ? random_.Below(static_cast<std::uint32_t>(count)) : 0;
    }
  }

  // Reals to store, the awkward ones included. NaNs are quiet: a 32-bit x87 return
  // would quiet a signalling one on its way back, so only quiet NaNs round-trip there.
  double Value() {
    static const std::uint64_t special[] = {
        0x0000000000000000ull, 0x8000000000000000ull, 0x7FF0000000000000ull,
        0xFFF0000000000000ull, 0x7FF8000000000000ull, 0x7FF8000000012345ull,
        0xFFF8000000000001ull, 0x0000000000000001ull, 0x7FEFFFFFFFFFFFFFull,
        0x000FFFFFFFFFFFFFull};
    std::uint32_t r = random_.Below(4);
    if (r == 0) return FromBits(special[random_.Below(10)]);
    if (r == 1) {
      // Any finite real: a random exponent below the all-ones one.
      std::uint64_t bits = random_.Next();
      if (((bits >> 52) & 0x7FF) == 0x7FF) bits &= ~(1ull << 62);
      return FromBits(bits);
    }
    return static_cast<double>(static_cast<std::int32_t>(random_.Next())) / 64.0;
  }

  // The text SetString is handed: null, fixed texts, or a text the library lent (the
  // target's own, or another node's).
  const char* Text(const Tree& tree, double target) {
    static const char* const fixed[] = {"", "a", "text", "two words", "\xC3\xA9t\xC3\xA9",
                                        "\x01\x7F\x80\xFF bytes", "0", "-1.5"};
    std::uint32_t r = random_.Below(16);
    if (r == 0) return nullptr;
    if (r == 1) return longTexts_[random_.Below(2)].c_str();
    if (r <= 3) {
      const Tree::Node* own = tree.Find(target);
      if (own && own->lent) return own->lent;
    }
    if (r == 4 && tree.Size()) {
      const Tree::Node* other = tree.Find(tree.Live()[random_.Below(static_cast<std::uint32_t>(tree.Size()))]);
      if (other->lent) return other->lent;
    }
    return fixed[random_.Below(8)];
  }

  // The text FindChild looks for: mostly one that a child of `parent` holds (its lent
  // pointer, or the model's copy), else a fixed text, else null.
  const char* FindText(const Tree& tree, double parent) {
    static const char* const fixed[] = {"", "a", "text", "two words", "\xC3\xA9t\xC3\xA9",
                                        "\x01\x7F\x80\xFF bytes", "0", "absent"};
    const std::uint32_t r = random_.Below(16);
    if (r == 0) return nullptr;
    const Tree::Node* p = tree.Find(parent);
    if (r < 9 && p && !p->children.empty()) {
      const Tree::Node* child = tree.Find(p->children[random_.Below(static_cast<std::uint32_t>(p->children.size()))]);
      if (child->type == 2) return child->lent ? child->lent : child->text.c_str();
    }
    return fixed[random_.Below(8)];
  }

  // The text Load is handed: the last saved text most often, else fixed texts the
  // format reads and fixed texts it refuses, and null.
  const char* LoadText(const Tree& tree) {
    static const char* const good[] = {
        "[null]", "[1.5,[\"a\"],[2,[3]]]", "[null,[-0],[\"x\\n\"],[NaN,[Infinity],[-Infinity]]]",
        " [ 2 ,\n [ \"\\u00e9\\ud83d\\ude00\" ] ]\t", "[\"\\\"\\\\\\/\\b\\f\\r\\t\"]", "[0.5,[-2e3]]",
        "[true]", "[1,[null]]", "[{},[\"name\",[\"Ada\"]],[\"tags\",[[],[\"x\"],[\"y\"]]],[\"admin\",[false]],[\"note\",[null]]]",
        "[null,[[ ],[true],[{ }]],[false,[null]]]"};
    static const char* const bad[] = {"", "[]", "[1,2]", "[tru]", "[1,[nul]]", "{}", "[\"\\ud800\"]",
                                      "[1", "[1]x", "[null,[1],[2,]]", "[\"a\\u0000\"]", "[1e400]",
                                      "[[1]]", "[{\"a\":1}]"};
    const std::uint32_t r = random_.Below(16);
    if (r < 8 && !tree.LastSaved().empty()) return tree.LastSaved().c_str();
    if (r < 12) return good[random_.Below(10)];
    if (r < 15) return bad[random_.Below(14)];
    return nullptr;
  }

  // The path FindPath follows: mostly one down the model's tree from `from`, each step a
  // position or, at an Object, a member's key escaped, ending now and then in a miss (a
  // position past the end, "-", a key no member has); else a fixed one, well formed or
  // not; else null. Lives until the next call of this.
  const char* PathText(const Tree& tree, double from) {
    static const char* const fixed[] = {"",    "/",      "//",    "/-",     "/00",  "/01", "/4294967296", "/0/0/0",
                                        "/~0", "/~1",    "x",     "#/0",    "/~",   "/~2", "/a~",         "/0/~x"};
    const std::uint32_t r = random_.Below(16);
    if (r == 0) return nullptr;
    if (r < 4) return fixed[random_.Below(16)];
    path_.clear();
    const Tree::Node* n = tree.Find(from);
    for (std::uint32_t steps = random_.Below(5); n && steps; --steps) {
      const std::size_t count = n->children.size();
      const std::uint32_t miss = random_.Below(10);
      if (count == 0 || miss == 0) {
        path_ += n->type == path::kObject ? "/absent" : miss & 1 ? "/-" : "/" + std::to_string(count);
        break;
      }
      const double child = n->children[random_.Below(static_cast<std::uint32_t>(count))];
      const Tree::Node* c = tree.Find(child);
      if (n->type == path::kObject && c->type == 2) {
        path_ += "/" + path::Escaped(c->text);
        n = c->children.empty() ? nullptr : tree.Find(c->children[0]);
      } else {
        std::size_t at = 0;
        while (n->children[at] != child) ++at;
        path_ += "/" + std::to_string(at);
        n = c;
      }
    }
    return path_.c_str();
  }

  // The text LoadJSON is handed: JSON texts of every kind of value, some taken only with
  // flags, texts the standard refuses, and null.
  const char* JsonText() {
    static const char* const texts[] = {
        "{\"volume\": 0.8, \"fullscreen\": true, \"keys\": {\"jump\": \"space\", \"fire\": null}}",
        "[1, [2], [3]]", "[true, false, null, -0, 1e-7, \"\\u00e9\\ud83d\\ude00\"]", "\"\xC3\xA9t\xC3\xA9\"",
        "{\"a\": 1, \"a\": [{}, []]}", " null ", "12345678901234567890", "\xEF\xBB\xBF{}",
        // taken with flags
        "[1, 2, ] // a comment", "/* c */ {\"x\": NaN, \"y\": -Infinity,}", "[Infinity]",
        // refused
        "", "[1,]", "{\"a\" 1}", "[\"\\u0000\"]", "[\"\xC0\xAF\"]", "[1e400]", "[01]", "{} {}", "\xEF\xBB\xBF\xEF\xBB\xBF\x31"};
    const std::uint32_t r = random_.Below(22);
    return r < 20 ? texts[r] : nullptr;
  }

  Random random_;
  std::size_t target_;
  std::vector<std::string> longTexts_;
  std::string path_;
};

// A way to make the library's allocations fail, where the build allows it: `arm(k)`
// fails the k-th allocation from now on; `disarm()` stops failing and says whether an
// allocation failed since arming.
struct Faults {
  void (*arm)(std::size_t k);
  bool (*disarm)();
};

struct RunFigures {
  std::uint64_t calls = 0;
  std::uint64_t treeComparisons = 0;
  std::uint64_t failedAllocations = 0;
  std::size_t largestTree = 0;
  // FNV-1a over each call's export and the model's size after it: equal on two
  // platforms when they ran the same sequences to the same shapes.
  std::uint64_t fingerprint = 14695981039346656037ull;
};

// Runs `calls` generated calls from `seed` against the library and the model, comparing
// each answer and, every `compareEvery` calls and at the end, the whole tree. Starts
// from and leaves an empty tree. On a divergence writes the seed, the step and the call
// to `failure` and returns false. With `faults`, about one call in 32 runs with an
// allocation armed to fail. The tree stays near `target` nodes.
inline bool Run(const Api& api, std::uint64_t seed, std::uint64_t calls, unsigned compareEvery,
                const Faults* faults, RunFigures* figures, std::string* failure,
                std::size_t target = 100) {
  Tree tree(&api);
  Generator generator(seed, target);
  std::string why;
  char where[96];
  api.SetZeroIsRoot(1);
  api.Free(0);
  for (std::uint64_t step = 0; step < calls; ++step) {
    Call c = generator.Next(tree);
    bool armed = faults && generator.random().Below(32) == 0;
    if (armed) faults->arm(1 + generator.random().Below(3));
    Result got = Perform(api, c);
    bool outOfMemory = armed && faults->disarm();
    ++figures->calls;
    if (outOfMemory) ++figures->failedAllocations;
    bool ok = tree.Apply(c, got, outOfMemory, &why);
    if (ok && (step + 1) % compareEvery == 0) {
      ++figures->treeComparisons;
      ok = tree.Matches(api, &why);
    }
    if (tree.Size() > figures->largestTree) figures->largestTree = tree.Size();
    for (std::uint64_t word : {static_cast<std::uint64_t>(c.what), static_cast<std::uint64_t>(tree.Size())})
      figures->fingerprint = (figures->fingerprint ^ word) * 1099511628211ull;
    if (!ok) {
      std::snprintf(where, sizeof where, "seed %llu step %llu: ", static_cast<unsigned long long>(seed),
                    static_cast<unsigned long long>(step));
      *failure = where + Describe(c) + (outOfMemory ? " (allocation failed)" : "") + ": " + why;
      return false;
    }
  }
  ++figures->treeComparisons;
  if (!tree.Matches(api, &why)) {
    std::snprintf(where, sizeof where, "seed %llu at the end: ", static_cast<unsigned long long>(seed));
    *failure = where + why;
    return false;
  }
  api.Free(kRootHandle);
  if (api.Childs(kRootHandle) != 0) {
    *failure = "the root kept children after Free";
    return false;
  }
  api.SetZeroIsRoot(1);
  return true;
}

}  // namespace model

#endif

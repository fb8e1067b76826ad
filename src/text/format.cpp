// Saving and loading subtrees as text. Both walk the tree by its own links, never by
// recursion, so any depth that fits in memory saves and loads.
//
// The reader accepts exactly this grammar (JSON's, narrowed), with JSON whitespace
// (space, tab, line feed, carriage return) allowed before and after every token:
//
//   text     = top-node
//   top-node = "[" ( "null" | value ) { "," node } "]"
//   node     = "[" value { "," node } "]"
//   value    = number | string
//   number   = JSON number | "NaN" | "Infinity" | "-Infinity"
//   string   = '"' { byte 0x20-0xFF but '"' and '\' | escape } '"'
//   escape   = '\' ( '"' | '\' | '/' | 'b' | 'f' | 'n' | 'r' | 't' | 'u' 4 hex digits )
//
// A \u escape names a code point written as UTF-8; a surrogate pair names one code point
// above U+FFFF. \u0000 and lone surrogates are refused (a text holds no NUL). A number
// too large for a real is refused. Nothing may follow the top node.
//
// The reader builds the new nodes detached, under a holder of its own, and links them to
// the parent only once the whole text has read well: a refusal has nothing to undo but
// detached nodes to release.
#include "format.h"

#include <cassert>
#include <cstring>

#include "../store/memory.h"
#include "number.h"

namespace vornik {
namespace text {

namespace {

// ---- Writing ----

// The text lent to the host, and a block kept from an earlier save to write the next
// one into. A block much larger than the text it holds is given back.
struct Saved {
  char* lent = nullptr;
  std::size_t lentCapacity = 0;
  char* spare = nullptr;
  std::size_t spareCapacity = 0;
};

Saved saved;

bool MuchLarger(std::size_t capacity, std::size_t size) { return capacity / 4 > size + 16384; }

struct Writer {
  char* start;
  char* at;
  char* end;  // room for a NUL is kept past `end`
  bool failed = false;

  // Room for `n` more bytes; false, once and for all, when out of memory: nothing is
  // written after a refused block (whose place may be no block at all).
  bool Room(std::size_t n) {
    if (failed) return false;
    if (static_cast<std::size_t>(end - at) >= n) return true;
    const std::size_t size = static_cast<std::size_t>(at - start);
    const std::size_t capacity = static_cast<std::size_t>(end - start);
    std::size_t grown = capacity < 4096 ? 4096 : capacity;
    while (grown - size < n) {
      if (grown > ~std::size_t{0} / 2) return Fail();
      grown *= 2;
    }
    auto* block = static_cast<char*>(memory::Allocate(grown + 1));
    if (!block) return Fail();
    if (size) std::memcpy(block, start, size);
    memory::Release(start);
    start = block;
    at = block + size;
    end = block + grown;
    return true;
  }
  bool Fail() {
    failed = true;
    return false;
  }
  void Put(char c) {
    if (Room(1)) *at++ = c;
  }
  void Put(const char* s, std::size_t n) {
    if (n == 0 || !Room(n)) return;
    std::memcpy(at, s, n);
    at += n;
  }
};

const char kHex[] = "0123456789abcdef";

void PutString(Writer& out, const char* s) {
  out.Put('"');
  for (;;) {
    // The bytes up to the next one that needs an escape go as they are.
    const char* run = s;
    while (static_cast<unsigned char>(*s) >= 0x20 && *s != '"' && *s != '\\') ++s;
    out.Put(run, static_cast<std::size_t>(s - run));
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c == 0) break;
    char escape[6] = {'\\', 0, 0, 0, 0, 0};
    std::size_t length = 2;
    switch (c) {
      case '"': escape[1] = '"'; break;
      case '\\': escape[1] = '\\'; break;
      case '\b': escape[1] = 'b'; break;
      case '\f': escape[1] = 'f'; break;
      case '\n': escape[1] = 'n'; break;
      case '\r': escape[1] = 'r'; break;
      case '\t': escape[1] = 't'; break;
      default:
        escape[1] = 'u';
        escape[2] = '0';
        escape[3] = '0';
        escape[4] = kHex[c >> 4];
        escape[5] = kHex[c & 15];
        length = 6;
    }
    out.Put(escape, length);
    ++s;
  }
  out.Put('"');
}

// "[" and the node's value.
void Open(Writer& out, const Node* node) {
  out.Put('[');
  switch (node->kind) {
    case ValueKind::Real:
      if (out.Room(kMaxRealChars)) out.at += WriteReal(node->Real(), out.at);
      break;
    case ValueKind::String:
      PutString(out, node->Chars());
      break;
    case ValueKind::None:
      out.Put("null", 4);
      break;
  }
}

// ---- Reading ----

const char* SkipSpace(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return p;
}

// The value of four hex digits, or -1.
long Hex4(const char* p) {
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The code point of the \u escape at `p` (which points at the backslash), with a
// surrogate pair read whole; -1 for \u0000, a lone surrogate or bad digits. `length`
// is set to the escape's length in the text.
long CodePoint(const char* p, std::size_t* length) {
  const long high = Hex4(p + 2);
  *length = 6;
  if (high <= 0 || (high >= 0xDC00 && high <= 0xDFFF)) return -1;
  if (high < 0xD800 || high > 0xDBFF) return high;
  if (p[6] != '\\' || p[7] != 'u') return -1;
  const long low = Hex4(p + 8);
  if (low < 0xDC00 || low > 0xDFFF) return -1;
  *length = 12;
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

std::size_t Utf8Length(long code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

char* PutUtf8(char* out, long code) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

char SimpleEscape(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// Reads the string whose opening quote is at `p` into `node`'s value; the position past
// its closing quote, or null for a malformed string or when out of memory. The string
// is measured first, so its text is made at its exact size, then decoded into it.
const char* ReadString(const char* p, Node* node) {
  const char* body = p + 1;
  std::size_t length = 0;
  const char* q = body;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c == '"') break;
    if (c < 0x20) return nullptr;  // a control byte, or the end of the text
    if (c != '\\') {
      ++length;
      ++q;
    } else if (q[1] == 'u') {
      std::size_t escapeLength;
      const long code = CodePoint(q, &escapeLength);
      if (code < 0) return nullptr;
      length += Utf8Length(code);
      q += escapeLength;
    } else {
      if (!SimpleEscape(q[1])) return nullptr;
      ++length;
      q += 2;
    }
  }
  char* out = node->MakeText(length);
  if (!out) return nullptr;
  for (const char* r = body; r < q;) {
    if (*r != '\\') {
      const char* run = r;
      while (r < q && *r != '\\') ++r;
      std::memcpy(out, run, static_cast<std::size_t>(r - run));
      out += r - run;
    } else if (r[1] == 'u') {
      std::size_t escapeLength;
      out = PutUtf8(out, CodePoint(r, &escapeLength));
      r += escapeLength;
    } else {
      *out++ = SimpleEscape(r[1]);
      r += 2;
    }
  }
  return q + 1;
}

// Reads a node's value at `p` into `node`; the position past it, or null.
const char* ReadValue(const char* p, Node* node) {
  if (*p == '"') return ReadString(p, node);
  double real;
  const char* after = ReadReal(p, &real);
  if (after) node->SetReal(real);
  return after;
}

// Reads the text's nodes under `holder`; false when the text is malformed or memory ran
// out, with whatever was read left under `holder`.
bool ReadAll(const char* p, Node* holder) {
  p = SkipSpace(p);
  if (*p != '[') return false;
  p = SkipSpace(p + 1);
  Node* top = holder;  // the node whose "]" ends the text
  if (std::strncmp(p, "null", 4) == 0) {
    p += 4;
  } else {
    top = holder->CreateChild();
    if (!top || !(p = ReadValue(p, top))) return false;
  }
  // Invariant: `at` is the innermost open node, its value read; next comes "," and a
  // child, or "]".
  Node* at = top;
  for (;;) {
    p = SkipSpace(p);
    if (*p == ',') {
      p = SkipSpace(p + 1);
      if (*p != '[') return false;
      at = at->CreateChild();
      if (!at || !(p = ReadValue(SkipSpace(p + 1), at))) return false;
    } else if (*p == ']') {
      ++p;
      if (at == top) break;
      at = at->parent;
    } else {
      return false;
    }
  }
  return *SkipSpace(p) == '\0';
}

}  // namespace

const char* Save(const Node* node) noexcept {
  Writer out{saved.spare, saved.spare, saved.spare ? saved.spare + saved.spareCapacity : nullptr};
  saved.spare = nullptr;
  saved.spareCapacity = 0;
  // Invariant: every node before `at` in depth-first order is written, and `at` is
  // open: its "[" and value written, its children and "]" not yet.
  const Node* at = node;
  Open(out, at);
  bool closed = false;
  while (!closed) {
    if (const Node* firstChild = at->FirstChild()) {
      at = firstChild;
      out.Put(',');
      Open(out, at);
      continue;
    }
    // `at` has nothing left to write: close it, and each ancestor it was the last of.
    for (;;) {
      out.Put(']');
      if (at == node) {
        closed = true;
        break;
      }
      if (const Node* next = at->NextSibling()) {
        at = next;
        out.Put(',');
        Open(out, at);
        break;
      }
      at = at->parent;
    }
  }
  if (out.failed) {
    memory::Release(out.start);
    return nullptr;
  }
  *out.at = '\0';
  std::size_t size = static_cast<std::size_t>(out.at - out.start) + 1;
  std::size_t capacity = static_cast<std::size_t>(out.end - out.start);
  if (MuchLarger(capacity, size)) {
    if (auto* fitted = static_cast<char*>(memory::Allocate(size))) {
      std::memcpy(fitted, out.start, size);
      memory::Release(out.start);
      out.start = fitted;
      capacity = size - 1;
    }
  }
  // The text lent before is kept for the next save, unless much larger than this one.
  if (saved.lent && !MuchLarger(saved.lentCapacity, size)) {
    saved.spare = saved.lent;
    saved.spareCapacity = saved.lentCapacity;
  } else {
    memory::Release(saved.lent);
  }
  saved.lent = out.start;
  saved.lentCapacity = capacity;
  return saved.lent;
}

bool Load(Node* parent, const char* text) noexcept {
  Node holder;
  const bool read = ReadAll(text, &holder);
  if (!read) {
    holder.ReleaseChildren();
    return false;
  }
  holder.MoveChildrenTo(parent);
  return true;
}

void ReleaseSaved() noexcept {
  memory::Release(saved.lent);
  memory::Release(saved.spare);
  saved = Saved();
}

}  // namespace text
}  // namespace vornik

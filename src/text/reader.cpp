// The reader of the text format: one pass over the text with a pointer, building the
// new nodes as it goes. It walks down and up by the new nodes' own links, never by
// recursion, so any depth that fits in memory loads.
//
// It accepts exactly this grammar (JSON's, narrowed), with JSON whitespace (space, tab,
// line feed, carriage return) allowed before and after every token:
//
//   text     = top-node
//   top-node = "[" ( "null" | value ) { "," node } "]"
//   node     = "[" value { "," node } "]"
//   value    = number | string | "null" | "false" | "true" | "[" "]" | "{" "}"
//   number   = JSON number | "NaN" | "Infinity" | "-Infinity"
//   string   = '"' { byte 0x20-0xFF but '"' and '\' | escape } '"'
//   escape   = '\' ( '"' | '\' | '/' | 'b' | 'f' | 'n' | 'r' | 't' | 'u' 4 hex digits )
//
// A \u escape names a code point written as UTF-8; a surrogate pair names one code point
// above U+FFFF. \u0000 and lone surrogates are refused (a text holds no NUL). A number
// too large for a real is refused. Nothing may follow the top node. A top node whose
// value is "null" is no node: it stands for the saved root, whose children it holds;
// "null" anywhere else is a node of the kind Null. "[" "]" is an Array's value and
// "{" "}" an Object's, with nothing but whitespace inside: their elements and members
// are the node's children.
//
// The new nodes are built detached, under a holder of the reader's own, and linked to the
// parent only once the whole text has read well: a refusal has nothing to undo but
// detached nodes to release. Each place where reading stops says there what it expected
// or what is wrong, with the byte (Reading::Refuse); the line and column of that byte
// are counted only once reading has failed.
#include <cassert>
#include <cstring>

#include "../common/hints.h"
#include "../common/kinds.h"
#include "../store/memory.h"
#include "escapes.h"
#include "format.h"
#include "number.h"

namespace vornik {
namespace text {

namespace {

// Every byte a token starts with lies above the space: a text written with no space
// between its tokens is told so with one comparison a token.
const char* SkipSpace(const char* p) {
  if (static_cast<unsigned char>(*p) > ' ') return p;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return p;
}

// What each byte means to the reader of a string: the value of a hex digit (or -1),
// and the byte a simple escape's second byte stands for (or 0).
struct Decoding {
  signed char hex[256];
  char unescaped[256];
  constexpr Decoding() : hex(), unescaped() {
    for (int c = 0; c < 256; ++c)
      hex[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1);
    unescaped[static_cast<unsigned char>('"')] = '"';
    unescaped[static_cast<unsigned char>('\\')] = '\\';
    unescaped[static_cast<unsigned char>('/')] = '/';
    unescaped[static_cast<unsigned char>('b')] = '\b';
    unescaped[static_cast<unsigned char>('f')] = '\f';
    unescaped[static_cast<unsigned char>('n')] = '\n';
    unescaped[static_cast<unsigned char>('r')] = '\r';
    unescaped[static_cast<unsigned char>('t')] = '\t';
  }
};
constexpr Decoding kDecoding;

char SimpleEscape(char c) { return kDecoding.unescaped[static_cast<unsigned char>(c)]; }

// What the reader said at the byte where it stopped.
const char kExpectedOpen[] = "expected '['";
const char kExpectedCommaOrClose[] = "expected ',' or ']'";
const char kExpectedEnd[] = "expected the end of the text";
const char kExpectedValue[] = "expected a number, a string, null, false, true, [] or {}";
const char kExpectedArrayEnd[] = "expected ']': an array's elements are its node's children";
const char kExpectedObjectEnd[] = "expected '}': an object's members are its node's children";
const char kUnterminated[] = "expected '\"' to end the string";
const char kControlByte[] = "a byte below 0x20 in a string must be escaped";
const char kExpectedEscape[] = "expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'";
const char kExpectedHex[] = "expected four hex digits after '\\u'";
const char kNul[] = "\\u0000 is refused: a text holds no NUL";
const char kLoneLow[] = "a low surrogate must come after a high one";
const char kExpectedLowEscape[] = "expected '\\u' and a low surrogate after a high one";
const char kExpectedLow[] = "expected a low surrogate (\\udc00 to \\udfff) after a high one";
const char kTooLarge[] = "the number is too large for a real";

// A load's state beside the text: the scratch block strings with escapes are decoded
// into (it grows as the longest such string asks, and is given back when the load
// ends), and where and why reading stopped.
struct Reading {
  char* scratch = nullptr;
  char* scratchEnd = nullptr;
  // The byte at fault and what was wanted there, once reading stopped at a fault
  // outside a number; or where and why ReadReal refused a number. All stay null when
  // reading stopped because memory ran out.
  const char* at = nullptr;
  const char* what = nullptr;
  NumberStop number;

  // Stops reading at `where`, for `why`: null, for the reader to return.
  VORNIK_COLD std::nullptr_t Refuse(const char* where, const char* why) {
    at = where;
    what = why;
    return nullptr;
  }
  VORNIK_COLD bool Refused(const char* where, const char* why) {
    Refuse(where, why);
    return false;
  }

  // Room for `n` bytes from `out`, which lies in the scratch block (or is its null start);
  // the (perhaps moved) `out`, or null when out of memory.
  char* Room(char* out, std::size_t n) {
    if (static_cast<std::size_t>(scratchEnd - out) >= n) return out;
    const std::size_t used = static_cast<std::size_t>(out - scratch);
    std::size_t grown = scratchEnd - scratch < 256 ? 256 : static_cast<std::size_t>(scratchEnd - scratch);
    while (grown - used < n) {
      if (grown > ~std::size_t{0} / 2) return nullptr;
      grown *= 2;
    }
    auto* block = static_cast<char*>(memory::Allocate(grown));
    if (!block) return nullptr;
    if (used) std::memcpy(block, scratch, used);
    memory::Release(scratch);
    scratch = block;
    scratchEnd = block + grown;
    return block + used;
  }
};

// The value of the four hex digits at `p`, or -1 with `*bad` on the first byte that is
// not one. No byte past it is read.
long Hex4(const char* p, const char** bad) {
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = kDecoding.hex[static_cast<unsigned char>(p[i])];
    if (digit < 0) {
      *bad = p + i;
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

// The code point of the \u escape at `p` (which points at the backslash), with a
// surrogate pair read whole, and the escape's length in the text in `*length`; -1, with
// reading stopped, for bad digits, \u0000 or a lone surrogate.
long CodePoint(const char* p, std::size_t* length, Reading& reading) {
  const char* bad = nullptr;
  const long high = Hex4(p + 2, &bad);
  if (high < 0) return reading.Refuse(bad, kExpectedHex), -1;
  if (high == 0) return reading.Refuse(p, kNul), -1;
  if (high >= 0xDC00 && high <= 0xDFFF) return reading.Refuse(p, kLoneLow), -1;
  *length = 6;
  if (high < 0xD800 || high > 0xDBFF) return high;
  const char* const second = p + 6;
  if (second[0] != '\\' || second[1] != 'u') return reading.Refuse(second, kExpectedLowEscape), -1;
  const long low = Hex4(second + 2, &bad);
  if (low < 0) return reading.Refuse(bad, kExpectedHex), -1;
  if (low < 0xDC00 || low > 0xDFFF) return reading.Refuse(second, kExpectedLow), -1;
  *length = 12;
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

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

// Reads the string whose opening quote is at `p` and makes the next child of `holder`
// with it. A string with no escape, the most common, becomes the node's text straight
// from the input. Otherwise its plain bytes so far are copied into the scratch block and
// reading goes on from the escape, each byte read once, escapes decoded as they are met;
// the scratch's bytes then become the node's text at its exact size. The position past
// the closing quote, or null for a malformed string or when out of memory.
const char* ReadString(const char* p, Node* holder, Reading& reading, Node** made) {
  const char* const bytes = p + 1;
  const char* q = bytes;
  while (!kRunEnds.byByte[static_cast<unsigned char>(*q)]) ++q;
  if (*q == '"') {
    *made = holder->CreateTextChild(bytes, static_cast<std::size_t>(q - bytes));
    return *made ? q + 1 : nullptr;
  }
  if (*q != '\\') return reading.Refuse(q, *q ? kControlByte : kUnterminated);
  // An escape. The plain bytes before it are few, as a rule: the room made for them holds
  // the first run after them too.
  const std::size_t plain = static_cast<std::size_t>(q - bytes);
  char* out = reading.Room(reading.scratch, plain + 64);
  if (!out) return nullptr;
  std::memcpy(out, bytes, plain);
  out += plain;
  for (;;) {
    // At an escape, or a run of plain bytes, copied as it is read, with room made for it
    // in steps.
    if (!(out = reading.Room(out, 64))) return nullptr;
    char* const stop = out + 64 - 4;  // room kept for one escape's UTF-8 bytes
    unsigned char c;
    while (!kRunEnds.byByte[c = static_cast<unsigned char>(*q)] && out < stop) {
      *out++ = static_cast<char>(c);
      ++q;
    }
    if (c == '"') break;
    if (c < 0x20) return reading.Refuse(q, c ? kControlByte : kUnterminated);
    if (c != '\\') continue;  // the run filled its room
    if (q[1] == 'u') {
      std::size_t escapeLength;
      const long code = CodePoint(q, &escapeLength, reading);
      if (code < 0) return nullptr;
      out = PutUtf8(out, code);
      q += escapeLength;
    } else {
      const char decoded = SimpleEscape(q[1]);
      if (!decoded) return reading.Refuse(q + 1, kExpectedEscape);
      *out++ = decoded;
      q += 2;
    }
  }
  *made = holder->CreateTextChild(reading.scratch, static_cast<std::size_t>(out - reading.scratch));
  return *made ? q + 1 : nullptr;
}

// What a refusal of ReadReal's says: where no number starts, no value of another kind
// started either (ReadLiteral).
const char* NumberSentence(NumberFault fault) {
  switch (fault) {
    case NumberFault::NoNumber: return kExpectedValue;
    case NumberFault::ExpectedInfinity: return "expected 'Infinity'";
    case NumberFault::ExpectedNaN: return "expected 'NaN'";
    case NumberFault::ExpectedDigit: return "expected a digit";
    case NumberFault::ExpectedDigitAfterPoint: return "expected a digit after '.'";
    case NumberFault::ExpectedExponentDigit: return "expected a digit in the exponent";
    case NumberFault::RunsOn: return kExpectedCommaOrClose;
    case NumberFault::TooLarge: return kTooLarge;
  }
  assert(false && "a refusal of ReadReal's with no sentence");
  return nullptr;
}

// "expected 'null'": what a reader of each kind's literal says at a byte that differs.
struct LiteralWords {
  char text[kinds::kCount][12 + 8] = {};
  constexpr LiteralWords() {
    for (unsigned kind = 0; kind < kinds::kCount; ++kind) {
      const char* literal = kinds::kFacts[kind].literal;
      if (!literal) continue;
      unsigned at = 0;
      for (const char* part = "expected '"; *part; ++part) text[kind][at++] = *part;
      for (; *literal; ++literal) text[kind][at++] = *literal;
      text[kind][at++] = '\'';
    }
  }
};
constexpr LiteralWords kLiteralWords;
static_assert(kinds::kLongestLiteral + 12 < sizeof kLiteralWords.text[0], "room for each literal's words");

// A literal read: the position past it and the node made, or a null position.
struct LiteralRead {
  const char* end;
  Node* made;
};

// Reads the literal of a kind with no payload where ReadValue found no value, at the
// byte ReadReal's fault names when it found no number there, and makes the next child of
// `holder` of that kind. Called only once ReadValue failed, so that it costs nothing
// while texts hold numbers and strings; the node comes back in the result, so that the
// reader's own node pointers never have their address taken. A null position when
// ReadValue failed for another reason, which then stands, and when no literal is there,
// which leaves ReadReal's fault to tell it.
VORNIK_COLD LiteralRead ReadLiteral(Node* holder, Reading& reading) {
  const char* const p = reading.number.at;
  if (!p || reading.number.fault != NumberFault::NoNumber) return {nullptr, nullptr};
  ValueKind kind;
  switch (*p) {
    case 'n': kind = ValueKind::Null; break;
    case 'f': kind = ValueKind::False; break;
    case 't': kind = ValueKind::True; break;
    case '[': kind = ValueKind::Array; break;
    case '{': kind = ValueKind::Object; break;
    default: return {nullptr, nullptr};
  }
  reading.number = NumberStop();
  const char* literal = FactsOf(kind).literal;
  const char* q = p + 1;
  if (kind == ValueKind::Array || kind == ValueKind::Object) {
    // Two tokens, whitespace allowed between them.
    q = SkipSpace(q);
    if (*q != literal[1])
      return {reading.Refuse(q, kind == ValueKind::Array ? kExpectedArrayEnd : kExpectedObjectEnd), nullptr};
    ++q;
  } else {
    // A NUL differs from every byte of a literal: no byte past the text's end is read.
    for (const char* l = literal + 1; *l; ++l, ++q)
      if (*q != *l) return {reading.Refuse(q, kLiteralWords.text[static_cast<unsigned>(kind)]), nullptr};
  }
  Node* node = holder->CreateChild(std::uint64_t{0});
  if (!node) return {nullptr, nullptr};
  node->SetKind(kind);
  return {q, node};
}

// Reads a node's value at `p` and makes the next child of `holder` with it, in `*made`;
// the position past the value, or null. A number refused is told in `reading.number`.
// A kind with no payload's literal is read once this fails (ReadLiteral).
const char* ReadValue(const char* p, Node* holder, Reading& reading, Node** made) {
  // The forms read: a Real's number, a String's string, the literals of the kinds with
  // no payload (ReadLiteral, after this), and None's at the top (ReadAll). A kind added
  // to common/kinds.h has its form read here.
  static_assert(kinds::kCount == 8, "the reader reads the form of every kind of value");
  if (*p == '"') return ReadString(p, holder, reading, made);
  std::uint64_t real;
  const char* after = ReadReal(p, &real, &reading.number);
  if (!after) return nullptr;
  *made = holder->CreateChild(real);
  return *made ? after : nullptr;
}

// Reads the text's nodes under `holder`; false when the text is malformed or memory ran
// out, with whatever was read left under `holder` and `reading` saying which.
bool ReadAll(const char* p, Node* holder, Reading& reading) {
  p = SkipSpace(p);
  if (*p != '[') return reading.Refused(p, kExpectedOpen);
  p = SkipSpace(p + 1);
  Node* top = holder;  // the node whose "]" ends the text
  // The top node's value may be none's literal: the saved root's, whose children are
  // appended to `holder`.
  constexpr std::size_t kNoValueLength = LiteralLength(ValueKind::None);
  if (std::strncmp(p, FactsOf(ValueKind::None).literal, kNoValueLength) == 0) {
    p += kNoValueLength;
  } else if (!(p = ReadValue(p, holder, reading, &top))) {
    const LiteralRead literal = ReadLiteral(holder, reading);
    if (!literal.end) return false;
    p = literal.end;
    top = literal.made;
  }
  // Invariant: `at` is the innermost open node, its value read; next comes "," and a
  // child, or "]".
  Node* at = top;
  for (;;) {
    p = SkipSpace(p);
    if (*p == ',') {
      p = SkipSpace(p + 1);
      if (*p != '[') return reading.Refused(p, kExpectedOpen);
      if (!(p = ReadValue(SkipSpace(p + 1), at, reading, &at))) {
        const LiteralRead literal = ReadLiteral(at, reading);  // `at` is still the parent
        if (!literal.end) return false;
        p = literal.end;
        at = literal.made;
      }
    } else if (*p == ']') {
      ++p;
      if (at == top) break;
      at = at->parent;
    } else {
      return reading.Refused(p, kExpectedCommaOrClose);
    }
  }
  p = SkipSpace(p);
  return *p == '\0' || reading.Refused(p, kExpectedEnd);
}

// The fault told by where reading of `text` stopped: the line and column are counted by
// reading the text up to there again.
VORNIK_COLD LoadFault FaultFrom(const char* text, const Reading& reading) {
  LoadFault fault;
  const char* at = reading.at;
  const char* what = reading.what;
  if (!at && reading.number.at) {
    at = reading.number.at;
    what = NumberSentence(reading.number.fault);
  }
  if (!at) {
    fault.outOfMemory = true;
    return fault;
  }
  const char* lineStart = text;
  std::size_t line = 1;
  for (const char* p = text; p < at; ++p)
    if (*p == '\n') {
      ++line;
      lineStart = p + 1;
    }
  fault.offset = static_cast<std::size_t>(at - text);
  fault.line = line;
  fault.column = static_cast<std::size_t>(at - lineStart) + 1;
  fault.what = what;
  return fault;
}

}  // namespace

bool Load(Node* parent, const char* text, LoadFault* fault) noexcept {
  Node holder;
  Reading reading;
  const SlabsHeld held = SlabsHeldNow();
  const bool read = ReadAll(text, &holder, reading);
  memory::Release(reading.scratch);
  if (!read) {
    holder.ReleaseChildren();
    GiveBackSlabsTo(held);
    *fault = FaultFrom(text, reading);
    return false;
  }
  holder.MoveChildrenTo(parent);
  return true;
}

}  // namespace text
}  // namespace vornik

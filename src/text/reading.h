// What the two readers share, the text format's and ordinary JSON's: whitespace, strings
// with their escapes (and, for JSON, UTF-8 checked as they are read), the scratch block an
// escaped string is decoded into, and where and why reading stopped.
//
// A string is read once, byte by byte: one with no escape becomes its node's text
// straight from the input; one with an escape is decoded into the scratch and copied from
// there at its exact size. Every refusal names the byte at fault; its line and column are
// counted only once reading has failed (FaultAt).
#ifndef VORNIK_TEXT_READING_H
#define VORNIK_TEXT_READING_H

#include <cassert>
#include <cstddef>
#include <cstring>

#include "../common/hints.h"
#include "../store/memory.h"
#include "../store/store.h"
#include "escapes.h"
#include "format.h"
#include "number.h"
#include "utf8.h"

namespace vornik {
namespace text {

// Every byte a token starts with lies above the space: a text written with no space
// between its tokens is told so with one comparison a token. JSON's whitespace: space,
// tab, line feed, carriage return, and nothing else.
inline const char* SkipSpace(const char* p) {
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
inline constexpr Decoding kDecoding;

inline char SimpleEscape(char c) { return kDecoding.unescaped[static_cast<unsigned char>(c)]; }

// What a reader says at the byte where it stopped, in either format.
inline constexpr char kExpectedCommaOrClose[] = "expected ',' or ']'";
inline constexpr char kExpectedEnd[] = "expected the end of the text";
inline constexpr char kUnterminated[] = "expected '\"' to end the string";
inline constexpr char kControlByte[] = "a byte below 0x20 in a string must be escaped";
inline constexpr char kExpectedEscape[] = "expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'";
inline constexpr char kExpectedHex[] = "expected four hex digits after '\\u'";
inline constexpr char kNul[] = "\\u0000 is refused: a text holds no NUL";
inline constexpr char kLoneLow[] = "a low surrogate must come after a high one";
inline constexpr char kExpectedLowEscape[] = "expected '\\u' and a low surrogate after a high one";
inline constexpr char kExpectedLow[] = "expected a low surrogate (\\udc00 to \\udfff) after a high one";
inline constexpr char kTooLarge[] = "the number is too large for a real";
// Bytes from 0x80 up in a string read as UTF-8.
inline constexpr char kStrayContinuation[] = "ill-formed UTF-8: a continuation byte where a character starts";
inline constexpr char kNoLead[] = "ill-formed UTF-8: a byte that starts no character";
inline constexpr char kOverlong[] = "ill-formed UTF-8: an overlong form";
inline constexpr char kEncodedSurrogate[] = "ill-formed UTF-8: a surrogate (U+D800 to U+DFFF)";
inline constexpr char kAboveUnicode[] = "ill-formed UTF-8: a code point above U+10FFFF";
inline constexpr char kExpectedContinuation[] = "ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)";

// A load's state beside the text: the scratch block strings with escapes are decoded
// into (it grows as the longest such string asks, and the reader gives it back when the
// load ends), and where and why reading stopped.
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
inline long Hex4(const char* p, const char** bad) {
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
inline long CodePoint(const char* p, std::size_t* length, Reading& reading) {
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

inline char* PutUtf8(char* out, long code) {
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

// What a reader says of a character that is not well-formed UTF-8, by why.
VORNIK_COLD inline const char* Utf8Words(Utf8Fault fault) {
  switch (fault) {
    case Utf8Fault::StrayContinuation: return kStrayContinuation;
    case Utf8Fault::NoLead: return kNoLead;
    case Utf8Fault::Overlong: return kOverlong;
    case Utf8Fault::EncodedSurrogate: return kEncodedSurrogate;
    case Utf8Fault::AboveUnicode: return kAboveUnicode;
    case Utf8Fault::ExpectedContinuation: return kExpectedContinuation;
  }
  assert(false && "a UTF-8 fault with no sentence");
  return nullptr;
}

// The end of the well-formed UTF-8 sequence that starts at `p`, whose byte is 0x80 or
// more (SequenceAt, utf8.h). Null, with reading stopped at the byte SequenceAt names and
// for its reason, for an ill-formed one. The NUL ending the text continues nothing, so no
// byte past it is read.
inline const char* Utf8End(const char* p, Reading& reading) {
  const Utf8Sequence sequence = SequenceAt(reinterpret_cast<const unsigned char*>(p));
  if (VORNIK_RARELY(!sequence.length)) return reading.Refuse(p + sequence.at, Utf8Words(sequence.fault));
  return p + sequence.length;
}

// Reads the string whose opening quote is at `p` and makes the next child of `holder`
// with it. A string with no escape, the most common, becomes the node's text straight
// from the input. Otherwise its plain bytes so far are copied into the scratch block and
// reading goes on from the escape, each byte read once, escapes decoded as they are met;
// the scratch's bytes then become the node's text at its exact size. `kUtf8`: bytes from
// 0x80 up must be well-formed UTF-8 (JSON); else they are taken as they are (the text
// format). The position past the closing quote, or null for a malformed string or when
// out of memory.
template <bool kUtf8>
inline const char* ReadString(const char* p, Node* holder, Reading& reading, Node** made) {
  constexpr const RunEnds& ends = kUtf8 ? kUtf8RunEnds : kRunEnds;
  const char* const bytes = p + 1;
  const char* q = bytes;
  for (;;) {
    while (!ends.byByte[static_cast<unsigned char>(*q)]) ++q;
    if constexpr (kUtf8) {
      if (static_cast<unsigned char>(*q) >= 0x80) {
        if (!(q = Utf8End(q, reading))) return nullptr;
        continue;
      }
    }
    break;
  }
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
    char* const stop = out + 64 - 4;  // room kept for one escape's or character's UTF-8 bytes
    unsigned char c;
    while (!ends.byByte[c = static_cast<unsigned char>(*q)] && out < stop) {
      *out++ = static_cast<char>(c);
      ++q;
    }
    if (c == '"') break;
    if constexpr (kUtf8) {
      if (c >= 0x80) {
        const char* const end = Utf8End(q, reading);
        if (!end) return nullptr;
        while (q < end) *out++ = *q++;
        continue;
      }
    }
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

// What a refusal of ReadReal's says: `noNumber` where no number starts, `runsOn` where
// a number runs straight into a byte that cannot follow it (what the reader expected
// after a value there).
VORNIK_COLD inline const char* NumberWords(NumberFault fault, const char* noNumber, const char* runsOn) {
  switch (fault) {
    case NumberFault::NoNumber: return noNumber;
    case NumberFault::ExpectedInfinity: return "expected 'Infinity'";
    case NumberFault::ExpectedNaN: return "expected 'NaN'";
    case NumberFault::ExpectedDigit: return "expected a digit";
    case NumberFault::ExpectedDigitAfterPoint: return "expected a digit after '.'";
    case NumberFault::ExpectedExponentDigit: return "expected a digit in the exponent";
    case NumberFault::RunsOn: return runsOn;
    case NumberFault::TooLarge: return kTooLarge;
  }
  assert(false && "a refusal of ReadReal's with no sentence");
  return nullptr;
}

// The fault at `at` in `text`, for `what`: the line and column are counted by reading the
// text up to there again (a line ends at a line feed; columns count bytes, from 1).
VORNIK_COLD inline LoadFault FaultAt(const char* text, const char* at, const char* what) {
  LoadFault fault;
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

}  // namespace text
}  // namespace vornik

#endif

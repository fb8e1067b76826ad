// Well-formed UTF-8, as Unicode defines it (its table of well-formed byte sequences):
// every code point in its shortest form, no surrogate (U+D800 to U+DFFF), nothing above
// U+10FFFF. A node's text may hold any bytes; ordinary JSON holds only well-formed ones.
// One check serves both directions: JSON's reader asks it of each character from 0x80 up
// as it reads a string (and tells why one is ill-formed), the writer of a whole text.
#ifndef VORNIK_TEXT_UTF8_H
#define VORNIK_TEXT_UTF8_H

#include <cstddef>
#include <cstdint>

#include "escapes.h"

namespace vornik {
namespace text {

// Why no well-formed sequence starts at a byte.
enum class Utf8Fault : std::uint8_t {
  StrayContinuation,     // a continuation byte (0x80 to 0xBF) where a character starts
  NoLead,                // 0xF8 to 0xFF, which start nothing
  Overlong,              // 0xC0, 0xC1, or E0 or F0 with too small a second byte
  EncodedSurrogate,      // ED with a second byte from 0xA0
  AboveUnicode,          // F5 to F7, or F4 with a second byte from 0x90
  ExpectedContinuation,  // a byte after the first that does not continue the sequence
};

// The sequence at a byte: its length, 2 to 4; or 0, the byte at fault (from the first,
// 0 to 3) and why.
struct Utf8Sequence {
  std::uint8_t length;
  std::uint8_t at;
  Utf8Fault fault;
};

// The sequence that starts at `p`, a byte from 0x80 up. The bytes after it are read
// only while they continue the sequence, so a NUL after `p` stops the reading. A fault
// is named at the first byte when that byte, or the second byte's range, is at fault,
// else at the first byte that does not continue the sequence.
inline Utf8Sequence SequenceAt(const unsigned char* p) {
  const unsigned lead = p[0];
  auto continues = [](unsigned c) { return (c & 0xC0) == 0x80; };
  if (lead < 0xC2) return {0, 0, lead < 0xC0 ? Utf8Fault::StrayContinuation : Utf8Fault::Overlong};
  if (lead >= 0xF5) return {0, 0, lead < 0xF8 ? Utf8Fault::AboveUnicode : Utf8Fault::NoLead};
  if (!continues(p[1])) return {0, 1, Utf8Fault::ExpectedContinuation};
  if (lead < 0xE0) return {2, 0, {}};
  const unsigned second = p[1];
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90)) return {0, 0, Utf8Fault::Overlong};
  if (lead == 0xED && second > 0x9F) return {0, 0, Utf8Fault::EncodedSurrogate};
  if (lead == 0xF4 && second > 0x8F) return {0, 0, Utf8Fault::AboveUnicode};
  if (!continues(p[2])) return {0, 2, Utf8Fault::ExpectedContinuation};
  if (lead < 0xF0) return {3, 0, {}};
  if (!continues(p[3])) return {0, 3, Utf8Fault::ExpectedContinuation};
  return {4, 0, {}};
}

// Whether the NUL-terminated text at `s` is well-formed UTF-8; `end`: the end of the
// text's block, which holds the NUL, with eight bytes before it readable as one word
// however short the text. Eight bytes are looked at a step, as one word: the word's
// NULs and its bytes from 0x80 up are each marked by their top bit, exactly, by sums
// that stay within each byte. A word with neither goes by whole; one with a NUL and no
// high byte before it ends the text, well-formed; else the first high byte starts a
// sequence, checked with those straight after it, and the next word is read from the
// end of the last. So the ASCII of a text costs a test a word, and its end one more,
// whatever its length.
// The bytes of a word past the block's end read as NULs: a word that would reach past
// it is read from the block's last eight bytes, the bytes before it shifted out.
inline bool WellFormed(const char* s, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = kOnes * 0x80, kLows = kOnes * 0x7F;
  auto wordAt = [end](const char* at) {
    const std::ptrdiff_t left = end - at;  // more than 0: the NUL's byte among them
    return left >= 8 ? LoadLittle(at) : LoadLittle(end - 8) >> (8 * (8 - left));
  };
  for (;;) {
    const std::uint64_t word = wordAt(s);
    const std::uint64_t nuls = ~(((word & kLows) + kLows) | word) & kTops;
    std::uint64_t high = word & kTops;
    if (!(nuls | high)) {
      s += 8;
      continue;
    }
    // The high bytes before the first NUL: below its top bit.
    if (nuls) high &= nuls - 1;
    if (!high) return true;
    // Sequences, one after another while the next byte is high.
    const auto* p = reinterpret_cast<const unsigned char*>(s) + FirstMarked(high);
    do {
      const std::size_t length = SequenceAt(p).length;
      if (!length) return false;
      p += length;
    } while (*p >= 0x80);
    s = reinterpret_cast<const char*>(p);
  }
}

}  // namespace text
}  // namespace vornik

#endif

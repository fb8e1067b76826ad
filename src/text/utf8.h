// Well-formed UTF-8, as Unicode defines it (its table of well-formed byte sequences):
// every code point in its shortest form, no surrogate (U+D800 to U+DFFF), nothing above
// U+10FFFF. A node's text may hold any bytes; ordinary JSON holds only well-formed ones.
#ifndef VORNIK_TEXT_UTF8_H
#define VORNIK_TEXT_UTF8_H

#include <cstddef>
#include <cstdint>

#include "escapes.h"

namespace vornik {
namespace text {

// The length of the well-formed sequence that starts at `p`, or 0 when none does there.
// `p` is a byte from 0x80 up; the bytes after it are read only while they continue the
// sequence, so a NUL after `p` stops the reading.
inline std::size_t SequenceAt(const unsigned char* p) {
  const unsigned lead = p[0];
  auto continues = [](unsigned c) { return (c & 0xC0) == 0x80; };
  if (lead < 0xC2) return 0;  // a continuation byte, or the start of an overlong pair
  if (lead < 0xE0) return continues(p[1]) ? 2 : 0;
  if (lead < 0xF0) {
    // E0 needs A0..BF next (no overlong form), ED 80..9F (no surrogate).
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    return p[1] >= low && p[1] <= high && continues(p[2]) ? 3 : 0;
  }
  if (lead < 0xF5) {
    // F0 needs 90..BF next (no overlong form), F4 80..8F (nothing above U+10FFFF).
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= low && p[1] <= high && continues(p[2]) && continues(p[3]) ? 4 : 0;
  }
  return 0;
}

// Whether the NUL-terminated text at `s` is well-formed UTF-8; `end`: the end of the
// text's block, which holds the NUL. Eight bytes a step while a whole word lies in the
// block and holds neither a NUL nor a byte from 0x80 up (the ASCII of most texts), a
// byte or a sequence a step otherwise.
inline bool WellFormed(const char* s, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = kOnes * 0x80;
  for (;;) {
    // A byte's top bit is set by the word's own top bits, or by a borrow that starts at
    // a NUL: a word with neither goes by whole.
    while (end - s >= 8) {
      const std::uint64_t word = LoadLittle(s);
      if (((word - kOnes) | word) & kTops) break;
      s += 8;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    for (const unsigned char* stop = p + 8; p < stop; ) {
      if (*p == 0) return true;
      if (*p < 0x80) {
        ++p;
        continue;
      }
      const std::size_t length = SequenceAt(p);
      if (!length) return false;
      p += length;
    }
    s = reinterpret_cast<const char*>(p);
  }
}

}  // namespace text
}  // namespace vornik

#endif

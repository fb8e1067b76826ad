// The bytes a string must escape in the text format, defined once, and the scans that
// find them: the writer's word and SSE2 scans and the reader's table of run ends. Each
// scan is checked against MustEscape for all 256 bytes, at compile time where it is a
// constant expression (the word scan and the table, below) and by the unit tests where
// it is not (SSE2).
#ifndef VORNIK_TEXT_ESCAPES_H
#define VORNIK_TEXT_ESCAPES_H

#include <cstdint>
#include <cstring>

// The bytes of a string are scanned sixteen at a time with SSE2 where the compiler has
// it; VORNIK_PORTABLE_SCAN keeps to the word-at-a-time scan of every build, so that tests
// run it on any machine.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VORNIK_PORTABLE_SCAN)
#define VORNIK_SCAN_SSE2 1
#include <emmintrin.h>
#else
#define VORNIK_SCAN_SSE2 0
#endif

namespace vornik {
namespace text {

// The bytes a string must escape, and no other: a byte below 0x20 (the NUL that ends a
// text among them), '"' and '\\'. Every byte from 0x80 up is written as it is.
constexpr bool MustEscape(unsigned char c) { return !(c >= 0x20 && c != '"' && c != '\\'); }

// The eight bytes at `p` as a word, the first in its lowest byte, and back.
inline std::uint64_t LoadLittle(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}
inline void StoreLittle(char* p, std::uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  std::memcpy(p, &word, sizeof word);
}

// The bytes of a word that MustEscape, each marked by its top bit, and no other.
// Whole-word operations, so eight bytes are looked at a step. A byte is told by its
// low seven bits, by sums that stay within the byte, so that no carry marks a
// neighbour: an exclusive or with 0x02 takes the bytes below 0x20 and '"' (0x22), and
// those alone, below 0x21, so that adding 0x5F leaves their top bit clear; adding 0x7F
// leaves it clear only for 0 (the byte was '\\' once 0x5C is taken away by an exclusive
// or). A byte whose own top bit is set is never marked.
constexpr std::uint64_t EscapeMarks(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kLows = kOnes * 0x7F, kTops = kOnes * 0x80;
  const std::uint64_t low = word & kLows;
  const std::uint64_t notControlOrQuote = (low ^ (kOnes * 0x02)) + kOnes * (0x80 - 0x21);
  const std::uint64_t notBackslash = (low ^ (kOnes * '\\')) + kLows;
  return ~((notControlOrQuote & notBackslash) | word) & kTops;
}

// Every byte, alone in each place of a word of zeros and of a word of 0xFF bytes, is
// marked exactly when it MustEscape, and its neighbours keep their own marks. (The unit
// tests try every byte beside every other.)
constexpr bool EscapeMarksAgree() {
  for (unsigned c = 0; c < 256; ++c)
    for (unsigned place = 0; place < 8; ++place)
      for (unsigned fill = 0; fill < 2; ++fill) {
        const std::uint64_t filler = fill ? ~std::uint64_t{0} : 0;
        const std::uint64_t word = (filler & ~(std::uint64_t{0xFF} << 8 * place)) | std::uint64_t{c} << 8 * place;
        const std::uint64_t marks = EscapeMarks(word);
        for (unsigned at = 0; at < 8; ++at) {
          const unsigned char byte = static_cast<unsigned char>(word >> 8 * at);
          if (((marks >> (8 * at + 7)) & 1) != (MustEscape(byte) ? 1u : 0u)) return false;
        }
      }
  return true;
}
static_assert(EscapeMarksAgree(), "the word scan marks exactly the bytes a string must escape");

// The place of the lowest marked byte of a nonzero mark word.
inline unsigned FirstMarked(std::uint64_t marks) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
#else
  unsigned place = 0;
  while (!(marks & 0x80)) marks >>= 8, ++place;
  return place;
#endif
}

// The first byte at or after `s` that MustEscape, the text's NUL at the latest; `end`:
// the end of the text's block, which holds the NUL. Eight bytes a step while a whole
// word lies in the block, then a byte a step.
inline const char* PlainEnd(const char* s, const char* end) {
  for (; end - s >= 8; s += 8)
    if (const std::uint64_t marks = EscapeMarks(LoadLittle(s))) return s + FirstMarked(marks);
  while (!MustEscape(static_cast<unsigned char>(*s))) ++s;
  return s;
}

#if VORNIK_SCAN_SSE2
// The bytes of sixteen that MustEscape, a bit each: those at most 0x20 once an
// exclusive or with 0x02 has made '"' 0x20 (unsigned, so no byte from 0x80 up), and
// '\\'.
inline unsigned EscapeMask(__m128i bytes) {
  const __m128i flipped = _mm_xor_si128(bytes, _mm_set1_epi8(0x02));
  const __m128i controlOrQuote = _mm_cmpeq_epi8(_mm_min_epu8(flipped, _mm_set1_epi8(0x20)), flipped);
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(controlOrQuote, backslash)));
}
#endif

// Whether each byte ends a run of a string's plain bytes for a reader: MustEscape, by a
// table, one load a byte; for a reader that checks UTF-8, every byte from 0x80 up too.
struct RunEnds {
  bool byByte[256];
  constexpr explicit RunEnds(bool highBytes) : byByte() {
    for (unsigned c = 0; c < 256; ++c) byByte[c] = MustEscape(static_cast<unsigned char>(c)) || (highBytes && c >= 0x80);
  }
};
inline constexpr RunEnds kRunEnds{false};
inline constexpr RunEnds kUtf8RunEnds{true};

}  // namespace text
}  // namespace vornik

#endif

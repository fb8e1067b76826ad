// What the writers of text share: the block a text is written into, grown as it is
// written and then lent to the host, and a text written as a quoted, escaped string.
// The tree format and ordinary JSON write strings alike (the escapes JavaScript's
// JSON.stringify writes), so there is one table of escapes and one string writer.
//
// Room is made before each piece is written for every byte it can add, so the bytes
// themselves are stored with no check.
#ifndef VORNIK_TEXT_OUTPUT_H
#define VORNIK_TEXT_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../common/hints.h"
#include "../store/memory.h"
#include "escapes.h"

namespace vornik {
namespace text {

inline bool MuchLarger(std::size_t capacity, std::size_t size) { return capacity / 4 > size + 16384; }

// The block the text is written into: where it starts, where writing is and where it ends.
struct Block {
  char* start;
  char* at;
  char* end;  // room for a NUL is kept past `end`
};

// `block` moved to a larger one, with room for `n` bytes from where writing is, or a
// block with a null start when out of memory. Cold, and given the block by value: the
// writer's own fields are never seen from outside, and stay in registers as it writes.
VORNIK_COLD inline Block Grown(const Block block, const std::size_t n) {
  const std::size_t size = static_cast<std::size_t>(block.at - block.start);
  const std::size_t capacity = static_cast<std::size_t>(block.end - block.start);
  std::size_t grown = capacity < 4096 ? 4096 : capacity;
  while (grown - size < n) {
    if (grown > ~std::size_t{0} / 2) return Block{nullptr, nullptr, nullptr};
    grown *= 2;
  }
  auto* start = static_cast<char*>(memory::Allocate(grown + 1));
  if (!start) return Block{nullptr, nullptr, nullptr};
  if (size) std::memcpy(start, block.start, size);
  memory::Release(block.start);
  return Block{start, start + size, start + grown};
}

// The block the text is written into. Room is made before each node is written, for
// all the bytes the node can add, so the bytes themselves are stored with no check.
struct Writer {
  Block block;
  // The block's end less a byte for the "]" of every node open: room made for a node
  // ends here.
  char* limit;

  explicit Writer(const Block& from) : block(from), limit(from.end) {}

  // Room for `n` more bytes before `limit`; false when out of memory, the block then as
  // it was.
  bool Room(std::size_t n) {
    if (static_cast<std::size_t>(limit - block.at) >= n) return true;
    const std::size_t owed = static_cast<std::size_t>(block.end - limit);
    if (n > ~std::size_t{0} - owed) return false;
    const Block grown = Grown(block, n + owed);
    if (!grown.start) return false;
    block = grown;
    limit = grown.end - owed;
    return true;
  }
};

// A text lent to the host, and a block kept from an earlier save to write the next one
// into; a block much larger than the text it holds is given back. Each writer has its
// own, so that each text keeps its own lifetime.
class Lending {
 public:
  // The block to write a text into: the one kept from before, or none (grown once
  // written to). The kept block is the caller's from here on.
  Block Take() {
    const Block block{spare_, spare_, spare_ ? spare_ + spareCapacity_ : nullptr};
    spare_ = nullptr;
    spareCapacity_ = 0;
    return block;
  }

  // Ends the text written into `block` at `block.at` with a NUL and lends it until the
  // next Lend or Release: the text lent before is released, or kept to write the next
  // one into.
  const char* Lend(Block& block) {
    *block.at = '\0';
    std::size_t size = static_cast<std::size_t>(block.at - block.start) + 1;
    std::size_t capacity = static_cast<std::size_t>(block.end - block.start);
    if (MuchLarger(capacity, size)) {
      if (auto* fitted = static_cast<char*>(memory::Allocate(size))) {
        std::memcpy(fitted, block.start, size);
        memory::Release(block.start);
        block.start = fitted;
        capacity = size - 1;
      }
    }
    // The text lent before is kept for the next save, unless much larger than this one.
    if (lent_ && !MuchLarger(lentCapacity_, size)) {
      spare_ = lent_;
      spareCapacity_ = lentCapacity_;
    } else {
      memory::Release(lent_);
    }
    lent_ = block.start;
    lentCapacity_ = capacity;
    return lent_;
  }

  // Gives back the lent text and the kept block: at unload.
  void Release() {
    memory::Release(lent_);
    memory::Release(spare_);
    *this = Lending();
  }

 private:
  char* lent_ = nullptr;
  std::size_t lentCapacity_ = 0;
  char* spare_ = nullptr;
  std::size_t spareCapacity_ = 0;
};

inline constexpr char kHex[] = "0123456789abcdef";

// The place of the lowest set bit of a nonzero word.
inline unsigned LowestBit(std::uint64_t word) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(word));
#else
  unsigned bit = 0;
  while (!(word & 1)) word >>= 1, ++bit;
  return bit;
#endif
}

// The word stored for each byte a string must escape: its escape, a backslash and a
// letter or "\u00" and two hex digits, from the lowest byte up, and the bytes the escape
// adds to the text, its length less one, in the top byte. 0 for the NUL, which ends the
// string, and for every byte that is written as it is.
inline constexpr unsigned kEscaped = '\\' + 1;  // every byte that must be escaped lies below
struct Escapes {
  std::uint64_t stored[kEscaped];
  static constexpr std::uint64_t Short(char second) {
    return std::uint64_t{1} << 56 | static_cast<std::uint64_t>(static_cast<unsigned char>(second)) << 8 | '\\';
  }
  constexpr Escapes() : stored() {
    for (unsigned c = 1; c < kEscaped; ++c)
      if (MustEscape(static_cast<unsigned char>(c)))
        stored[c] = std::uint64_t{5} << 56 | static_cast<std::uint64_t>(kHex[c & 15]) << 40 |
                    static_cast<std::uint64_t>(kHex[c >> 4]) << 32 | 0x3030755Cu;  // '\\', 'u', '0', '0'
    stored[static_cast<unsigned char>('"')] = Short('"');
    stored[static_cast<unsigned char>('\\')] = Short('\\');
    stored[static_cast<unsigned char>('\b')] = Short('b');
    stored[static_cast<unsigned char>('\f')] = Short('f');
    stored[static_cast<unsigned char>('\n')] = Short('n');
    stored[static_cast<unsigned char>('\r')] = Short('r');
    stored[static_cast<unsigned char>('\t')] = Short('t');
  }
};
inline constexpr Escapes kEscapes;

// The table holds an escape for every byte but the NUL that must be escaped, and none
// for another: the short ones were written over bytes the loop filled.
constexpr bool EscapesAgree() {
  for (unsigned c = 1; c < 256; ++c)
    if ((c < kEscaped && kEscapes.stored[c] != 0) != MustEscape(static_cast<unsigned char>(c))) return false;
  return kEscapes.stored[0] == 0;
}
static_assert(EscapesAgree(), "an escape for exactly the bytes a string must escape");


// The length of the escape of a byte that must be escaped, but the NUL: two bytes for
// a backslash and a letter, six for "\u00" and two hex digits. The table's lengths say
// the same (below), by a test the compiler can read as a set of bits.
constexpr std::size_t EscapedLength(unsigned char c) {
  return c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ? 2 : 6;
}

constexpr bool LengthsAgree() {
  for (unsigned c = 1; c < kEscaped; ++c)
    if (kEscapes.stored[c] && EscapedLength(static_cast<unsigned char>(c)) != (kEscapes.stored[c] >> 56) + 1)
      return false;
  return true;
}
static_assert(LengthsAgree(), "each escape's length as the writer's room counts it");

// A text up to this long is given room for its worst case, six bytes a byte; a longer
// one has its length as written counted first, so that it asks for no more room than
// it takes.
inline constexpr std::size_t kBoundedText = 1024;

// The room PutString needs for the text at `s`, whose block ends at `end`: its quotes,
// its bytes as written and the bytes a store of sixteen or eight at once may reach past
// them. Zero when that does not fit a size_t.
inline std::size_t StringRoom(const char* s, const char* end) {
  constexpr std::size_t kStoreReach = 16;
  const std::size_t block = static_cast<std::size_t>(end - s);
  if (block <= kBoundedText) return 6 * block + kStoreReach;  // six a byte, and two quotes
  std::size_t room = 2 + kStoreReach;
  for (;;) {
    const char* run = PlainEnd(s, end);
    const unsigned char c = static_cast<unsigned char>(*run);
    const std::size_t escaped = c == 0 ? 0 : EscapedLength(c);
    const std::size_t add = static_cast<std::size_t>(run - s) + escaped;
    if (room > ~std::size_t{0} - add) return 0;
    room += add;
    if (c == 0) return room;
    s = run + 1;
  }
}

// Stores the bytes of `word` at `o` with its marked bytes escaped, the rest of the word
// already stored there. `marks`: a set bit for each marked byte, at `kStride` times its
// place. Each marked byte in turn: the bytes before it are in place; its escape is
// stored, and the rest of the word, zeros past its end, is stored again after it. `o`
// moves on by the bytes each escape adds, so that every byte of the word after the last
// escape written lies at `o` + its place. False at the NUL, with `o` past the closing
// quote.
template <unsigned kStride>
inline bool PutMarked(char*& o, const std::uint64_t word, std::uint64_t marks) {
  do {
    const unsigned place = LowestBit(marks) / kStride;
    const std::uint64_t rest = word >> 8 * place;  // the marked byte, then those after it
    char* const to = o + place;
    const std::uint64_t escape = kEscapes.stored[static_cast<unsigned char>(rest)];
    if (!escape) {  // the NUL
      *to = '"';
      o = to + 1;
      return false;
    }
    StoreLittle(to, escape);
    const std::size_t added = static_cast<std::size_t>(escape >> 56);
    StoreLittle(to + 1 + added, rest >> 8);
    o += added;
    marks &= marks - 1;
  } while (marks);
  return true;
}

// Writes the text at `s` quoted and escaped at `o`, which has StringRoom(`s`, `end`)
// bytes of room; returns the end. `s`: a node's text, whose block ends at `end`
// (Node::TextBlockEnd), made for `most` bytes and a NUL (Node::TextCapacity, less one).
// Its NUL is at `s[most]` unless the text was made shorter in place, so no further byte
// is read: a NUL before it is met as a marked byte, and ends the text there. Sixteen
// bytes (with SSE2) or eight are read and stored at once, and `o` moves past those that
// need no escape. The last of the bytes, fewer than eight, are read as a whole word: the
// eight from the first of them, or, when they lie in the block's last eight bytes, its
// last word with the bytes before them shifted out. A store reaches at most fifteen
// bytes past the text as written, its closing quote included: sixteen bytes stored
// where a NUL before `s[most]` is the first of them (seven with words only).
//
// With `kNoting`, `*high` is left nonzero when a byte from 0x80 up may lie in the text,
// and zero only when none does: the bytes read are gathered as they are stored, at no
// cost of a branch, so that a check of the text's UTF-8 can be left to the texts that
// need it. A text that ends at a NUL before `s[most]` is always marked.
template <bool kNoting>
inline char* PutStringNoting(char* o, const char* s, std::size_t most, const char* const end, std::uint64_t* high) {
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  std::uint64_t words = 0;  // the words read, or-ed
  *o++ = '"';
#if VORNIK_SCAN_SSE2
  __m128i sixteens = _mm_setzero_si128();
  for (; most >= 16; most -= 16, s += 16, o += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
    if (kNoting) sixteens = _mm_or_si128(sixteens, bytes);
    const unsigned marks = EscapeMask(bytes);
    if (!marks) continue;
    // Each half as a word, the second stored again once escapes in the first moved it.
    if (marks & 0xFF) {
      if (!PutMarked<1>(o, LoadLittle(s), marks & 0xFF)) return *high = kTops, o;
      StoreLittle(o + 8, LoadLittle(s + 8));
    }
    if (marks >> 8) {
      char* second = o + 8;
      if (!PutMarked<1>(second, LoadLittle(s + 8), marks >> 8)) return *high = kTops, second;
      o = second - 8;
    }
  }
  const std::uint64_t highOfSixteens = kNoting ? static_cast<unsigned>(_mm_movemask_epi8(sixteens)) : 0;
#else
  constexpr std::uint64_t highOfSixteens = 0;
#endif
  for (; most >= 8; most -= 8, s += 8, o += 8) {
    const std::uint64_t word = LoadLittle(s);
    StoreLittle(o, word);
    if (kNoting) words |= word;
    const std::uint64_t marks = EscapeMarks(word);
    if (marks && !PutMarked<8>(o, word, marks >> 7)) return *high = kTops, o;
  }
  if (most) {
    const std::ptrdiff_t left = end - s;  // more than `most`: the NUL's byte among them
    const std::uint64_t word = left >= 8 ? LoadLittle(s) : LoadLittle(end - 8) >> (8 * (8 - left));
    StoreLittle(o, word);
    const std::uint64_t bytes = ~std::uint64_t{0} >> (64 - 8 * most);
    if (kNoting) words |= word & bytes;
    const std::uint64_t marks = EscapeMarks(word) & bytes;
    if (marks && !PutMarked<8>(o, word, marks >> 7)) return *high = kTops, o;
    o += most;
  }
  if (kNoting) *high = (words & kTops) | highOfSixteens;
  *o = '"';
  return o + 1;
}

// The same, for a text whose bytes from 0x80 up are written as they are, unchecked.
inline char* PutString(char* o, const char* s, std::size_t most, const char* const end) {
  std::uint64_t high;
  return PutStringNoting<false>(o, s, most, end, &high);
}

}  // namespace text
}  // namespace vornik

#endif

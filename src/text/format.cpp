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

// The bytes of a string are scanned sixteen at a time with SSE2 where the compiler has
// it; VORNIK_PORTABLE_SCAN keeps to the word-at-a-time scan of every build, so that tests
// run it on any machine.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VORNIK_PORTABLE_SCAN)
#define VORNIK_SCAN_SSE2 1
#include <emmintrin.h>
#else
#define VORNIK_SCAN_SSE2 0
#endif

#include "../common/hints.h"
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

// The block the text is written into: where it starts, where writing is and where it ends.
struct Block {
  char* start;
  char* at;
  char* end;  // room for a NUL is kept past `end`
};

// `block` moved to a larger one, with room for `n` bytes from where writing is, or a
// block with a null start when out of memory. Cold, and given the block by value: the
// writer's own fields are never seen from outside, and stay in registers as it writes.
VORNIK_COLD Block Grown(const Block block, const std::size_t n) {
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

constexpr char kHex[] = "0123456789abcdef";

// The eight bytes at `p` as a word, the first in its lowest byte, and back.
std::uint64_t LoadLittle(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}
void StoreLittle(char* p, std::uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  std::memcpy(p, &word, sizeof word);
}

// The bytes of a word that a string must escape, each marked by its top bit, and no
// other: a byte below 0x20 (the NUL that ends the text among them), '"' and '\\'.
// Whole-word operations, so eight bytes are looked at a step. A byte is told by its
// low seven bits, by sums that stay within the byte, so that no carry marks a
// neighbour: an exclusive or with 0x02 takes the bytes below 0x20 and '"' (0x22), and
// those alone, below 0x21, so that adding 0x5F leaves their top bit clear; adding 0x7F
// leaves it clear only for 0 (the byte was '\\' once 0x5C is taken away by an exclusive
// or). A byte whose own top bit is set is never escaped.
std::uint64_t EscapeMarks(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kLows = kOnes * 0x7F, kTops = kOnes * 0x80;
  const std::uint64_t low = word & kLows;
  const std::uint64_t notControlOrQuote = (low ^ (kOnes * 0x02)) + kOnes * (0x80 - 0x21);
  const std::uint64_t notBackslash = (low ^ (kOnes * '\\')) + kLows;
  return ~((notControlOrQuote & notBackslash) | word) & kTops;
}

// The place of the lowest set bit of a nonzero word.
unsigned LowestBit(std::uint64_t word) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(word));
#else
  unsigned bit = 0;
  while (!(word & 1)) word >>= 1, ++bit;
  return bit;
#endif
}

// The place of the lowest marked byte of a nonzero mark word.
unsigned FirstMarked(std::uint64_t marks) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
#else
  unsigned place = 0;
  while (!(marks & 0x80)) marks >>= 8, ++place;
  return place;
#endif
}

// The first byte at or after `s` that a string must escape, or its NUL; `end`: the end
// of the text's block, which holds the NUL. Eight bytes a step while a whole word lies
// in the block.
const char* PlainEnd(const char* s, const char* end) {
  for (; end - s >= 8; s += 8)
    if (const std::uint64_t marks = EscapeMarks(LoadLittle(s))) return s + FirstMarked(marks);
  while (static_cast<unsigned char>(*s) >= 0x20 && *s != '"' && *s != '\\') ++s;
  return s;
}

// A text up to this long is given room for its worst case, six bytes a byte; a longer
// one has its length as written counted first, so that it asks for no more room than
// it takes.
constexpr std::size_t kBoundedText = 1024;

// The room PutString needs for the text at `s`, whose block ends at `end`: its quotes,
// its bytes as written and the bytes a store of sixteen or eight at once may reach past
// them. Zero when that does not fit a size_t.
std::size_t StringRoom(const char* s, const char* end) {
  constexpr std::size_t kStoreReach = 16;
  const std::size_t block = static_cast<std::size_t>(end - s);
  if (block <= kBoundedText) return 6 * block + kStoreReach;  // six a byte, and two quotes
  std::size_t room = 2 + kStoreReach;
  for (;;) {
    const char* run = PlainEnd(s, end);
    const unsigned char c = static_cast<unsigned char>(*run);
    const std::size_t escaped = c == 0 ? 0 : c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' ||
                                                  c == '\r' || c == '\t'
                                              ? 2
                                              : 6;
    const std::size_t add = static_cast<std::size_t>(run - s) + escaped;
    if (room > ~std::size_t{0} - add) return 0;
    room += add;
    if (c == 0) return room;
    s = run + 1;
  }
}

// The word stored for each byte a string must escape, every one of them at most '\\':
// its escape, a backslash and a letter or "\u00" and two hex digits, from the lowest
// byte up, and the bytes the escape adds to the text, its length less one, in the top
// byte. 0 for the NUL, which ends the string.
constexpr unsigned kEscaped = '\\' + 1;
struct Escapes {
  std::uint64_t stored[kEscaped];
  static constexpr std::uint64_t Short(char second) {
    return std::uint64_t{1} << 56 | static_cast<std::uint64_t>(static_cast<unsigned char>(second)) << 8 | '\\';
  }
  constexpr Escapes() : stored() {
    for (unsigned c = 1; c < 0x20; ++c)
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
constexpr Escapes kEscapes;

// Stores the bytes of `word` at `o` with its marked bytes escaped, the rest of the word
// already stored there. `marks`: a set bit for each marked byte, at `kStride` times its
// place. Each marked byte in turn: the bytes before it are in place; its escape is
// stored, and the rest of the word, zeros past its end, is stored again after it. `o`
// moves on by the bytes each escape adds, so that every byte of the word after the last
// escape written lies at `o` + its place. False at the NUL, with `o` past the closing
// quote.
template <unsigned kStride>
bool PutMarked(char*& o, const std::uint64_t word, std::uint64_t marks) {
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

#if VORNIK_SCAN_SSE2
// The bytes of sixteen that a string must escape, as EscapeMarks tells them, a bit each:
// those at most 0x20 once an exclusive or with 0x02 has made '"' 0x20, and '\\'.
unsigned EscapeMask(__m128i bytes) {
  const __m128i flipped = _mm_xor_si128(bytes, _mm_set1_epi8(0x02));
  const __m128i controlOrQuote = _mm_cmpeq_epi8(_mm_min_epu8(flipped, _mm_set1_epi8(0x20)), flipped);
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(controlOrQuote, backslash)));
}
#endif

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
char* PutString(char* o, const char* s, std::size_t most, const char* const end) {
  *o++ = '"';
#if VORNIK_SCAN_SSE2
  for (; most >= 16; most -= 16, s += 16, o += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
    const unsigned marks = EscapeMask(bytes);
    if (!marks) continue;
    // Each half as a word, the second stored again once escapes in the first moved it.
    if (marks & 0xFF) {
      if (!PutMarked<1>(o, LoadLittle(s), marks & 0xFF)) return o;
      StoreLittle(o + 8, LoadLittle(s + 8));
    }
    if (marks >> 8) {
      char* high = o + 8;
      if (!PutMarked<1>(high, LoadLittle(s + 8), marks >> 8)) return high;
      o = high - 8;
    }
  }
#endif
  for (; most >= 8; most -= 8, s += 8, o += 8) {
    const std::uint64_t word = LoadLittle(s);
    StoreLittle(o, word);
    const std::uint64_t marks = EscapeMarks(word);
    if (marks && !PutMarked<8>(o, word, marks >> 7)) return o;
  }
  if (most) {
    const std::ptrdiff_t left = end - s;  // more than `most`: the NUL's byte among them
    const std::uint64_t word = left >= 8 ? LoadLittle(s) : LoadLittle(end - 8) >> (8 * (8 - left));
    StoreLittle(o, word);
    const std::uint64_t marks = EscapeMarks(word) & (~std::uint64_t{0} >> (64 - 8 * most));
    if (marks && !PutMarked<8>(o, word, marks >> 7)) return o;
    o += most;
  }
  *o = '"';
  return o + 1;
}

// Writes `lead` (a ',' before a sibling; nothing for the top node), "[" and the node's
// value, and keeps a byte for the "]" that closes the node later (Close); false when out
// of memory.
bool Open(Writer& out, const Node* node, bool lead) {
  // A text's block is read once: a byte stored through `o` might, for all the compiler
  // knows, change its header.
  const char* chars = nullptr;
  const char* end = nullptr;
  std::size_t most = 0;
  std::size_t bound;
  switch (node->kind) {
    case ValueKind::Real: bound = kMaxRealChars; break;
    case ValueKind::String:
      chars = node->payload.chars;
      most = node->TextCapacity() - 1;
      end = node->TextBlockEnd();
      bound = StringRoom(chars, end);
      if (bound == 0) return false;
      break;
    default: bound = 4; break;
  }
  if (!out.Room(bound + 3)) return false;
  --out.limit;
  char* o = out.block.at;
  *o = ',';
  o += lead;
  *o++ = '[';
  switch (node->kind) {
    case ValueKind::Real: o += WriteRealInRoom(node->Real(), o); break;
    case ValueKind::String: o = PutString(o, chars, most, end); break;
    default:
      std::memcpy(o, "null", 4);
      o += 4;
      break;
  }
  out.block.at = o;
  return true;
}

void Close(Writer& out) {
  ++out.limit;
  *out.block.at++ = ']';
}

// ---- Reading ----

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

// The value of four hex digits, or -1. No byte past the first that is not a hex digit
// is read.
long Hex4(const char* p) {
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = kDecoding.hex[static_cast<unsigned char>(p[i])];
    if (digit < 0) return -1;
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

char SimpleEscape(char c) { return kDecoding.unescaped[static_cast<unsigned char>(c)]; }

// Where a string's bytes are decoded as they are read, before its node is made with
// them: grows as the longest string asks, and is given back when the load ends.
struct Scratch {
  char* start = nullptr;
  char* end = nullptr;
  bool outOfMemory = false;  // a value read well, but memory ran out for it

  // Room for `n` bytes from `at`, which lies in the block; the (perhaps moved) `at`,
  // or null when out of memory.
  char* Room(char* at, std::size_t n) {
    if (static_cast<std::size_t>(end - at) >= n) return at;
    const std::size_t used = static_cast<std::size_t>(at - start);
    std::size_t grown = end - start < 256 ? 256 : static_cast<std::size_t>(end - start);
    while (grown - used < n) {
      if (grown > ~std::size_t{0} / 2) return nullptr;
      grown *= 2;
    }
    auto* block = static_cast<char*>(memory::Allocate(grown));
    if (!block) return nullptr;
    if (used) std::memcpy(block, start, used);
    memory::Release(start);
    start = block;
    end = block + grown;
    return block + used;
  }
};

// Whether a string's byte ends a run of plain bytes: a byte below 0x20 (the NUL at the
// end of the text among them), '"' or '\\'.
constexpr bool EndsRun(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

struct RunEnds {
  bool byByte[256];
  constexpr RunEnds() : byByte() {
    for (int c = 0; c < 256; ++c) byByte[c] = EndsRun(static_cast<unsigned char>(c));
  }
};
constexpr RunEnds kRunEnds;

// Reads the string whose opening quote is at `p` and makes the next child of `holder`
// with it. A string with no escape, the most common, becomes the node's text straight
// from the input. Otherwise each byte is read once, escapes decoded as they are met,
// into `scratch`, whose bytes then become the node's text at its exact size. The
// position past the closing quote, or null for a malformed string or when out of memory.
const char* ReadString(const char* p, Node* holder, Scratch& scratch, Node** made) {
  const char* const bytes = p + 1;
  const char* q = bytes;
  while (!kRunEnds.byByte[static_cast<unsigned char>(*q)]) ++q;
  if (*q == '"') {
    *made = holder->CreateTextChild(bytes, static_cast<std::size_t>(q - bytes));
    scratch.outOfMemory = !*made;
    return *made ? q + 1 : nullptr;
  }
  if (*q != '\\') return nullptr;  // a control byte, or the end of the text
  // An escape: the string is read again from its start, into the scratch block. The
  // plain bytes before the escape are few, as a rule, and are copied with the rest.
  q = bytes;
  char* out = scratch.start;
  for (;;) {
    // A run of plain bytes, copied as it is read, with room made for it in steps.
    if (!(out = scratch.Room(out, 64))) {
      scratch.outOfMemory = true;
      return nullptr;
    }
    char* const stop = out + 64 - 4;  // room kept for one escape's UTF-8 bytes
    unsigned char c;
    while (!kRunEnds.byByte[c = static_cast<unsigned char>(*q)] && out < stop) {
      *out++ = static_cast<char>(c);
      ++q;
    }
    if (c == '"') break;
    if (c < 0x20) return nullptr;  // a control byte, or the end of the text
    if (c != '\\') continue;       // the run filled its room
    if (q[1] == 'u') {
      std::size_t escapeLength;
      const long code = CodePoint(q, &escapeLength);
      if (code < 0) return nullptr;
      out = PutUtf8(out, code);
      q += escapeLength;
    } else {
      const char decoded = SimpleEscape(q[1]);
      if (!decoded) return nullptr;
      *out++ = decoded;
      q += 2;
    }
  }
  *made = holder->CreateTextChild(scratch.start, static_cast<std::size_t>(out - scratch.start));
  scratch.outOfMemory = !*made;
  return *made ? q + 1 : nullptr;
}

// Reads a node's value at `p` and makes the next child of `holder` with it, in `*made`;
// the position past the value, or null.
const char* ReadValue(const char* p, Node* holder, Scratch& scratch, Node** made) {
  if (*p == '"') return ReadString(p, holder, scratch, made);
  std::uint64_t real;
  const char* after = ReadReal(p, &real);
  if (!after) return nullptr;
  *made = holder->CreateChild(real);
  scratch.outOfMemory = !*made;
  return *made ? after : nullptr;
}

// ---- Telling where a text went wrong ----
//
// The reader stops at the first fault; these find out, once it has, where exactly and
// why, by reading the value it stopped in again. They run only for a refused text.

// Where reading stopped: the byte at fault and what was wanted there; `at` null when
// memory ran out.
struct Stop {
  const char* at = nullptr;
  const char* what = nullptr;
};

const char kExpectedOpen[] = "expected '['";
const char kExpectedCommaOrClose[] = "expected ',' or ']'";

bool Stopped(Stop* stop, const char* at, const char* what) {
  stop->at = at;
  stop->what = what;
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The four hex digits at `p` are there, or `*at` is the first that is not.
bool HexDigits(const char* p, const char** at) {
  for (int i = 0; i < 4; ++i)
    if (!IsHexDigit(p[i])) {
      *at = p + i;
      return false;
    }
  return true;
}

// The fault in the string whose opening quote is at `p`, as ReadString reads it: what
// is wrong, with `*at` on it; null for a well-formed string.
VORNIK_COLD const char* StringFault(const char* p, const char** at) {
  for (const char* q = p + 1;;) {
    const unsigned char c = static_cast<unsigned char>(*q);
    *at = q;
    if (c == '"') return nullptr;
    if (c == 0) return "expected '\"' to end the string";
    if (c < 0x20) return "a byte below 0x20 in a string must be escaped";
    if (c != '\\') {
      ++q;
      continue;
    }
    if (q[1] != 'u') {
      if (!SimpleEscape(q[1])) {
        *at = q + 1;
        return "expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'";
      }
      q += 2;
      continue;
    }
    if (!HexDigits(q + 2, at)) return "expected four hex digits after '\\u'";
    const long high = Hex4(q + 2);
    if (high == 0) return "\\u0000 is refused: a text holds no NUL";
    if (high >= 0xDC00 && high <= 0xDFFF) return "a low surrogate must come after a high one";
    q += 6;
    if (high < 0xD800 || high > 0xDBFF) continue;
    *at = q;
    if (q[0] != '\\' || q[1] != 'u') return "expected '\\u' and a low surrogate after a high one";
    if (!HexDigits(q + 2, at)) return "expected four hex digits after '\\u'";
    const long low = Hex4(q + 2);
    if (low < 0xDC00 || low > 0xDFFF) return "expected a low surrogate (\\udc00 to \\udfff) after a high one";
    q += 6;
  }
}

// Whether a byte may not follow a number directly (ReadReal refuses "01", "2abc", "1.5.").
bool RunsOn(char c) {
  return IsDigit(c) || c == '.' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The fault in the number at `p`, by the grammar ReadReal reads: what was wanted, with
// `*at` where it was wanted; null for a well-formed number, which ReadReal refuses only
// when it is too large for a real.
VORNIK_COLD const char* NumberFault(const char* p, const char** at) {
  const char* c = p;
  if (*c == '-') ++c;
  const char* word = *c == 'I' ? "Infinity" : *c == 'N' && c == p ? "NaN" : nullptr;
  if (word) {
    const char* expected = *c == 'I' ? "expected 'Infinity'" : "expected 'NaN'";
    for (; *word; ++c, ++word)
      if (*c != *word) {
        *at = c;
        return expected;
      }
  } else {
    *at = c;
    if (*c == '0') {
      ++c;
    } else if (IsDigit(*c)) {
      while (IsDigit(*c)) ++c;
    } else {
      return "expected a digit";
    }
    if (*c == '.') {
      *at = ++c;
      if (!IsDigit(*c)) return "expected a digit after '.'";
      while (IsDigit(*c)) ++c;
    }
    if (*c == 'e' || *c == 'E') {
      ++c;
      if (*c == '+' || *c == '-') ++c;
      *at = c;
      if (!IsDigit(*c)) return "expected a digit in the exponent";
      while (IsDigit(*c)) ++c;
    }
  }
  *at = c;
  return RunsOn(*c) ? kExpectedCommaOrClose : nullptr;
}

// Why the value at `p` did not read: a malformed string or number, no value at all, a
// number too large for a real; or, for a well-formed string, that memory ran out.
// `top`: the top node's value, which may be null.
VORNIK_COLD bool ValueStopped(const char* p, bool top, Stop* stop) {
  const char* at = p;
  if (*p == '"') {
    const char* what = StringFault(p, &at);
    return what ? Stopped(stop, at, what) : false;  // well formed: no memory for its text
  }
  if (*p == '-' || IsDigit(*p) || *p == 'I' || *p == 'N') {
    const char* what = NumberFault(p, &at);
    return Stopped(stop, what ? at : p, what ? what : "the number is too large for a real");
  }
  return Stopped(stop, p, top ? "expected a number, a string or null" : "expected a number or a string");
}

// Reads the text's nodes under `holder`; false when the text is malformed or memory ran
// out, with whatever was read left under `holder` and `*stop` saying which.
bool ReadAll(const char* p, Node* holder, Scratch& scratch, Stop* stop) {
  p = SkipSpace(p);
  if (*p != '[') return Stopped(stop, p, kExpectedOpen);
  p = SkipSpace(p + 1);
  Node* top = holder;  // the node whose "]" ends the text
  if (std::strncmp(p, "null", 4) == 0) {
    p += 4;
  } else {
    const char* value = p;
    if (!(p = ReadValue(value, holder, scratch, &top)))
      return !scratch.outOfMemory && ValueStopped(value, true, stop);
  }
  // Invariant: `at` is the innermost open node, its value read; next comes "," and a
  // child, or "]".
  Node* at = top;
  for (;;) {
    p = SkipSpace(p);
    if (*p == ',') {
      p = SkipSpace(p + 1);
      if (*p != '[') return Stopped(stop, p, kExpectedOpen);
      const char* value = SkipSpace(p + 1);
      if (!(p = ReadValue(value, at, scratch, &at)))
        return !scratch.outOfMemory && ValueStopped(value, false, stop);
    } else if (*p == ']') {
      ++p;
      if (at == top) break;
      at = at->parent;
    } else {
      return Stopped(stop, p, kExpectedCommaOrClose);
    }
  }
  p = SkipSpace(p);
  return *p == '\0' || Stopped(stop, p, "expected the end of the text");
}

// Fills `fault` in from where reading stopped in `text`: the line and column are
// counted by reading the text up to there again.
VORNIK_COLD void Locate(const char* text, const Stop& stop, LoadFault* fault) {
  *fault = LoadFault();
  if (!stop.at) {
    fault->outOfMemory = true;
    return;
  }
  const char* lineStart = text;
  std::size_t line = 1;
  for (const char* p = text; p < stop.at; ++p)
    if (*p == '\n') {
      ++line;
      lineStart = p + 1;
    }
  fault->offset = static_cast<std::size_t>(stop.at - text);
  fault->line = line;
  fault->column = static_cast<std::size_t>(stop.at - lineStart) + 1;
  fault->what = stop.what;
}

}  // namespace

const char* Save(const Node* node) noexcept {
  Writer out(Block{saved.spare, saved.spare, saved.spare ? saved.spare + saved.spareCapacity : nullptr});
  saved.spare = nullptr;
  saved.spareCapacity = 0;
  // Invariant: every node before `at` in depth-first order is written, and `at` is
  // open: its "[" and value written, its children and "]" not yet. Below the top node
  // every node lies in an element, whose links are followed directly.
  const Node* at = node;
  bool written = Open(out, at, false);
  bool closed = false;
  while (written && !closed) {
    if (ChildElement* firstChild = at->first) {
      at = &firstChild->node;
      written = Open(out, at, true);
      continue;
    }
    // `at` has nothing left to write: close it, and each ancestor it was the last of.
    for (;;) {
      Close(out);
      if (at == node) {
        closed = true;
        break;
      }
      if (ChildElement* next = ElementOf(at)->next) {
        at = &next->node;
        written = Open(out, at, true);
        break;
      }
      at = at->parent;
    }
  }
  if (!written) {
    memory::Release(out.block.start);
    return nullptr;
  }
  Block& block = out.block;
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
  if (saved.lent && !MuchLarger(saved.lentCapacity, size)) {
    saved.spare = saved.lent;
    saved.spareCapacity = saved.lentCapacity;
  } else {
    memory::Release(saved.lent);
  }
  saved.lent = block.start;
  saved.lentCapacity = capacity;
  return saved.lent;
}

bool Load(Node* parent, const char* text, LoadFault* fault) noexcept {
  Node holder;
  Stop stop;
  Scratch scratch;
  const SlabsHeld held = SlabsHeldNow();
  const bool read = ReadAll(text, &holder, scratch, &stop);
  memory::Release(scratch.start);
  if (!read) {
    holder.ReleaseChildren();
    GiveBackSlabsTo(held);
    Locate(text, stop, fault);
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

// The blocks that hold the values' texts.
//
// A text's block is its header, one size_t, then the `capacity` bytes of the text, its
// NUL among them, then zeros to the block's end, which lies a whole number of eight-byte
// words from the header's start (a 32-bit build's block of one word has its header in
// that word). So every byte from the text to the block's end has been written, and the
// eight bytes before the end are readable as one word however short the text: a scan
// may read a text a word at a time. The text is known by the address of its bytes.
//
// A short text's block is cut from a chunk of blocks of its size, a longer one is a heap
// block of its own; the header tells which, and how large the block is. Every function
// answers null (or nothing) rather than throw.
#ifndef VORNIK_TEXTS_H
#define VORNIK_TEXTS_H

#include <cstddef>

namespace vornik {
namespace texts {

// The bytes of a text for `capacity` bytes (at least 1: its NUL), in a block laid out as
// above but for the text, which the caller writes. Null when out of memory or for a
// capacity no block can hold.
char* Make(std::size_t capacity) noexcept;

// Releases a text's block, to its chunk or to the C heap. Answers the bytes released to
// the heap (a heap block, or a chunk whose last block it was), as the heap lays them
// out: 0 when the block only went back to its chunk.
std::size_t Release(char* chars) noexcept;

// The capacity the text was made with.
std::size_t Capacity(const char* chars) noexcept;

// The end of the text's block.
const char* BlockEnd(const char* chars) noexcept;

#ifndef NDEBUG
// Debug and test builds only: chunks held now, and every chunk's count of the blocks it
// has handed out checked against its free blocks. Null when all hold; else what is broken.
std::size_t Chunks() noexcept;
const char* Check() noexcept;
// A live text's header against its block: its kind, capacity and chunk. Null when they
// agree; else what is broken.
const char* CheckText(const char* chars) noexcept;
#endif

}  // namespace texts
}  // namespace vornik

#endif

// The blocks that hold the values' texts.
//
// A text's block is its header, one size_t, then its bytes, NUL included, then zeros up
// to the end of the block's last eight-byte word; the text is known by the address of
// its bytes. A short text's block is cut from a chunk of blocks of its size, a longer
// one is a heap block of its own; the header tells which, and how large the block is.
// Every function answers null (or nothing) rather than throw.
#ifndef VORNIK_TEXTS_H
#define VORNIK_TEXTS_H

#include <cstddef>

namespace vornik {
namespace texts {

// The bytes of a text for `capacity` bytes (at least 1: its NUL), the header written and
// the block's last word zeroed; the caller writes the rest. Null when out of memory or
// for a capacity no block can hold.
char* Make(std::size_t capacity) noexcept;

// Gives a text's block back. Answers the bytes this handed back to the C heap (a heap
// block, or a chunk whose last block it was), as the heap lays them out: 0 when the
// block only went back to its chunk.
std::size_t Release(char* chars) noexcept;

// The capacity the text was made with.
std::size_t Capacity(const char* chars) noexcept;

// The end of the text's block: a whole number of eight-byte words from the header's
// start, so the eight bytes before it are readable as one word, however short the text.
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

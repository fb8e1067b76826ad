// Texts' blocks: short ones cut from chunks, one size of block a chunk, longer ones from
// the heap.
//
// A block's size is its header and capacity rounded up to a whole word (texts.h). Each
// size up to kLargestPooled bytes is a class, with chunks of its own: one heap block, a
// Chunk record and then its blocks, side by side. A chunk hands out its released blocks
// first, latest released first, then those it never handed out, in address order, so a
// tree made at once has its texts in the order it was made. A chunk exists only while
// it holds a text: the release of its last block releases the chunk to the heap at
// once, so that whatever a refused load or a released tree made goes with its texts.
//
// A block's header says where it lies. A heap block's is its capacity; a pooled block's
// has its top bit set, its capacity in its low eight bits and its distance from its
// chunk's start, in words, above them: the chunk of any text is found by arithmetic.
//
// In a build with the address sanitizer, every byte of a chunk that holds no live text
// is marked unreadable (the header of a released block, which links the chunk's free
// blocks, aside), and each block is followed by a word that is never readable: reading
// past a text's block is caught there as it is for a heap block.
#include "texts.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "memory.h"
#include "store.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORNIK_TEXTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNIK_TEXTS_ASAN 1
#endif
#endif

#ifdef VORNIK_TEXTS_ASAN
#include <sanitizer/asan_interface.h>
#define VORNIK_HIDE(at, bytes) ASAN_POISON_MEMORY_REGION((at), (bytes))
#define VORNIK_SHOW(at, bytes) ASAN_UNPOISON_MEMORY_REGION((at), (bytes))
#else
#define VORNIK_HIDE(at, bytes) ((void)(at), (void)(bytes))
#define VORNIK_SHOW(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace vornik {
namespace texts {
namespace {

using Header = std::size_t;
constexpr std::size_t kHeader = sizeof(Header);
constexpr std::size_t kWord = 8;
static_assert(kHeader <= kWord, "a header fits in a word");
static_assert(sizeof(Header) == sizeof(char*), "a released block's header holds a link");

constexpr Header kPooled = Header{1} << (8 * sizeof(Header) - 1);
constexpr unsigned kCapacityBits = 8;
constexpr Header kCapacityMask = (Header{1} << kCapacityBits) - 1;

// Blocks up to this many bytes are pooled: their capacity fits the header's low bits.
constexpr std::size_t kLargestPooled = 256;
constexpr std::size_t kClasses = kLargestPooled / kWord;
// The longest text a chunk holds, as the API document gives it for each build: checked
// by every build, the 32-bit ones among them, whose unit tests are not run.
static_assert(kLargestPooled - kHeader - 1 == (sizeof(Header) == 4 ? 251 : 247),
              "the longest text in a chunk: 251 bytes on 32-bit builds, 247 on 64-bit ones");
static_assert(kLargestPooled - kHeader <= kCapacityMask, "a pooled capacity fits its bits");

// The gap after each pooled block: a word no one may read, in a sanitised build.
#ifdef VORNIK_TEXTS_ASAN
constexpr std::size_t kGap = kWord;
#else
constexpr std::size_t kGap = 0;
#endif

// A class's first chunk is small, so that a few texts hold little; each further chunk
// the class holds doubles the size, up to kLargestChunk. The sizes are the heap blocks
// asked for, less the word the C heap keeps before each.
constexpr std::size_t kFirstChunk = 1024 - 16;
constexpr std::size_t kLargestChunk = (std::size_t{64} << 10) - 16;

// One chunk: owns its blocks, and is owned by its class while any block is handed out.
// Every block before `fresh` is live or on the `free` chain; none from `fresh` on has
// been handed out.
struct Chunk {
  Chunk* prev;    // the class's chunks with room, linked both ways; null at the ends
  Chunk* next;
  char* free;     // the latest released block, whose header links the one before; or null
  char* fresh;
  char* end;      // past the last block
  std::size_t bytes;
  std::uint32_t live;    // blocks handed out and not released
  std::uint8_t size;     // its class: the blocks' size in words, less one
  bool listed;           // in its class's list: it has room
};
constexpr std::size_t kChunkHeader = (sizeof(Chunk) + kWord - 1) & ~(kWord - 1);
static_assert(kChunkHeader + kLargestPooled + kGap <= kFirstChunk, "a first chunk holds a block");
static_assert((kLargestChunk / kWord) << kCapacityBits < kPooled, "a block's distance fits its header");

// One size of block. Owns its chunks, the full ones too, which it reaches only through
// their texts.
struct Class {
  Chunk* open = nullptr;  // the chunks with room; new blocks come from the first
  std::uint32_t chunks = 0;
};
Class classes[kClasses];

#ifndef NDEBUG
std::size_t chunksHeld = 0;
#endif

std::size_t BlockBytes(std::size_t capacity) { return (kHeader + capacity + kWord - 1) & ~(kWord - 1); }

// The bytes a heap block takes as the C heap lays it out: a word of its own before it,
// in 16-byte steps.
std::size_t HeapBytes(std::size_t bytes) { return (bytes + sizeof(void*) + 15) & ~std::size_t{15}; }

// Writes a new block's end and header as texts.h lays them out, the text aside, and
// answers the text's bytes. The last word first: in a block of one word, the header is
// part of it.
char* Lay(char* block, std::size_t bytes, Header header) {
  std::memset(block + bytes - kWord, 0, kWord);
  std::memcpy(block, &header, sizeof header);
  return block + kHeader;
}

Header HeaderOf(const char* chars) {
  Header header;
  std::memcpy(&header, chars - kHeader, sizeof header);
  return header;
}

void List(Chunk* chunk) {
  Class& owner = classes[chunk->size];
  chunk->prev = nullptr;
  chunk->next = owner.open;
  if (owner.open) owner.open->prev = chunk;
  owner.open = chunk;
  chunk->listed = true;
}

void Unlist(Chunk* chunk) {
  Class& owner = classes[chunk->size];
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    owner.open = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
  chunk->listed = false;
}

// A new chunk for blocks of `size` + 1 words, listed first in its class; null when out
// of memory.
VORNIK_COLD Chunk* NewChunk(std::size_t size) {
  Class& owner = classes[size];
  const std::size_t stride = (size + 1) * kWord + kGap;
  std::size_t bytes = owner.chunks < 6 ? kFirstChunk << owner.chunks : kLargestChunk;
  if (bytes > kLargestChunk) bytes = kLargestChunk;
  bytes = kChunkHeader + (bytes - kChunkHeader) / stride * stride;
  auto* start = static_cast<char*>(memory::Allocate(bytes));
  if (!start) return nullptr;
  auto* chunk = reinterpret_cast<Chunk*>(start);
  *chunk = Chunk{nullptr, nullptr, nullptr, start + kChunkHeader, start + bytes, bytes, 0,
                 static_cast<std::uint8_t>(size), false};
  VORNIK_HIDE(chunk->fresh, bytes - kChunkHeader);
  ++owner.chunks;
#ifndef NDEBUG
  ++chunksHeld;
#endif
  List(chunk);
  return chunk;
}

VORNIK_COLD std::size_t ReleaseChunk(Chunk* chunk) {
  if (chunk->listed) Unlist(chunk);
  --classes[chunk->size].chunks;
#ifndef NDEBUG
  --chunksHeld;
#endif
  const std::size_t bytes = chunk->bytes;
  VORNIK_SHOW(chunk, bytes);
  memory::Release(chunk);
  return HeapBytes(bytes);
}

VORNIK_COLD char* MakeOnHeap(std::size_t capacity) {
  if (capacity >= kPooled - kHeader - kWord) return nullptr;
  const std::size_t bytes = BlockBytes(capacity);
  auto* block = static_cast<char*>(memory::Allocate(bytes));
  if (!block) return nullptr;
  return Lay(block, bytes, capacity);
}

}  // namespace

char* Make(std::size_t capacity) noexcept {
  assert(capacity >= 1 && "room for the NUL at least");
  const std::size_t bytes = BlockBytes(capacity);
  if (bytes > kLargestPooled) return MakeOnHeap(capacity);
  const std::size_t size = bytes / kWord - 1;
  Chunk* chunk = classes[size].open;
  if (!chunk && !(chunk = NewChunk(size))) return nullptr;
  char* block = chunk->free;
  if (block) {
    std::memcpy(&chunk->free, block, sizeof chunk->free);
  } else {
    block = chunk->fresh;
    chunk->fresh += bytes + kGap;
  }
  VORNIK_SHOW(block, bytes);
  ++chunk->live;
  if (!chunk->free && chunk->fresh == chunk->end) Unlist(chunk);
  return Lay(block, bytes,
             kPooled | static_cast<Header>(block - reinterpret_cast<char*>(chunk)) / kWord << kCapacityBits | capacity);
}

std::size_t Release(char* chars) noexcept {
  char* const block = chars - kHeader;
  const Header header = HeaderOf(chars);
  if (!(header & kPooled)) {
    memory::Release(block);
    return HeapBytes(BlockBytes(header));
  }
  auto* chunk = reinterpret_cast<Chunk*>(block - ((header & ~kPooled) >> kCapacityBits) * kWord);
  assert(chunk->live > 0 && "a chunk holds the block released");
  if (--chunk->live == 0) return ReleaseChunk(chunk);
  std::memcpy(block, &chunk->free, sizeof chunk->free);
  chunk->free = block;
  VORNIK_HIDE(chars, (chunk->size + 1) * kWord - kHeader);
  if (!chunk->listed) List(chunk);
  return 0;
}

std::size_t Capacity(const char* chars) noexcept {
  const Header header = HeaderOf(chars);
  return header & kPooled ? header & kCapacityMask : header;
}

const char* BlockEnd(const char* chars) noexcept { return chars - kHeader + BlockBytes(Capacity(chars)); }

#ifndef NDEBUG

std::size_t Chunks() noexcept { return chunksHeld; }

// Each chunk with room: its blocks, live, free and never handed out, add up; and the
// class knows it. A full chunk is in no list and is met only through its texts.
VORNIK_CHECK const char* Check() noexcept {
  std::size_t listed = 0;
  for (std::size_t size = 0; size < kClasses; ++size) {
    std::uint32_t count = 0;
    for (const Chunk* chunk = classes[size].open; chunk; chunk = chunk->next) {
      if (++count > classes[size].chunks) return "texts: more chunks with room than the class holds";
      if (!chunk->listed || chunk->size != size) return "texts: a chunk listed in another class";
      if (chunk->live == 0) return "texts: an empty chunk kept";
      if (!chunk->free && chunk->fresh == chunk->end) return "texts: a full chunk listed as having room";
      const std::size_t stride = (size + 1) * kWord + kGap;
      const char* blocks = reinterpret_cast<const char*>(chunk) + kChunkHeader;
      const std::size_t handedOut = static_cast<std::size_t>(chunk->fresh - blocks) / stride;
      std::size_t released = 0;
      for (const char* block = chunk->free; block;) {
        if (block < blocks || block >= chunk->fresh || static_cast<std::size_t>(block - blocks) % stride != 0)
          return "texts: a free block outside its chunk's blocks";
        if (++released > handedOut) return "texts: a chain of free blocks that loops";
        const char* const at = block;
        std::memcpy(&block, at, sizeof(const char*));
      }
      if (released + chunk->live != handedOut)
        return "texts: a chunk's live and free blocks do not add up";
    }
    listed += count;
  }
  if (listed > chunksHeld) return "texts: more chunks listed than held";
  return nullptr;
}

// The header of a live text against its block: a heap block's capacity is one no chunk
// holds, so 0 is no heap header; a pooled one names a chunk of its class (whose record
// is read: the distance is first checked to lie within a chunk's reach) that has handed
// out the block, with blocks where this one lies, and a capacity its block fits.
VORNIK_CHECK const char* CheckText(const char* chars) noexcept {
  const Header header = HeaderOf(chars);
  if (header == 0) return "texts: a text whose header is 0";
  if (!(header & kPooled))
    return BlockBytes(header) > kLargestPooled ? nullptr : "texts: a heap text's capacity is one a chunk holds";
  const std::size_t capacity = header & kCapacityMask;
  if (capacity == 0 || BlockBytes(capacity) > kLargestPooled) return "texts: a pooled text's capacity fits no class";
  const std::size_t distance = ((header & ~kPooled) >> kCapacityBits) * kWord;
  if (distance < kChunkHeader || distance > kLargestChunk - kWord) return "texts: a pooled text's chunk out of reach";
  const char* const block = chars - kHeader;
  const auto* chunk = reinterpret_cast<const Chunk*>(block - distance);
  const std::size_t stride = (chunk->size + std::size_t{1}) * kWord + kGap;
  if (chunk->size != BlockBytes(capacity) / kWord - 1) return "texts: a pooled text in a chunk of another class";
  if (chunk->end != reinterpret_cast<const char*>(chunk) + chunk->bytes || chunk->bytes > kLargestChunk ||
      block >= chunk->fresh || (distance - kChunkHeader) % stride != 0)
    return "texts: a pooled text where its chunk has handed out no block";
  if (chunk->live == 0) return "texts: a pooled text in a chunk that counts none live";
  return nullptr;
}

#endif

}  // namespace texts
}  // namespace vornik

#undef VORNIK_HIDE
#undef VORNIK_SHOW
#undef VORNIK_TEXTS_ASAN

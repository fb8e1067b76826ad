// The slots' own records, shared by the slab allocator (slots.cpp), the check of names
// (slot_names.cpp) and the checker (slots_check.cpp); nothing else includes it.
//
// A slab is memory::kSlabBytes long and aligned to its size, so the slab of an element
// is found by masking its address. It starts with a header, then the slots, each
// sizeof(ChildElement) bytes, from kFirstSlot. The table finds a slab by its number.
//
// A slot's tag holds the name it answers to (on a 32-bit build, all but the slab's
// number): a live slot's tag is its element's name, a free slot's is the name of the
// next element it will hold plus ChildElement::kFreeSlot, which no name's bits have.
#ifndef VORNIK_STORE_SLAB_POOL_H
#define VORNIK_STORE_SLAB_POOL_H

#include <cstdint>

#include "memory.h"
#include "names.h"
#include "store.h"

namespace vornik {
namespace slots {

inline constexpr std::uintptr_t kSlabBytes = memory::kSlabBytes;
inline constexpr std::uintptr_t kSlotBytes = sizeof(ChildElement);
// The slots start on a cache line of their own, after the header.
inline constexpr std::uintptr_t kFirstSlot = 64;
inline constexpr std::uintptr_t kSlotsPerSlab = (kSlabBytes - kFirstSlot) / kSlotBytes;
// The last place is never handed out: it is the root's (names::kRootName).
static_assert(kSlotsPerSlab <= names::kPlaceMask, "a slot's place fits its bits in a name, the last one aside");
static_assert((kSlabBytes & (kSlabBytes - 1)) == 0, "slabs are found by masking");

using Tag = ChildElement::Tag;
// The bits of a name a tag holds: all of it on a 64-bit build, all but the slab's number
// on a 32-bit one.
inline constexpr Tag kTagName = ChildElement::kFreeSlot - 1;
static_assert(sizeof(Tag) == 8 ? ChildElement::kFreeSlot >= names::kFirstName << 1
                               : ChildElement::kTagNameBits == names::kSlabShift,
              "a tag holds the name's bits below the free mark, the slab's number aside on a 32-bit build");

// The head of a slab, which owns its slots and goes back to the system once none is
// live, by the give-back rule (slots.h).
struct SlabHeader {
  std::uint32_t number;     // its place in the table
  std::uint32_t handedOut;  // slots handed out, from the first
  std::uint32_t live;       // of those, the live ones
  // While the slab's releases are packed (every slot released so far was released
  // once, in the order of the slots and each straight after the one before it in the
  // queue, and none was handed out again): 1 + how many were; else 0. A slab emptied
  // that way lies in the queue as one stretch, its slots in order, each used once, and
  // goes back without a look at each slot (GiveBack).
  std::uint32_t packedReleases;
};
static_assert(kSlotsPerSlab > 0 && kFirstSlot >= sizeof(SlabHeader), "slots fit after the header");

// What a number keeps beside its slab's base, the slab's life over: owns nothing.
struct NumberState {
  std::uint32_t floor;     // added to the first generation of each slot; at most 2^16 - 1
  std::uint32_t nextFree;  // a number given back: 1 + the one given back before it; 0: none
};

// What the element last given a name is before any is: an element of no slab, free,
// which no name finds live.
extern ChildElement noneNamed;

// The allocator: owns the slab table (bases and number states, one block) and through it
// every slab held; the release queue and the memos only point into those slabs.
struct Pool {
  std::uintptr_t* slabs = nullptr;    // slab bases by number; `gone` for a slab given back
  NumberState* numbers = nullptr;     // by number, in the same block as `slabs`
  std::uint32_t count = 0;            // numbers used
  std::uint32_t capacity = 0;         // room in `slabs` and `numbers`
  std::uint32_t freeNumbers = 0;      // 1 + the number given back last; 0: none
  std::uint32_t held = 0;             // slabs with memory
  std::uint32_t empty = 0;            // of those, slabs with no live slot
  SlabHeader* current = nullptr;      // the slab slots are handed out from; null: none

  // The two memos, both forgotten whenever a number's slab changes (ForgetMemos), so
  // that what they point at lies in a slab still held.
  //
  // The slab a name was last found in, remembered only once the name's slab number
  // passed the check against the table: the next name is often in the same slab, and
  // its base is then known without a load that waits on the name. Until then
  // names::kNoSlab, with base 0. The slab remembered before it is kept too, as
  // `otherNumber` and `otherBase`: a host that goes back and forth between a node and
  // its children, which lie in another slab, then finds both without the table.
  std::uint64_t lastNumber = names::kNoSlab;
  std::uintptr_t lastBase = 0;
  std::uint64_t otherNumber = names::kNoSlab;
  std::uintptr_t otherBase = 0;
  // The name last given out (GiveName), doubled, and its element: a host most often
  // hands back the handle it was just given, and its element is then known with no
  // arithmetic on the name, before the name's bits are at hand. Until then an odd
  // number, which no name doubled is, and `noneNamed`; the element's tag is checked as
  // on every other path.
  names::DoubledName givenName = names::DoubledName{1};
  ChildElement* given = &noneNamed;

  ChildElement* head = nullptr;  // release queue, oldest first
  ChildElement* tail = nullptr;
  std::uint32_t made = 0;  // elements made, wrapping; stamps free slots
  std::uint32_t seed = 0;  // drawn when the first slab of a load is made
};

extern Pool pool;

// The header every number whose slab went back finds: no slot handed out, so every name
// in it is refused by the place check.
extern const SlabHeader gone;
inline std::uintptr_t GoneBase() { return reinterpret_cast<std::uintptr_t>(&gone); }

inline SlabHeader* HeaderOf(std::uintptr_t base) { return reinterpret_cast<SlabHeader*>(base); }
inline SlabHeader* SlabOf(const ChildElement* element) {
  return HeaderOf(reinterpret_cast<std::uintptr_t>(element) & ~(kSlabBytes - 1));
}
inline ChildElement* SlotAt(std::uintptr_t base, std::uintptr_t slot) {
  return reinterpret_cast<ChildElement*>(base + kFirstSlot + slot * kSlotBytes);
}

// A 32-bit finaliser (MurmurHash3's): every input bit reaches every output bit.
inline std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

// The generation a slot of a number has when first handed out: mixed from the number,
// the place and the load's seed, so that a name kept across loads, or computed from a
// live one, names a live node only by chance; plus the number's floor.
inline std::uint16_t FirstGeneration(std::uint32_t number, std::uint32_t place) {
  return static_cast<std::uint16_t>(Mix(pool.seed ^ (number * 0x9E3779B9u) ^ (place * 0x61C88647u)) +
                                    pool.numbers[number].floor);
}

// The name whose bits a tag holds, for the slot `element`.
inline std::uint64_t NameWithBits(const ChildElement* element, Tag bits) {
  if (sizeof(Tag) == 8) return bits;
  return names::Pack({SlabOf(element)->number, 0, 0}) | bits;
}

// Forgets both memos (Pool says when).
inline void ForgetMemos() {
  pool.lastNumber = pool.otherNumber = names::kNoSlab;
  pool.lastBase = pool.otherBase = 0;
  pool.givenName = names::DoubledName{1};
  pool.given = &noneNamed;
}

}  // namespace slots
}  // namespace vornik

#endif

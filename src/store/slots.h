// Element slots: every ChildElement lives in a slot of a slab the store owns, and is
// named by its slot and the slot's generation, so that a name can be checked for a live
// node without reading memory outside the slabs, long after its node was released.
// The names themselves are the store's NameOf and LiveNodeNamed (store.h), which are
// defined with the slots (slots.cpp).
#ifndef VORNIK_SLOTS_H
#define VORNIK_SLOTS_H

#include <cstddef>
#include <cstdint>

#include "memory.h"
#include "store.h"

namespace vornik {
namespace slots {

// A slot is released to the end of a queue and handed out again only once this many
// elements have been made since its release; only when no memory for a new slab can be
// had is the slot released longest ago handed out sooner.
inline constexpr std::uint32_t kHoldBack = 1024;

// A name is 2^51 + (slab number, the slot's place in its slab, its slot's generation),
// packed from the high bits down into the 51 bits below 2^51; the generation takes the
// low kGenerationBits and the place the kSlotBits above them. Every name lies in
// [2^51, 2^52).
inline constexpr unsigned kGenerationBits = 16;
inline constexpr unsigned kSlotBits = memory::kSlabBytes == (std::size_t{1} << 20) ? 15 : 11;
inline constexpr unsigned kNameBits = 51;

// A fresh live element with an empty node (kind None, no links); null when out of memory.
ChildElement* Make() noexcept;
// Frees a live, unlinked element whose node has no children, no value and no cursor.
// Its slot's generation moves on, so the element's name names nothing from now on,
// until the slot has been handed out 2^kGenerationBits more times.
void Release(ChildElement* element) noexcept;

// The slabs held now (each memory::kSlabBytes, empty ones included), the numbers in use
// and the table's room.
SlabsMark Mark() noexcept;
// Gives empty slabs back to the system once more than 16 MiB of them are held, until at
// most 1 MiB of them is left (the current slab's, if empty, counted): called when a call
// that released nodes ends. True when slabs went back.
bool GiveBackEmpty() noexcept;
// Gives back empty slabs, the current one included, until at most `mark.held` are held
// or none is empty; then forgets the numbers past `mark.numbers` whose slabs went, and
// brings the table back to `mark.capacity`. Only after a refused load or copy, whose
// nodes were all released and none of whose names ever left the library: the numbers it
// made need no floor.
void GiveBackDownTo(const SlabsMark& mark) noexcept;

// Releases the text of every live slot and every slab: the slots are then as at load,
// and the generations of the next load start elsewhere. Part of the store's teardown.
void ReleaseSlabs() noexcept;

#ifndef NDEBUG
// Every slot handed out so far, live or free, in slab order: the first for null, then
// the one after `slot`; null after the last.
ChildElement* NextHandedOut(const ChildElement* slot) noexcept;
// Checks the slab table, the lookup of names against every slot handed out and a few
// forged ones, every slot's state and free shape, and the release queue's membership,
// order and stamps. Null when all hold; else what is broken.
const char* CheckSlots() noexcept;
#endif

}  // namespace slots
}  // namespace vornik

#endif

// Element slots: every ChildElement lives in a slot of a slab the store owns, and is
// named by its slab, its slot's place and the slot's generation (names.h), so that a
// name can be checked for a live node without reading memory outside the slabs, long
// after its node was released. The store's NameOf, GiveName and LiveNodeNamed
// (store.h) are defined with the slots (slot_names.cpp).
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

// The give-back rule. A slab none of whose slots is live is held for reuse; once more
// than kGiveBackPast slabs (16 MiB) are empty, every empty slab but the current one goes
// back to the system until kKeptEmpty are left: with the current one, were it empty,
// no more than 1 MiB.
inline constexpr std::uint32_t kGiveBackPast =
    static_cast<std::uint32_t>((std::size_t{16} << 20) / memory::kSlabBytes);
inline constexpr std::uint32_t kKeptEmpty =
    static_cast<std::uint32_t>((std::size_t{1} << 20) / memory::kSlabBytes - 1);

// A fresh live element with an empty node (kind None, no links); null when out of memory.
ChildElement* Make() noexcept;
// Frees a live, unlinked element whose node has no children, no value and no cursor.
// Its slot's generation moves on, so the element's name names nothing from now on,
// until the slot has been handed out 2^names::kGenerationBits more times.
void Release(ChildElement* element) noexcept;

// The slabs held now (each memory::kSlabBytes, empty ones included), the numbers in use
// and the table's room.
SlabsHeld HeldNow() noexcept;
// Applies the give-back rule: called when a call that released nodes ends. True when
// slabs went back.
bool GiveBackEmpty() noexcept;
// Gives back empty slabs, the current one included, until at most `before.held` are
// held or none is empty; then forgets the numbers past `before.numbers` whose slabs
// went, and brings the table back to `before.capacity`. Only after a refused load or
// copy, whose nodes were all released and none of whose names ever left the library:
// the numbers it made need no floor.
void GiveBackDownTo(const SlabsHeld& before) noexcept;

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

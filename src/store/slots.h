// Element slots: every ChildElement lives in a slot of a slab the store owns, and is
// named by its slot and the slot's generation, so that a name can be checked for a live
// node without reading memory outside the slabs, long after its node was released.
#ifndef VORNIK_SLOTS_H
#define VORNIK_SLOTS_H

#include <cstdint>

#include "store.h"

namespace vornik {
namespace slots {

// A slot is released to the end of a queue and handed out again only once this many
// elements have been made since its release; only when no memory for a new slab can be
// had is the slot released longest ago handed out sooner.
inline constexpr std::uint32_t kHoldBack = 1024;

// A name is (slab number + 1, the element's offset in its slab, its slot's generation),
// packed from the high bits down; the generation takes the low kGenerationBits. Every
// name is below 2^53 and none is 0.
inline constexpr unsigned kGenerationBits = 16;

// A fresh unlinked element with an empty node (value None); null when out of memory.
ChildElement* Make() noexcept;
// Gives back an unlinked element whose node has no children and whose value is None.
// Its slot's generation moves on, so the element's name names nothing from now on,
// until the slot has been handed out 2^kGenerationBits more times.
void Release(ChildElement* element) noexcept;

// The name of a live element: the same for its whole life, moves included.
std::uint64_t NameOf(const ChildElement* element) noexcept;
// The live element `name` names, or null: for a name never handed out, a released
// element's name, or any other number. Reads only memory the store owns.
ChildElement* LiveNamed(std::uint64_t name) noexcept;

// Releases every text held in a slot and every slab: the store is then as at load, and
// the generations of the next load start elsewhere.
void ReleaseAll() noexcept;

}  // namespace slots
}  // namespace vornik

#endif

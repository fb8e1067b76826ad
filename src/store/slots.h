// Element slots: every ChildElement lives in a slot of a slab the store owns, so that
// any address can be checked for a live node without reading memory outside the slabs.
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

// A fresh unlinked element with an empty node (value None); null when out of memory.
ChildElement* Make() noexcept;
// Gives back an unlinked element whose node has no children and whose value is None.
void Release(ChildElement* element) noexcept;
// The element in the slot at `address` if a live one is there, else null.
ChildElement* LiveAt(std::uintptr_t address) noexcept;
// Releases every text held in a slot and every slab: the store is then as at load.
void ReleaseAll() noexcept;

}  // namespace slots
}  // namespace vornik

#endif

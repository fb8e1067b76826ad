// The check of a name for a live node, and the names the store gives out.
//
// A name (names.h) is checked in this order: the slab number against the table (before
// anything else is read, the two slabs last found remembered included), then the place
// against the slots handed out, then the slot's tag against the whole name, once. The
// name last given out is remembered with its element, and an argument that is most
// often that node's handle skips straight to the tag. Its element's address comes from
// the name's bits and the slab's base: no division.
#include <cstdint>

#include "../common/hints.h"
#include "names.h"
#include "slab_pool.h"
#include "store.h"

namespace vornik {

std::uint64_t NameOf(const Node* node) noexcept {
  const ChildElement* element = ElementOf(node);
  return slots::NameWithBits(element, element->tag & ~ChildElement::kStartsRunBit);
}

names::DoubledName GiveName(const Node* node) noexcept {
  // A 64-bit tag is the whole name with the bit of a run's first element on top, which the doubling
  // shifts out.
  const names::DoubledName twice = sizeof(ChildElement::Tag) == 8
                                       ? names::DoubledName{std::uint64_t{ElementOf(node)->tag} << 1}
                                       : names::Doubled(NameOf(node));
  slots::pool.givenName = twice;
  slots::pool.given = const_cast<ChildElement*>(ElementOf(node));
  return twice;
}

namespace slots {
namespace {

// The live node whose doubled name is `twice`, or null; with `handedBack`, the name
// last given out is tried first, and its element is then known with no arithmetic on
// the name, before the name's bits are at hand (a memo, so in a slab still held).
template <bool handedBack>
Node* LiveNodeOfDoubled(names::DoubledName twice) {
  ChildElement* element = pool.given;
  if (!handedBack || twice != pool.givenName) {
    // The slab number is checked against the table before anything else is read (the
    // slab remembered passed that check): twice a name below 2^51 wraps to a number
    // past every slab, and twice one of 2^52 or more, or any number of 2^53 or more,
    // lies past them too. Once it passes, every bit of `twice` from the slab number's
    // up is that of twice a name in this slab. A slab given back is `gone`, which
    // handed out no slot.
    const std::uint64_t number = names::SlabOf(twice);
    std::uintptr_t base = pool.lastBase;
    if (VORNIK_RARELY(number != pool.lastNumber)) {
      if (number == pool.otherNumber) {
        base = pool.otherBase;
      } else {
        if (number >= pool.count) return nullptr;
        pool.otherNumber = pool.lastNumber;
        pool.otherBase = pool.lastBase;
        pool.lastNumber = number;
        base = pool.lastBase = pool.slabs[static_cast<std::uintptr_t>(number)];
      }
    }
    const std::uint32_t place = names::PlaceOf(twice);
    if (place >= HeaderOf(base)->handedOut) return nullptr;
    element = SlotAt(base, place);
  }
  // One compare checks the generation, that the slot is live and that `twice` is even:
  // the tag doubled is twice its name, its last bit clear, the bit of a run's first element shifted
  // out and a free slot's mark still above every name's bits. A 64-bit tag holds the
  // whole name; a 32-bit one the bits below the slab number's, which the number (or
  // the name last given out, whole) already checked.
  constexpr std::uint64_t kCompared = sizeof(Tag) == 8 ? ~std::uint64_t{0} : std::uint64_t{kTagName} << 1 | 1;
  if (static_cast<Tag>(element->tag << 1) != static_cast<Tag>(static_cast<std::uint64_t>(twice) & kCompared))
    return nullptr;
  return &element->node;
}

}  // namespace
}  // namespace slots

Node* LiveNodeNamed(std::uint64_t name) noexcept {
  // Doubled, a name of 2^63 or more would wrap onto a smaller one.
  return name >> 63 ? nullptr : LiveNodeNamed(names::Doubled(name));
}

Node* LiveNodeNamed(names::DoubledName twice) noexcept { return slots::LiveNodeOfDoubled<false>(twice); }

Node* LiveNodeHandedBack(names::DoubledName twice) noexcept { return slots::LiveNodeOfDoubled<true>(twice); }

}  // namespace vornik

// The slots' checker, for debug and test builds: every record of slab_pool.h against
// every other, and the check of names against every slot handed out and a few forged
// names.
#ifndef NDEBUG
#include <cstdint>
#include <utility>

#include "../common/hints.h"
#include "names.h"
#include "slab_pool.h"
#include "slots.h"

namespace vornik {
namespace slots {

// Slabs are aligned to their size, so masking the slot's address gives the slab's base, and its
// header gives the number to go on from. The slot must therefore lie in a slab still held, and one
// released in the middle of a walk can still be passed in.
VORNIK_CHECK ChildElement* NextHandedOut(const ChildElement* slot) noexcept {
  std::uint32_t number = 0;
  std::uintptr_t index = 0;
  if (slot) {
    const auto address = reinterpret_cast<std::uintptr_t>(slot);
    const std::uintptr_t base = address & ~(kSlabBytes - 1);
    number = HeaderOf(base)->number;
    // Slot 0 starts kFirstSlot bytes into the slab, so the quotient is this slot's place and the 1
    // added moves past it: from place 4 the walk goes on at 5.
    index = (address - base - kFirstSlot) / kSlotBytes + 1;
  }
  // The place goes back to 0 with each new number. A number whose slab went back leads to `gone`,
  // whose handedOut is 0, so it is skipped without a test of its own.
  for (; number < pool.count; ++number, index = 0)
    if (index < HeaderOf(pool.slabs[number])->handedOut) return SlotAt(pool.slabs[number], index);
  return nullptr;
}

// Stops at the first broken rule. The remembered slabs are checked before any lookup by name,
// because LiveNodeNamed itself rewrites them.
VORNIK_CHECK const char* CheckSlots() noexcept {
  if (pool.count > pool.capacity || (pool.count && !pool.slabs))
    return "slots: a table smaller than its slabs";
  if (pool.count == 0 && (pool.current || pool.head || pool.tail)) return "slots: slots without a slab";
  for (const auto& [number, base] : {std::pair{pool.lastNumber, pool.lastBase},
                                     std::pair{pool.otherNumber, pool.otherBase}}) {
    // A number whose slab went back may be remembered too, as long as the base beside it is the
    // one the table now holds for it.
    const bool remembered = number != names::kNoSlab;
    if (remembered ? number >= pool.count || pool.slabs[number] != base : base != 0)
      return "slots: the slab remembered is not the table's";
  }
  if (pool.lastNumber == pool.otherNumber && pool.lastNumber != names::kNoSlab)
    return "slots: one slab remembered twice";
  // The element of the name last handed out: none, or a slot of a slab held.
  if (pool.given == &noneNamed) {
    // Doubled names are even, so the odd value 1 equals none of them.
    if (pool.givenName != names::DoubledName{1}) return "slots: a name handed out remembered with no element";
  } else {
    // The base is looked for in the table and its header is not read, since a stale pointer could
    // lead into memory already given back.
    const auto base = reinterpret_cast<std::uintptr_t>(pool.given) & ~(kSlabBytes - 1);
    bool held = false;
    for (std::uint32_t number = 0; number < pool.count && !held; ++number) held = pool.slabs[number] == base;
    if (!held) return "slots: the element of the name last handed out lies in no slab held";
  }
  // The numbers given back, chained: each has no slab and a floor below 2^16.
  std::uint32_t chainedNumbers = 0;
  for (std::uint32_t number = pool.freeNumbers; number; number = pool.numbers[number - 1].nextFree) {
    // Links hold the number plus 1, so that 0 can end the chain: link 3 stands for number 2. The
    // range is tested before the link is used as an index, and the count ends a chain that loops.
    if (number > pool.count || ++chainedNumbers > pool.count) return "slots: a broken chain of numbers given back";
    if (pool.slabs[number - 1] != GoneBase()) return "slots: a number given back with a slab";
    if (pool.numbers[number - 1].floor > names::kGenerationMask) return "slots: a number past its generations given back";
  }
  std::uint64_t free = 0;
  std::uint32_t held = 0, empty = 0, goneNumbers = 0;
  bool currentHeld = false;
  for (std::uint32_t number = 0; number < pool.count; ++number) {
    const std::uintptr_t base = pool.slabs[number];
    if (base == GoneBase()) {
      ++goneNumbers;
      continue;
    }
    const SlabHeader* header = HeaderOf(base);
    ++held;
    if (base % kSlabBytes != 0) return "slots: a slab off its alignment";
    if (header->number != number) return "slots: a slab's header names another place in the table";
    if (pool.numbers[number].floor > names::kGenerationMask) return "slots: a slab past its number's generations";
    if (header->handedOut > kSlotsPerSlab) return "slots: a slab handed out more slots than it has";
    if (header == pool.current) currentHeld = true;
    // Make asks for a new slab only when the current one is full or there is none, so every slab
    // left behind has handed out all its slots.
    if (header != pool.current && header->handedOut != kSlotsPerSlab)
      return "slots: a slab other than the current with slots never handed out";
    std::uint32_t live = 0;
    for (std::uintptr_t index = 0; index < header->handedOut; ++index) {
      ChildElement* slot = SlotAt(base, index);
      if (!slot->Live() && slot->StartsRun()) return "positions: a free slot marked as a run's first";
      // What remains after the run bit and the name's bits are masked off must be nothing, or
      // exactly the free mark.
      const Tag flags = slot->tag & ~ChildElement::kStartsRunBit & ~kTagName;
      if (flags != (slot->Live() ? 0 : ChildElement::kFreeSlot))
        return "slots: a slot handed out whose tag is neither live nor free";
      const std::uint64_t name = NameWithBits(slot, slot->tag & kTagName);
      // A name has its top bit at kNameBits, so the shift must leave exactly 1: 0 means the name
      // is too small, 2 or more too large.
      if (name >> names::kNameBits != 1) return "slots: a name out of range";
      const names::NameParts parts = names::Unpack(name);
      if (parts.slab != number || parts.place != index)
        return "slots: a name that is not its slot's";
      // The lowest bit belongs to the generation, so 6 becomes 7 while slab and place stay right.
      // The lookup thus gets as far as the tag, which alone has to refuse it.
      if (LiveNodeNamed(name ^ 1)) return "slots: a name with another generation found a node";
      if (slot->Live()) {
        ++live;
        if (NameOf(&slot->node) != name || LiveNodeNamed(name) != &slot->node)
          return "slots: a live slot not found by its name";
      } else {
        ++free;
        const Node& node = slot->node;
        // Release has already moved the generation on, so this is the name the slot will carry
        // when it is next handed out.
        if (LiveNodeNamed(name)) return "slots: a free slot found by its name";
        const bool cursor = (node.cursor[0] | node.cursor[1] | node.cursor[2]) != 0;
        if (node.parent || node.first || node.count || node.kind != ValueKind::None || cursor)
          return "slots: a free slot that is not empty";
      }
    }
    if (live != header->live) return "slots: a slab's count of live slots is wrong";
    // A slab in order: its slots released so far are free, each released once and
    // straight after the one before.
    if (header->packedReleases > header->handedOut + 1) return "slots: a slab in order past its slots handed out";
    // packedReleases is one more than the slots released in order, and 0 once the order is broken:
    // 3 checks slots 0 and 1, while 0 and 1 check none. Slot 0's back link is left out, as another
    // slab's slot may precede it in the queue.
    for (std::uint32_t index = 0; index + 1 < header->packedReleases; ++index) {
      const ChildElement* slot = SlotAt(base, index);
      if (slot->Live() || (index > 0 && slot->prev != SlotAt(base, index - 1)))
        return "slots: a slab in order whose released slots are not one stretch of the queue";
      // The 16-bit cast keeps the difference right when the generation wraps: a first generation
      // of 65535 and a present one of 0 give 1.
      if (static_cast<std::uint16_t>(((slot->tag - ChildElement::kFreeSlot) & names::kGenerationMask) -
                                     FirstGeneration(number, index)) != 1)
        return "slots: a slab in order with a slot released more than once";
    }
    if (live == 0) ++empty;
  }
  if (pool.current && !currentHeld) return "slots: the current slab is not in the table";
  if (held != pool.held || empty != pool.empty) return "slots: the counts of slabs held or empty are wrong";
  // Fewer is fine, because a number whose floor passed the limit is gone without being chained.
  if (chainedNumbers > goneNumbers) return "slots: a number in the chain twice";
  // The queue holds every free slot once, oldest release first: its stamps, counted
  // back from the elements made since, never grow along it.
  std::uint64_t queued = 0;
  std::uint32_t age = ~std::uint32_t{0};
  const ChildElement* last = nullptr;
  for (const ChildElement* slot = pool.head; slot; last = slot, slot = slot->nextReleased) {
    // Counting before the slot is looked at also ends the walk if the links form a loop.
    if (++queued > free) return "slots: the release queue holds more than the free slots";
    if (slot->Live()) return "slots: a live slot in the release queue";
    if (slot->prev != last) return "slots: the release queue's back links disagree";
    // Unsigned subtraction survives a wrap of the counter: made at 5 and a stamp of 4294967290
    // give 11. Equal ages are allowed, since several slots can be released with no element made in
    // between.
    const std::uint32_t since = pool.made - slot->node.payload.releasedAt;
    if (since > age) return "slots: the release queue out of order";
    age = since;
  }
  if (queued != free) return "slots: a free slot missing from the release queue";
  if (pool.tail != last) return "slots: the release queue's tail is not its last slot";
  // Numbers no slab has: below 2^51, past the last slab, from 2^52 on; each with the
  // places of the first slot and of one past the slots a slab holds.
  const std::uint64_t slabFields[] = {0, names::kSlabLimit + pool.count, 2 * names::kSlabLimit - 1, 2 * names::kSlabLimit,
                                      3 * names::kSlabLimit};
  const std::uint64_t places[] = {0, kSlotsPerSlab, names::kPlaceMask};
  const std::uint64_t generations[] = {0, 1, names::kGenerationMask};
  // With 3 slabs in the table, the second field stands for number 3, the first one the table
  // refuses.
  for (std::uint64_t field : slabFields)
    for (std::uint64_t place : places)
      for (std::uint64_t generation : generations)
        if (LiveNodeNamed(field << names::kSlabShift | place << names::kGenerationBits | generation))
          return "slots: a name beyond the slabs found a node";
  // And numbers whose slab went back.
  for (std::uint32_t number = 0; number < pool.count; ++number)
    if (pool.slabs[number] == GoneBase())
      for (std::uint64_t place : places)
        for (std::uint64_t generation : generations)
          if (LiveNodeNamed(names::Pack({number, place, generation})))
            return "slots: a name in a slab given back found a node";
  return nullptr;
}

}  // namespace slots
}  // namespace vornik

#endif

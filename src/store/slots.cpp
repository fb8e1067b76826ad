// The slab allocator behind every element: slabs and their table, the floors of the
// numbers' generations, and the release queue. The layout of a slab and its slots is
// slab_pool.h's; the names are packed by names.h and checked in slot_names.cpp.
//
// Slots are handed out in order from the current slab; every slot of every other slab
// has been handed out at least once. A slab whose slots are all free goes back to the
// system by the give-back rule (slots.h); a refused load or copy gives back every slab it
// made (GiveBackDownTo).
//
// Number floors. What a number's generations need outlives its slab: the table keeps,
// for each number, a floor added to the first generation of each of its slots, and a
// slab given back raises its number's floor past every generation its slots had, so a
// name from before names nothing when the number is made again. A number whose floor
// would pass 2^16 is never made again. The numbers given back are chained through the
// table, and a new slab takes the last one given back before a number never used. A
// number whose slab went back finds `gone`, which handed out no slot.
//
// The release queue. Each slot handed out is live or free, as its tag says. A live slot
// holds an element whose node is in the tree or being built. A free slot holds no node:
// its node's fields are empty (no parent, no children, no cursor, kind None), its
// `nextReleased` and `prev` link the release queue both ways, and its payload's
// `releasedAt` holds the number of elements made before its release. The queue is in
// release order, so its head is always the slot released longest ago; a slab going back
// takes its slots out, as one stretch when its releases were packed
// (SlabHeader::packedReleases). Each slab counts its live slots, and the pool the slabs
// with none. The generation moves on by one at each release, so the name of a released
// element names nothing until its slot has been handed out 2^16 more times.
//
// Table room for a new slab is reserved before the slab is made, so running out of
// memory at any step leaves every structure as it was.
#include "slots.h"

#include <cassert>
#include <cstring>
#include <new>

#include "memory.h"
#include "names.h"
#include "slab_pool.h"

namespace vornik {
namespace slots {

ChildElement noneNamed = [] {
  ChildElement none;
  none.tag = ChildElement::kFreeSlot;
  return none;
}();

Pool pool;
const SlabHeader gone = {~std::uint32_t{0}, 0, 0, 0};

namespace {

std::uint32_t loads = 0;  // loads seen by this process image, for the seed

// ---- The slab table ----

// Makes room in the table for one more slab; false, nothing changed, when out of memory.
VORNIK_COLD bool ReserveTableRoom() noexcept {
  if (pool.count < pool.capacity) return true;
  if (pool.count >= names::kSlabLimit) return false;
  const std::uint32_t capacity = pool.capacity ? 2 * pool.capacity : 16;
  static_assert(alignof(NumberState) <= alignof(std::uintptr_t), "the numbers' states follow the bases");
  auto* grown = static_cast<std::uintptr_t*>(
      memory::Allocate(capacity * (sizeof(std::uintptr_t) + sizeof(NumberState))));
  if (!grown) return false;
  auto* numbers = reinterpret_cast<NumberState*>(grown + capacity);
  if (pool.count) {
    std::memcpy(grown, pool.slabs, pool.count * sizeof(std::uintptr_t));
    std::memcpy(numbers, pool.numbers, pool.count * sizeof(NumberState));
  }
  memory::Release(pool.slabs);
  pool.slabs = grown;
  pool.numbers = numbers;
  pool.capacity = capacity;
  return true;
}

// Makes a new current slab, under the number given back last or else a new one; false,
// nothing changed, when out of memory.
VORNIK_COLD bool AddSlab() noexcept {
  if (!pool.freeNumbers && !ReserveTableRoom()) return false;
  void* slab = memory::AllocateSlab();
  if (!slab) return false;
  const auto base = reinterpret_cast<std::uintptr_t>(slab);
  assert(base % kSlabBytes == 0 && "slabs are aligned to their size");
  std::uint32_t number;
  if (pool.freeNumbers) {
    number = pool.freeNumbers - 1;
    pool.freeNumbers = pool.numbers[number].nextFree;
    pool.numbers[number].nextFree = 0;
    ForgetMemos();
  } else {
    if (pool.count == 0) pool.seed = Mix(static_cast<std::uint32_t>(memory::Entropy()) ^ Mix(++loads));
    number = pool.count++;
    pool.numbers[number] = NumberState{0, 0};
  }
  *HeaderOf(base) = SlabHeader{number, 0, 0, 1};
  pool.slabs[number] = base;
  pool.current = HeaderOf(base);
  ++pool.held;
  ++pool.empty;
  return true;
}

// ---- The release queue ----

// Takes the stretch of the release queue from `first` to `last` out of it; the links
// of its own slots stay as they were.
void CutFromQueue(ChildElement* first, ChildElement* last) {
  ChildElement* before = first->prev;
  ChildElement* after = last->nextReleased;
  if (before)
    before->nextReleased = after;
  else
    pool.head = after;
  if (after)
    after->prev = before;
  else
    pool.tail = before;
}

// Takes a free slot out of the release queue.
void Dequeue(ChildElement* slot) {
  CutFromQueue(slot, slot);
  slot->prev = slot->nextReleased = nullptr;
}

// ---- Giving slabs back, and the number floors ----

// Gives an empty slab back to the system: its slots leave the release queue, and its
// number's floor rises past every generation they had, so that no name from before
// names a slot when the number is made again.
VORNIK_COLD void GiveBack(std::uint32_t number) {
  const std::uintptr_t base = pool.slabs[number];
  SlabHeader* header = HeaderOf(base);
  assert(header->live == 0 && "only an empty slab goes back");
  std::uint32_t mostUses = 0;
  if (header->handedOut == 0) {
    // Nothing to take out, and no generation used.
  } else if (header->packedReleases == header->handedOut + 1) {
    // Its slots lie in the queue as one stretch, in order, each released once: the
    // stretch is cut out at its ends.
    CutFromQueue(SlotAt(base, 0), SlotAt(base, header->handedOut - 1));
    mostUses = 1;
  } else {
    for (std::uint32_t index = 0; index < header->handedOut; ++index) {
      ChildElement* slot = SlotAt(base, index);
      assert(!slot->Live() && "an empty slab's slots are free");
      Dequeue(slot);
      // Releases of this slot since its number was last made: each moved it on by one.
      const std::uint64_t generation = (slot->tag - ChildElement::kFreeSlot) & names::kGenerationMask;
      const std::uint32_t uses = static_cast<std::uint16_t>(generation - FirstGeneration(number, index));
      if (uses > mostUses) mostUses = uses;
    }
  }
  NumberState& state = pool.numbers[number];
  state.floor += mostUses;
  if (state.floor <= names::kGenerationMask) {
    state.nextFree = pool.freeNumbers;
    pool.freeNumbers = number + 1;
  }
  if (header == pool.current) pool.current = nullptr;
  pool.slabs[number] = GoneBase();
  ForgetMemos();
  --pool.held;
  --pool.empty;
  memory::GiveBackSlab(reinterpret_cast<void*>(base));
}

// Forgets the numbers past `before.numbers` whose slabs went back, from the last down,
// and takes them out of the chain of numbers given back; brings the table back to
// `before.capacity` when they all went, unless no memory for it can be had.
VORNIK_COLD void ForgetNumbersPast(const SlabsHeld& before) {
  std::uint32_t count = pool.count;
  while (count > before.numbers && pool.slabs[count - 1] == GoneBase()) --count;
  if (count == pool.count) return;
  for (std::uint32_t* link = &pool.freeNumbers; *link;) {
    if (*link > count)
      *link = pool.numbers[*link - 1].nextFree;
    else
      link = &pool.numbers[*link - 1].nextFree;
  }
  pool.count = count;
  ForgetMemos();
  if (count > before.capacity || pool.capacity == before.capacity) return;
  std::uintptr_t* table = nullptr;
  if (before.capacity) {
    table = static_cast<std::uintptr_t*>(
        memory::Allocate(before.capacity * (sizeof(std::uintptr_t) + sizeof(NumberState))));
    if (!table) return;
    std::memcpy(table, pool.slabs, count * sizeof(std::uintptr_t));
    std::memcpy(table + before.capacity, pool.numbers, count * sizeof(NumberState));
  }
  memory::Release(pool.slabs);
  pool.slabs = table;
  pool.numbers = reinterpret_cast<NumberState*>(table + before.capacity);
  pool.capacity = before.capacity;
}

// Gives back empty slabs, lowest numbers first, while more than `keepEmpty` are empty
// and more than `keepHeld` are held; the current slab only when `current`. Their pages
// are dropped together at the end.
VORNIK_COLD void GiveBackEmptySlabs(std::uint32_t keepEmpty, std::uint32_t keepHeld, bool current) {
  for (std::uint32_t number = 0; number < pool.count && pool.empty > keepEmpty && pool.held > keepHeld;
       ++number) {
    const std::uintptr_t base = pool.slabs[number];
    if (base == GoneBase() || HeaderOf(base)->live != 0) continue;
    if (HeaderOf(base) == pool.current && !current) continue;
    GiveBack(number);
  }
  memory::DropGivenBack();
}

// ---- Handing slots out and taking them back ----

bool CurrentHasRoom() { return pool.current && pool.current->handedOut < kSlotsPerSlab; }

}  // namespace

// A slot released long enough ago comes first, then a slot never handed out. When no
// new slab can be had, the slot released longest ago is taken even if it is held back:
// a host that freed nodes can always make nodes again, and the generation still tells
// the old name from the new.
ChildElement* Make() noexcept {
  ChildElement* slot = pool.head;
  const bool heldBack = !slot || pool.made - slot->node.payload.releasedAt < kHoldBack;
  Tag tag;
  SlabHeader* slab;
  if (heldBack && (CurrentHasRoom() || AddSlab())) {
    slab = pool.current;
    const std::uint32_t index = slab->handedOut++;
    slot = SlotAt(reinterpret_cast<std::uintptr_t>(slab), index);
    tag = static_cast<Tag>(names::Pack({slab->number, index, FirstGeneration(slab->number, index)}) & kTagName);
  } else if (slot) {
    assert(!slot->Live() && "the release queue holds free slots");
    pool.head = slot->nextReleased;
    if (pool.head)
      pool.head->prev = nullptr;
    else
      pool.tail = nullptr;
    tag = slot->tag - ChildElement::kFreeSlot;
    slab = SlabOf(slot);
    slab->packedReleases = 0;
  } else {
    return nullptr;
  }
  if (slab->live++ == 0) --pool.empty;
  ++pool.made;
  ChildElement* element = new (slot) ChildElement();
  element->tag = tag;
  return element;
}

void Release(ChildElement* element) noexcept {
  assert(element->Live() && "only a live element is released");
  assert(element->node.kind == ValueKind::None && !element->node.first && element->node.count == 0 &&
         "a released element holds no value and no children");
  assert(!element->prev && !element->next && "a released element is unlinked");
  // The generation moves on within its bits; the rest of the name stays. The element
  // carries no bit of a run's first: it was unlinked.
  const Tag tag = element->tag;
  element->tag = static_cast<Tag>(((tag & ~names::kGenerationMask) | ((tag + 1) & names::kGenerationMask)) +
                                  ChildElement::kFreeSlot);
  element->node = Node();  // no parent, no cursor
  element->node.payload.releasedAt = pool.made;
  SlabHeader* slab = SlabOf(element);
  if (--slab->live == 0) ++pool.empty;
  // Still packed when this is the slot after the last one released, and that one is
  // the queue's last; the first slot follows none.
  if (const std::uint32_t packed = slab->packedReleases) {
    ChildElement* expected = SlotAt(reinterpret_cast<std::uintptr_t>(slab), packed - 1);
    slab->packedReleases = element == expected && (packed == 1 || pool.tail == element - 1) ? packed + 1 : 0;
  }
  element->nextReleased = nullptr;
  element->prev = pool.tail;
  if (pool.tail)
    pool.tail->nextReleased = element;
  else
    pool.head = element;
  pool.tail = element;
}

// ---- The give-back rule, and a refused load's slabs ----

SlabsHeld HeldNow() noexcept { return SlabsHeld{pool.held, pool.count, pool.capacity}; }

bool GiveBackEmpty() noexcept {
  if (pool.empty <= kGiveBackPast) return false;
  GiveBackEmptySlabs(kKeptEmpty, 0, false);
  return true;
}

void GiveBackDownTo(const SlabsHeld& before) noexcept {
  if (pool.held > before.held) GiveBackEmptySlabs(0, before.held, true);
  if (pool.count > before.numbers) ForgetNumbersPast(before);
}

void ReleaseSlabs() noexcept {
  for (std::uint32_t number = 0; number < pool.count; ++number) {
    const std::uintptr_t base = pool.slabs[number];
    if (base == GoneBase()) continue;
    for (std::uintptr_t index = 0; index < HeaderOf(base)->handedOut; ++index) {
      ChildElement* slot = SlotAt(base, index);
      if (slot->Live()) slot->node.ClearValue();
    }
    memory::ReleaseSlab(reinterpret_cast<void*>(base));
  }
  memory::ReleaseRuns();
  memory::Release(pool.slabs);
  pool = Pool();
}

}  // namespace slots
}  // namespace vornik

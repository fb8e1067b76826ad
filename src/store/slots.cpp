// The slab allocator behind every element, and the check of a name for a live one.
//
// A slab is memory::kSlabBytes long and aligned to its size, so the slab of an element
// is found by masking its address. It starts with a header (its number and how many of
// its slots were handed out), then the slots, each sizeof(ChildElement) bytes, from
// kFirstSlot. Slabs are numbered in the order they are made, and the table `slabs`
// finds a slab by its number. Slots are handed out in order from the newest slab;
// every slot of an older slab has been handed out at least once.
// A slab is owned by the store from its making until ReleaseAll, which happens at
// unload; slabs never go back earlier.
//
// Each slot handed out is live (its value is Real or String) or free. A free slot is an
// element whose value kind is None,
// whose `next` links the release queue and whose `node.children.count` holds the number
// of elements made before its release. The queue is in release order, so its head is
// always the slot released longest ago.
//
// A name is (slab number + 1, the element's offset in its slab, the slot's generation).
// The generation lives in the element and moves on by one at each release, so the name
// of a released element names nothing until its slot has been handed out 2^16 more
// times. A slot's first generation is mixed from the slab's number, the slot and a seed
// drawn once per load, so that a name kept across loads, or computed from a live one,
// names a live node only by chance.
//
// Table room for a new slab is reserved before the slab is made, so running out of
// memory at any step leaves every structure as it was.
#include "slots.h"

#include <cassert>
#include <cstring>
#include <new>

#include "memory.h"

namespace vornik {
namespace slots {

namespace {

constexpr std::uintptr_t kSlabBytes = memory::kSlabBytes;
constexpr std::uintptr_t kSlotBytes = sizeof(ChildElement);

struct SlabHeader {
  std::uint32_t number;     // its place in the table
  std::uint32_t handedOut;  // slots handed out, from the first
};

// The slots start on a cache line of their own, after the header.
constexpr std::uintptr_t kFirstSlot = 64;
constexpr std::uintptr_t kSlotsPerSlab = (kSlabBytes - kFirstSlot) / kSlotBytes;
constexpr unsigned BitsFor(std::uintptr_t n) { return n <= 1 ? 0 : 1 + BitsFor((n + 1) / 2); }
constexpr unsigned kOffsetBits = BitsFor(kSlabBytes);
constexpr std::uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
// Names stay below 2^53, so a real holds every one exactly.
constexpr std::uint64_t kMaxSlabs = (std::uint64_t{1} << (53 - kGenerationBits - kOffsetBits)) - 1;

static_assert((kSlabBytes & (kSlabBytes - 1)) == 0, "slabs are found by masking");
static_assert(kSlotsPerSlab > 0 && kFirstSlot >= sizeof(SlabHeader), "slots fit after the header");

struct Pool {
  std::uintptr_t* slabs = nullptr;  // slab bases by number
  std::uint32_t count = 0;          // slabs made
  std::uint32_t capacity = 0;       // room in `slabs`
  SlabHeader* current = nullptr;    // the newest slab
  ChildElement* head = nullptr;     // release queue, oldest first
  ChildElement* tail = nullptr;
  std::uint32_t made = 0;  // elements made, wrapping; stamps free slots
  std::uint32_t seed = 0;  // drawn when the first slab of a load is made
};

Pool pool;
std::uint32_t loads = 0;  // loads seen by this process image, for the seed

SlabHeader* HeaderOf(std::uintptr_t base) { return reinterpret_cast<SlabHeader*>(base); }
ChildElement* SlotAt(std::uintptr_t base, std::uintptr_t slot) {
  return reinterpret_cast<ChildElement*>(base + kFirstSlot + slot * kSlotBytes);
}

// A 32-bit finaliser (MurmurHash3's): every input bit reaches every output bit.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

// Makes room in the table for one more slab; false, nothing changed, when out of memory.
VORNIK_COLD bool ReserveTableRoom() noexcept {
  if (pool.count < pool.capacity) return true;
  if (pool.count >= kMaxSlabs) return false;
  const std::uint32_t capacity = pool.capacity ? 2 * pool.capacity : 16;
  auto* grown = static_cast<std::uintptr_t*>(memory::Allocate(capacity * sizeof(std::uintptr_t)));
  if (!grown) return false;
  if (pool.count) std::memcpy(grown, pool.slabs, pool.count * sizeof(std::uintptr_t));
  memory::Release(pool.slabs);
  pool.slabs = grown;
  pool.capacity = capacity;
  return true;
}

// Makes a new current slab; false, nothing changed, when out of memory.
VORNIK_COLD bool AddSlab() noexcept {
  if (!ReserveTableRoom()) return false;
  void* slab = memory::AllocateSlab();
  if (!slab) return false;
  const auto base = reinterpret_cast<std::uintptr_t>(slab);
  assert(base % kSlabBytes == 0 && "slabs are aligned to their size");
  if (pool.count == 0) pool.seed = Mix(static_cast<std::uint32_t>(memory::Entropy()) ^ Mix(++loads));
  *HeaderOf(base) = SlabHeader{pool.count, 0};
  pool.slabs[pool.count++] = base;
  pool.current = HeaderOf(base);
  return true;
}

bool CurrentHasRoom() { return pool.current && pool.current->handedOut < kSlotsPerSlab; }

}  // namespace

// A slot released long enough ago comes first, then a slot never handed out. When no
// new slab can be had, the slot released longest ago is taken even if it is held back:
// a host that freed nodes can always make nodes again, and the generation still tells
// the old name from the new.
ChildElement* Make() noexcept {
  ChildElement* slot = pool.head;
  const bool heldBack = !slot || pool.made - slot->node.children.count < kHoldBack;
  std::uint16_t generation;
  if (heldBack && (CurrentHasRoom() || AddSlab())) {
    SlabHeader* current = pool.current;
    const std::uint32_t index = current->handedOut++;
    slot = SlotAt(reinterpret_cast<std::uintptr_t>(current), index);
    generation = static_cast<std::uint16_t>(
        Mix(pool.seed ^ Mix(current->number + 0x9E3779B9u) ^ (index * 0x61C88647u)));
  } else if (slot) {
    pool.head = slot->next;
    if (!pool.head) pool.tail = nullptr;
    generation = slot->generation;
  } else {
    return nullptr;
  }
  ++pool.made;
  ChildElement* element = new (slot) ChildElement();
  element->generation = generation;
  return element;
}

void Release(ChildElement* element) noexcept {
  assert(element->node.value.kind == ValueKind::None && element->node.children.count == 0 &&
         "a released element holds no value and no children");
  ++element->generation;
  element->node.parent = nullptr;
  element->node.children = ChildList();
  element->node.children.count = pool.made;
  element->prev = element->next = nullptr;
  if (pool.tail)
    pool.tail->next = element;
  else
    pool.head = element;
  pool.tail = element;
}

std::uint64_t NameOf(const ChildElement* element) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(element);
  const std::uintptr_t offset = address & (kSlabBytes - 1);
  const std::uintptr_t base = address - offset;
  const std::uint64_t number = HeaderOf(base)->number;
  return ((number + 1) << kOffsetBits | offset) << kGenerationBits | element->generation;
}

ChildElement* LiveNamed(std::uint64_t name) noexcept {
  const std::uint64_t id = name >> kGenerationBits;
  // The slab number is checked against the table before anything is read: a slab
  // field of 0 wraps to the largest number, which no slab has.
  const std::uint64_t number = (id >> kOffsetBits) - 1;
  if (number >= pool.count) return nullptr;
  const std::uintptr_t base = pool.slabs[static_cast<std::uintptr_t>(number)];
  const auto offset = static_cast<std::uintptr_t>(id & (kSlabBytes - 1));
  // Only the start of a slot handed out names one.
  const std::uintptr_t inSlots = offset - kFirstSlot;
  if (inSlots >= HeaderOf(base)->handedOut * kSlotBytes ||
      static_cast<std::uint32_t>(inSlots) % static_cast<std::uint32_t>(kSlotBytes) != 0)
    return nullptr;
  auto* element = reinterpret_cast<ChildElement*>(base + offset);
  if (element->generation != (static_cast<std::uint32_t>(name) & kGenerationMask) ||
      element->node.value.kind == ValueKind::None)
    return nullptr;
  return element;
}

void ReleaseAll() noexcept {
  for (std::uint32_t number = 0; number < pool.count; ++number) {
    const std::uintptr_t base = pool.slabs[number];
    for (std::uintptr_t slot = 0; slot < HeaderOf(base)->handedOut; ++slot)
      SlotAt(base, slot)->node.value.Clear();
    memory::ReleaseSlab(reinterpret_cast<void*>(base));
  }
  memory::Release(pool.slabs);
  pool = Pool();
}

}  // namespace slots
}  // namespace vornik

// The slab allocator behind every element, and the check of an address for a live one.
//
// A slab is memory::kSlabBytes long, aligned to its size, and cut into slots of
// sizeof(ChildElement) bytes from its start; the bytes past the last whole slot are
// unused. Slabs are handed out in turn: `current` is the newest, whose slots below
// `fresh` have been handed out; every slot of an older slab has been handed out at
// least once.
// A slab is owned by the store from its making until ReleaseAll, which happens at
// unload; slabs never go back earlier, so an address that once held a node can hold
// only a node made by this load of the library.
//
// Each slot handed out is live (its value is Real or String) or free. A free slot is an
// element whose value kind is None, whose `next` links the release queue and whose
// `node.children.count` holds the number of elements made before its release. The queue
// is in release order, so its head is always the slot released longest ago.
//
// Directory room for a new slab is reserved before the slab is made, so running out of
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
constexpr std::uintptr_t kSlotsPerSlab = kSlabBytes / kSlotBytes;
// Every address the store hands out lies below 2^53, so a real holds it exactly.
constexpr std::uint64_t kAddressLimit = std::uint64_t{1} << 53;

static_assert((kSlabBytes & (kSlabBytes - 1)) == 0, "slabs are found by masking");
static_assert(kSlotsPerSlab > 0, "a slab holds at least one slot");

// An open-addressing set of slab bases with linear probing; 0 marks an empty entry. It
// is at most half full, so every probe ends at an empty entry. Bases only enter it.
struct Directory {
  std::uintptr_t* bases = nullptr;
  std::uintptr_t mask = 0;  // capacity - 1; capacity is a power of two (or 0)
  std::uintptr_t used = 0;

  static std::uintptr_t Hash(std::uintptr_t base) {
    // Slab numbers are often consecutive: a multiplication by an odd constant maps
    // them to distinct entries.
    return (base / kSlabBytes) * static_cast<std::uintptr_t>(0x9E3779B97F4A7C15ull);
  }

  bool Contains(std::uintptr_t base) const noexcept {
    if (!bases) return false;
    for (std::uintptr_t i = Hash(base) & mask;; i = (i + 1) & mask) {
      if (bases[i] == 0) return false;  // first: 0 is no slab's base
      if (bases[i] == base) return true;
    }
  }

  void Insert(std::uintptr_t base) noexcept {
    assert(2 * (used + 1) <= mask + 1 && "room is reserved before a slab is made");
    std::uintptr_t i = Hash(base) & mask;
    while (bases[i] != 0) i = (i + 1) & mask;
    bases[i] = base;
    ++used;
  }

  // Makes room for one more base; false, nothing changed, when out of memory.
  bool Reserve() noexcept {
    if (bases && 2 * (used + 1) <= mask + 1) return true;
    const std::uintptr_t capacity = bases ? 2 * (mask + 1) : 16;
    auto* grown = static_cast<std::uintptr_t*>(memory::Allocate(capacity * sizeof(std::uintptr_t)));
    if (!grown) return false;
    std::memset(grown, 0, capacity * sizeof(std::uintptr_t));
    std::uintptr_t* old = bases;
    const std::uintptr_t oldCapacity = bases ? mask + 1 : 0;
    bases = grown;
    mask = capacity - 1;
    used = 0;
    for (std::uintptr_t i = 0; i < oldCapacity; ++i)
      if (old[i] != 0) Insert(old[i]);
    memory::Release(old);
    return true;
  }
};

struct Pool {
  Directory directory;
  // The slab of the last address found live, and the end of its slots handed out: the
  // next handle is often in it too. 1 is no slab's base, as bases are aligned.
  std::uintptr_t found = 1;
  std::uintptr_t foundEnd = 0;
  // The newest slab's base, and its first slot never handed out (its full end when it
  // has none left). Before the first slab, an empty slab at 0 that is full.
  std::uintptr_t current = 0;
  std::uintptr_t fresh = kSlotsPerSlab * kSlotBytes;
  ChildElement* head = nullptr;  // release queue, oldest first
  ChildElement* tail = nullptr;
  std::uint32_t made = 0;  // elements made, wrapping; stamps free slots
};

Pool pool;

// Makes a new current slab; false, nothing changed, when out of memory.
bool AddSlab() noexcept {
  if (!pool.directory.Reserve()) return false;
  void* slab = memory::AllocateSlab();
  if (!slab) return false;
  const auto base = reinterpret_cast<std::uintptr_t>(slab);
  assert(base % kSlabBytes == 0 && "slabs are aligned to their size");
  if (static_cast<std::uint64_t>(base) + kSlabBytes > kAddressLimit) {
    memory::ReleaseSlab(slab);
    return false;
  }
  pool.directory.Insert(base);
  pool.current = base;
  pool.fresh = base;
  return true;
}

// The end of the slots handed out from the slab at `base`.
std::uintptr_t HandedOutEnd(std::uintptr_t base) {
  return base == pool.current ? pool.fresh : base + kSlotsPerSlab * kSlotBytes;
}

}  // namespace

// A slot released long enough ago comes first, then a slot never handed out. When no
// new slab can be had, the slot released longest ago is taken even if it is held back:
// a host that freed nodes can always make nodes again.
ChildElement* Make() noexcept {
  ChildElement* slot = pool.head;
  const bool heldBack = !slot || pool.made - slot->node.children.count < kHoldBack;
  if (heldBack && (pool.fresh < pool.current + kSlotsPerSlab * kSlotBytes || AddSlab())) {
    slot = reinterpret_cast<ChildElement*>(pool.fresh);
    pool.fresh += kSlotBytes;
    if (pool.found == pool.current) pool.foundEnd = pool.fresh;
  } else if (slot) {
    pool.head = slot->next;
    if (!pool.head) pool.tail = nullptr;
  } else {
    return nullptr;
  }
  ++pool.made;
  return new (slot) ChildElement();
}

void Release(ChildElement* element) noexcept {
  assert(element->node.value.kind == ValueKind::None && element->node.children.count == 0 &&
         "a released element holds no value and no children");
  element->node.parent = nullptr;
  element->node.children.first = element->node.children.last = nullptr;
  element->node.children.count = pool.made;
  element->prev = element->next = nullptr;
  if (pool.tail)
    pool.tail->next = element;
  else
    pool.head = element;
  pool.tail = element;
}

ChildElement* LiveAt(std::uintptr_t address) noexcept {
  const std::uintptr_t base = address & ~(kSlabBytes - 1);
  if (base != pool.found) {
    if (!pool.directory.Contains(base)) return nullptr;
    pool.found = base;
    pool.foundEnd = HandedOutEnd(base);
  }
  if (address >= pool.foundEnd || (address - base) % kSlotBytes != 0) return nullptr;
  auto* element = reinterpret_cast<ChildElement*>(address);
  return element->node.value.kind != ValueKind::None ? element : nullptr;
}

void ReleaseAll() noexcept {
  Directory& directory = pool.directory;
  for (std::uintptr_t i = 0; directory.bases && i <= directory.mask; ++i) {
    const std::uintptr_t base = directory.bases[i];
    if (base == 0) continue;
    for (std::uintptr_t slot = base; slot < HandedOutEnd(base); slot += kSlotBytes)
      reinterpret_cast<ChildElement*>(slot)->node.value.Clear();
    memory::ReleaseSlab(reinterpret_cast<void*>(base));
  }
  memory::Release(directory.bases);
  pool = Pool();
}

}  // namespace slots
}  // namespace vornik

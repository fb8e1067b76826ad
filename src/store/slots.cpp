// The slab allocator behind every element, and the check of a name for a live one.
//
// A slab is memory::kSlabBytes long and aligned to its size, so the slab of an element
// is found by masking its address. It starts with a header (its number, how many of
// its slots were handed out and how many of those are live), then the slots, each
// sizeof(ChildElement) bytes, from kFirstSlot. The table `slabs` finds a slab by its
// number. Slots are handed out in order from the current slab; every slot of every
// other slab has been handed out at least once.
//
// A slab whose slots are all free goes back to the system (GiveBackEmpty): once more
// than kReturnAt bytes of slabs are empty, every empty slab but the current one goes,
// until no more than kKeptEmpty bytes of empty slabs are left. A refused load or copy
// gives back every slab it made (GiveBackDownTo). What a number's generations need
// outlives its slab: the table keeps, for each number, a floor added to the first
// generation of each of its slots, and a slab given back raises its number's floor past
// every generation its slots had, so a name from before names nothing when the number
// is made again. A number whose floor would pass 2^16 is never made again. The numbers
// given back are chained through the table, and a new slab takes the last one given
// back before a number never used.
//
// Each slot handed out is live or free, as its tag says. A live slot holds an element
// whose node is in the tree or being built. A free slot holds no node: its node's
// fields are empty (no parent, no children, no cursor, kind None), its `nextReleased`
// and `prev` link the release queue both ways, and its payload's `releasedAt` holds the
// number of elements made before its release. The queue is in release order, so its
// head is always the slot released longest ago; a slab going back takes its slots out,
// as one stretch when they were released in order (SlabHeader::inOrder). Each slab
// counts its live slots, and the pool the slabs with none.
//
// A name is 2^51 + (slab number, the slot's place in its slab, the slot's generation)
// (slots.h), and a slot's tag holds the name it answers to (on a 32-bit build, all but
// the slab's number): a live slot's tag is its element's name, a free slot's is the
// name of the next element it will hold plus ChildElement::kFreeSlot, which no name's
// bits have. The generation moves on by one at each release, so the name of a released
// element names nothing until its slot has been handed out 2^16 more times. A slot's first generation is mixed from the slab's number,
// the slot and a seed drawn once per load, plus its number's floor, so that a name kept
// across loads, or computed from a live one, names a live node only by chance. A name
// is checked in this order: the slab number against the table (before anything else is
// read, the two slabs last found remembered included), then the place against the slots
// handed out, then the slot's tag against the whole name, once. The name last handed
// out in a handle is remembered with its element, and an argument that is most often
// that node's handle skips straight to the tag. Its element's address
// comes from the name's bits and the slab's base: no division. A number whose slab went
// back finds `gone`, a header that has handed out no slot, so every name in it is
// refused by the place check.
//
// Table room for a new slab is reserved before the slab is made, so running out of
// memory at any step leaves every structure as it was.
#include "slots.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "memory.h"

namespace vornik {
namespace slots {

namespace {

constexpr std::uintptr_t kSlabBytes = memory::kSlabBytes;
constexpr std::uintptr_t kSlotBytes = sizeof(ChildElement);

struct SlabHeader {
  std::uint32_t number;     // its place in the table
  std::uint32_t handedOut;  // slots handed out, from the first
  std::uint32_t live;       // of those, the live ones
  // While every slot of the slab released so far was released once, in the order of
  // the slots and each straight after the one before it (nothing else came between
  // them in the queue), and none was handed out again: 1 + how many were; else 0. A
  // slab emptied that way lies in the queue as one stretch, its slots in order, each
  // used once, and goes back without a look at each slot (GiveBack).
  std::uint32_t inOrder;
};

// What a number keeps beside its slab's base, the slab's life over.
struct NumberState {
  std::uint32_t floor;     // added to the first generation of each slot; at most 2^16 - 1
  std::uint32_t nextFree;  // a number given back: 1 + the one given back before it; 0: none
};

// Empty slabs held back for reuse: past kReturnAt bytes of them, they go back to the
// system until kKeptEmpty bytes (the current slab's included, were it empty) are left.
constexpr std::uint32_t kReturnAt = static_cast<std::uint32_t>((std::size_t{16} << 20) / memory::kSlabBytes);
constexpr std::uint32_t kKeptEmpty = static_cast<std::uint32_t>((std::size_t{1} << 20) / memory::kSlabBytes - 1);

// The slots start on a cache line of their own, after the header.
constexpr std::uintptr_t kFirstSlot = 64;
constexpr std::uintptr_t kSlotsPerSlab = (kSlabBytes - kFirstSlot) / kSlotBytes;
constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << kGenerationBits) - 1;
constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
constexpr unsigned kSlabShift = kSlotBits + kGenerationBits;
constexpr std::uint64_t kNameStart = std::uint64_t{1} << kNameBits;
// Slab numbers take the bits between the slot's place and 2^51.
constexpr std::uint64_t kMaxSlabs = std::uint64_t{1} << (kNameBits - kSlabShift);
// A slab number no name gives: (name >> kSlabShift) - kMaxSlabs, wrapping, stays below
// 2^(64 - kSlabShift) or at 2^64 - kMaxSlabs and above.
constexpr std::uint64_t kNoNumber = std::uint64_t{1} << 63;
static_assert(kSlabShift > 1 && kMaxSlabs < kNoNumber, "no name's slab number is kNoNumber");

static_assert(kSlotsPerSlab <= kSlotMask + 1, "a slot's place fits its bits in a name");
using Tag = ChildElement::Tag;
// The bits of a name a tag holds: all of it on a 64-bit build, all but the slab's number
// on a 32-bit one.
constexpr Tag kTagName = ChildElement::kFreeSlot - 1;
static_assert(sizeof(Tag) == 8 ? ChildElement::kFreeSlot >= kNameStart << 1
                               : ChildElement::kTagNameBits == kSlabShift,
              "a tag holds the name's bits below the free mark, the slab's number aside on a 32-bit build");

static_assert((kSlabBytes & (kSlabBytes - 1)) == 0, "slabs are found by masking");
static_assert(kSlotsPerSlab > 0 && kFirstSlot >= sizeof(SlabHeader), "slots fit after the header");

// What the handle handed out last names before any is: an element of no slab, free,
// which no name finds live.
ChildElement noneNamed = [] {
  ChildElement none;
  none.tag = ChildElement::kFreeSlot;
  return none;
}();

struct Pool {
  std::uintptr_t* slabs = nullptr;    // slab bases by number; `gone` for a slab given back
  NumberState* numbers = nullptr;     // by number, in the same block as `slabs`
  std::uint32_t count = 0;            // numbers used
  std::uint32_t capacity = 0;         // room in `slabs` and `numbers`
  std::uint32_t freeNumbers = 0;      // 1 + the number given back last; 0: none
  std::uint32_t held = 0;             // slabs with memory
  std::uint32_t empty = 0;            // of those, slabs with no live slot
  SlabHeader* current = nullptr;      // the slab slots are handed out from; null: none
  // The slab a name was last found in, remembered only once the name's slab number
  // passed the check against the table: the next name is often in the same slab, and
  // its base is then known without a load that waits on the name. Until then
  // kNoNumber, which no name gives, with base 0. Forgotten whenever its number's slab
  // changes. The slab remembered before it is kept too, as `otherNumber` and
  // `otherBase`: a host that goes back and forth between a node and its children,
  // which lie in another slab, then finds both without the table.
  std::uint64_t lastNumber = kNoNumber;
  std::uintptr_t lastBase = 0;
  std::uint64_t otherNumber = kNoNumber;
  std::uintptr_t otherBase = 0;
  // Twice the name a handle was last made of, and its element: a host most often hands
  // back the handle it was just given, and its element is then known with no
  // arithmetic on the name, before the name's bits are at hand. Until then, and once
  // forgotten, an odd number, which no name doubled is, and `noneNamed`. Forgotten
  // with the slabs remembered, whenever a number's slab changes; the element's tag is
  // checked as on every other path.
  std::uint64_t namedTwice = 1;
  ChildElement* named = &noneNamed;
  ChildElement* head = nullptr;     // release queue, oldest first
  ChildElement* tail = nullptr;
  std::uint32_t made = 0;  // elements made, wrapping; stamps free slots
  std::uint32_t seed = 0;  // drawn when the first slab of a load is made
};

Pool pool;
std::uint32_t loads = 0;  // loads seen by this process image, for the seed

// The header every number whose slab went back finds: no slot handed out.
const SlabHeader gone = {~std::uint32_t{0}, 0, 0, 0};
std::uintptr_t GoneBase() { return reinterpret_cast<std::uintptr_t>(&gone); }

SlabHeader* HeaderOf(std::uintptr_t base) { return reinterpret_cast<SlabHeader*>(base); }
SlabHeader* SlabOf(const ChildElement* element) {
  return HeaderOf(reinterpret_cast<std::uintptr_t>(element) & ~(kSlabBytes - 1));
}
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

// The generation a slot of a number has when first handed out.
std::uint16_t FirstGeneration(std::uint32_t number, std::uint32_t index) {
  return static_cast<std::uint16_t>(Mix(pool.seed ^ (number * 0x9E3779B9u) ^ (index * 0x61C88647u)) +
                                    pool.numbers[number].floor);
}

// Forgets the slabs names were last found in: a number's slab changed.
void ForgetLastFound() {
  pool.lastNumber = pool.otherNumber = kNoNumber;
  pool.lastBase = pool.otherBase = 0;
  pool.namedTwice = 1;
  pool.named = &noneNamed;
}

// Makes room in the table for one more slab; false, nothing changed, when out of memory.
VORNIK_COLD bool ReserveTableRoom() noexcept {
  if (pool.count < pool.capacity) return true;
  if (pool.count >= kMaxSlabs) return false;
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
    ForgetLastFound();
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
  } else if (header->inOrder == header->handedOut + 1) {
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
      const std::uint64_t generation = (slot->tag - ChildElement::kFreeSlot) & kGenerationMask;
      const std::uint32_t uses = static_cast<std::uint16_t>(generation - FirstGeneration(number, index));
      if (uses > mostUses) mostUses = uses;
    }
  }
  NumberState& state = pool.numbers[number];
  state.floor += mostUses;
  if (state.floor <= kGenerationMask) {
    state.nextFree = pool.freeNumbers;
    pool.freeNumbers = number + 1;
  }
  if (header == pool.current) pool.current = nullptr;
  pool.slabs[number] = GoneBase();
  ForgetLastFound();
  --pool.held;
  --pool.empty;
  memory::GiveBackSlab(reinterpret_cast<void*>(base));
}

// Forgets the numbers past `mark.numbers` whose slabs went back, from the last down,
// and takes them out of the chain of numbers given back; brings the table back to
// `mark.capacity` when they all went, unless no memory for it can be had.
VORNIK_COLD void ForgetNumbersPast(const SlabsMark& mark) {
  std::uint32_t count = pool.count;
  while (count > mark.numbers && pool.slabs[count - 1] == GoneBase()) --count;
  if (count == pool.count) return;
  for (std::uint32_t* link = &pool.freeNumbers; *link;) {
    if (*link > count)
      *link = pool.numbers[*link - 1].nextFree;
    else
      link = &pool.numbers[*link - 1].nextFree;
  }
  pool.count = count;
  ForgetLastFound();
  if (count > mark.capacity || pool.capacity == mark.capacity) return;
  std::uintptr_t* table = nullptr;
  if (mark.capacity) {
    table = static_cast<std::uintptr_t*>(
        memory::Allocate(mark.capacity * (sizeof(std::uintptr_t) + sizeof(NumberState))));
    if (!table) return;
    std::memcpy(table, pool.slabs, count * sizeof(std::uintptr_t));
    std::memcpy(table + mark.capacity, pool.numbers, count * sizeof(NumberState));
  }
  memory::Release(pool.slabs);
  pool.slabs = table;
  pool.numbers = reinterpret_cast<NumberState*>(table + mark.capacity);
  pool.capacity = mark.capacity;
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
    const std::uint64_t name = kNameStart | std::uint64_t{slab->number} << kSlabShift |
                               std::uint64_t{index} << kGenerationBits | FirstGeneration(slab->number, index);
    tag = static_cast<Tag>(name & kTagName);
  } else if (slot) {
    assert(!slot->Live() && "the release queue holds free slots");
    pool.head = slot->nextReleased;
    if (pool.head)
      pool.head->prev = nullptr;
    else
      pool.tail = nullptr;
    tag = slot->tag - ChildElement::kFreeSlot;
    slab = SlabOf(slot);
    slab->inOrder = 0;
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
  // carries no mark of a run: it was unlinked.
  const Tag tag = element->tag;
  element->tag = static_cast<Tag>(((tag & ~kGenerationMask) | ((tag + 1) & kGenerationMask)) + ChildElement::kFreeSlot);
  element->node = Node();  // no parent, no cursor
  element->node.payload.releasedAt = pool.made;
  SlabHeader* slab = SlabOf(element);
  if (--slab->live == 0) ++pool.empty;
  // Still in order when this is the slot after the last one released, and that one is
  // the queue's last; the first slot follows none.
  if (slab->inOrder) {
    ChildElement* expected = SlotAt(reinterpret_cast<std::uintptr_t>(slab), slab->inOrder - 1);
    slab->inOrder = element == expected && (slab->inOrder == 1 || pool.tail == element - 1) ? slab->inOrder + 1 : 0;
  }
  element->nextReleased = nullptr;
  element->prev = pool.tail;
  if (pool.tail)
    pool.tail->nextReleased = element;
  else
    pool.head = element;
  pool.tail = element;
}

SlabsMark Mark() noexcept { return SlabsMark{pool.held, pool.count, pool.capacity}; }

bool GiveBackEmpty() noexcept {
  if (pool.empty <= kReturnAt) return false;
  GiveBackEmptySlabs(kKeptEmpty, 0, false);
  return true;
}

void GiveBackDownTo(const SlabsMark& mark) noexcept {
  if (pool.held > mark.held) GiveBackEmptySlabs(0, mark.held, true);
  if (pool.count > mark.numbers) ForgetNumbersPast(mark);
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

// ---- Names ----

namespace slots {
namespace {

// The name whose bits a tag holds, for the slot `element`.
std::uint64_t NameWithBits(const ChildElement* element, Tag bits) {
  if (sizeof(Tag) == 8) return bits;
  return kNameStart | std::uint64_t{SlabOf(element)->number} << kSlabShift | bits;
}

}  // namespace
}  // namespace slots

std::uint64_t NameOf(const Node* node) noexcept {
  const ChildElement* element = ElementOf(node);
  return slots::NameWithBits(element, element->tag & ~ChildElement::kRunMark);
}

std::uint64_t TwiceNameOf(const Node* node) noexcept {
  // A 64-bit tag is the whole name with the mark of a run on top, which the doubling
  // shifts out.
  const std::uint64_t twice =
      sizeof(ChildElement::Tag) == 8 ? std::uint64_t{ElementOf(node)->tag} << 1 : NameOf(node) << 1;
  slots::pool.namedTwice = twice;
  slots::pool.named = const_cast<ChildElement*>(ElementOf(node));
  return twice;
}

Node* LiveNodeNamed(std::uint64_t name) noexcept {
  // Doubled, a name of 2^63 or more would wrap onto a smaller one.
  return name >> 63 ? nullptr : LiveNodeNamedTwice(name << 1);
}

namespace slots {
namespace {

// The live node `twice` is twice the name of, or null; with `handedBack`, the name last
// doubled by TwiceNameOf is tried first, and its element is then known with no
// arithmetic on the name, before the name's bits are at hand: it lies in a slab still
// held, as forgetting it goes with every slab that changes.
template <bool handedBack>
Node* LiveNodeOfTwice(std::uint64_t twice) {
  ChildElement* element = pool.named;
  if (!handedBack || twice != pool.namedTwice) {
    // The slab number is checked against the table before anything else is read (the
    // slab remembered passed that check): twice a name below 2^51 wraps to a number
    // past every slab, and twice one of 2^52 or more, or any number of 2^53 or more,
    // lies past them too. Once it passes, every bit of `twice` from the slab number's
    // up is that of twice a name in this slab. A slab given back is `gone`, which
    // handed out no slot.
    const std::uint64_t number = (twice >> (kSlabShift + 1)) - kMaxSlabs;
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
    const auto index =
        static_cast<std::uint32_t>(twice >> (kGenerationBits + 1)) & static_cast<std::uint32_t>(kSlotMask);
    if (index >= HeaderOf(base)->handedOut) return nullptr;
    element = SlotAt(base, index);
  }
  // One compare checks the generation, that the slot is live and that `twice` is even:
  // the tag doubled is twice its name, its last bit clear, the mark of a run shifted
  // out and a free slot's mark still above every name's bits. A 64-bit tag holds the
  // whole name; a 32-bit one the bits below the slab number's, which the number (or
  // the name last handed out, whole) already checked.
  constexpr std::uint64_t kCompared = sizeof(Tag) == 8 ? ~std::uint64_t{0} : std::uint64_t{kTagName} << 1 | 1;
  if (static_cast<Tag>(element->tag << 1) != static_cast<Tag>(twice & kCompared)) return nullptr;
  return &element->node;
}

}  // namespace
}  // namespace slots

Node* LiveNodeNamedTwice(std::uint64_t twice) noexcept { return slots::LiveNodeOfTwice<false>(twice); }

Node* LiveNodeHandedBack(std::uint64_t twice) noexcept { return slots::LiveNodeOfTwice<true>(twice); }

#ifndef NDEBUG
namespace slots {

VORNIK_CHECK ChildElement* NextHandedOut(const ChildElement* slot) noexcept {
  std::uint32_t number = 0;
  std::uintptr_t index = 0;
  if (slot) {
    const auto address = reinterpret_cast<std::uintptr_t>(slot);
    const std::uintptr_t base = address & ~(kSlabBytes - 1);
    number = HeaderOf(base)->number;
    index = (address - base - kFirstSlot) / kSlotBytes + 1;
  }
  for (; number < pool.count; ++number, index = 0)
    if (index < HeaderOf(pool.slabs[number])->handedOut) return SlotAt(pool.slabs[number], index);
  return nullptr;
}

VORNIK_CHECK const char* CheckSlots() noexcept {
  if (pool.count > pool.capacity || (pool.count && !pool.slabs))
    return "slots: a table smaller than its slabs";
  if (pool.count == 0 && (pool.current || pool.head || pool.tail)) return "slots: slots without a slab";
  for (const auto& [number, base] : {std::pair{pool.lastNumber, pool.lastBase},
                                     std::pair{pool.otherNumber, pool.otherBase}}) {
    const bool remembered = number != kNoNumber;
    if (remembered ? number >= pool.count || pool.slabs[number] != base : base != 0)
      return "slots: the slab remembered is not the table's";
  }
  if (pool.lastNumber == pool.otherNumber && pool.lastNumber != kNoNumber)
    return "slots: one slab remembered twice";
  // The element of the name last handed out: none, or a slot of a slab held.
  if (pool.named == &noneNamed) {
    if (pool.namedTwice != 1) return "slots: a name handed out remembered with no element";
  } else {
    const auto base = reinterpret_cast<std::uintptr_t>(pool.named) & ~(kSlabBytes - 1);
    bool held = false;
    for (std::uint32_t number = 0; number < pool.count && !held; ++number) held = pool.slabs[number] == base;
    if (!held) return "slots: the element of the name last handed out lies in no slab held";
  }
  // The numbers given back, chained: each has no slab and a floor below 2^16.
  std::uint32_t chainedNumbers = 0;
  for (std::uint32_t number = pool.freeNumbers; number; number = pool.numbers[number - 1].nextFree) {
    if (number > pool.count || ++chainedNumbers > pool.count) return "slots: a broken chain of numbers given back";
    if (pool.slabs[number - 1] != GoneBase()) return "slots: a number given back with a slab";
    if (pool.numbers[number - 1].floor > kGenerationMask) return "slots: a number past its generations given back";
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
    if (pool.numbers[number].floor > kGenerationMask) return "slots: a slab past its number's generations";
    if (header->handedOut > kSlotsPerSlab) return "slots: a slab handed out more slots than it has";
    if (header == pool.current) currentHeld = true;
    if (header != pool.current && header->handedOut != kSlotsPerSlab)
      return "slots: a slab other than the current with slots never handed out";
    std::uint32_t live = 0;
    for (std::uintptr_t index = 0; index < header->handedOut; ++index) {
      ChildElement* slot = SlotAt(base, index);
      if (!slot->Live() && slot->StartsRun()) return "positions: a free slot marked as a run's first";
      const Tag marks = slot->tag & ~ChildElement::kRunMark & ~kTagName;
      if (marks != (slot->Live() ? 0 : ChildElement::kFreeSlot))
        return "slots: a slot handed out whose tag is neither live nor free";
      const std::uint64_t name = NameWithBits(slot, slot->tag & kTagName);
      if (name >> kNameBits != 1) return "slots: a name out of range";
      if ((name >> kSlabShift) - kMaxSlabs != number || ((name >> kGenerationBits) & kSlotMask) != index)
        return "slots: a name that is not its slot's";
      if (LiveNodeNamed(name ^ 1)) return "slots: a name with another generation found a node";
      if (slot->Live()) {
        ++live;
        if (NameOf(&slot->node) != name || LiveNodeNamed(name) != &slot->node)
          return "slots: a live slot not found by its name";
      } else {
        ++free;
        const Node& node = slot->node;
        if (LiveNodeNamed(name)) return "slots: a free slot found by its name";
        const bool cursor = (node.cursor[0] | node.cursor[1] | node.cursor[2]) != 0;
        if (node.parent || node.first || node.count || node.kind != ValueKind::None || cursor)
          return "slots: a free slot that is not empty";
      }
    }
    if (live != header->live) return "slots: a slab's count of live slots is wrong";
    // A slab in order: its slots released so far are free, each released once and
    // straight after the one before.
    if (header->inOrder > header->handedOut + 1) return "slots: a slab in order past its slots handed out";
    for (std::uint32_t index = 0; index + 1 < header->inOrder; ++index) {
      const ChildElement* slot = SlotAt(base, index);
      if (slot->Live() || (index > 0 && slot->prev != SlotAt(base, index - 1)))
        return "slots: a slab in order whose released slots are not one stretch of the queue";
      if (static_cast<std::uint16_t>(((slot->tag - ChildElement::kFreeSlot) & kGenerationMask) -
                                     FirstGeneration(number, index)) != 1)
        return "slots: a slab in order with a slot released more than once";
    }
    if (live == 0) ++empty;
  }
  if (pool.current && !currentHeld) return "slots: the current slab is not in the table";
  if (held != pool.held || empty != pool.empty) return "slots: the counts of slabs held or empty are wrong";
  if (chainedNumbers > goneNumbers) return "slots: a number in the chain twice";
  // The queue holds every free slot once, oldest release first: its stamps, counted
  // back from the elements made since, never grow along it.
  std::uint64_t queued = 0;
  std::uint32_t age = ~std::uint32_t{0};
  const ChildElement* last = nullptr;
  for (const ChildElement* slot = pool.head; slot; last = slot, slot = slot->nextReleased) {
    if (++queued > free) return "slots: the release queue holds more than the free slots";
    if (slot->Live()) return "slots: a live slot in the release queue";
    if (slot->prev != last) return "slots: the release queue's back links disagree";
    const std::uint32_t since = pool.made - slot->node.payload.releasedAt;
    if (since > age) return "slots: the release queue out of order";
    age = since;
  }
  if (queued != free) return "slots: a free slot missing from the release queue";
  if (pool.tail != last) return "slots: the release queue's tail is not its last slot";
  // Numbers no slab has: below 2^51, past the last slab, from 2^52 on; each with the
  // places of the first slot and of one past the slots a slab holds.
  const std::uint64_t slabFields[] = {0, kMaxSlabs + pool.count, 2 * kMaxSlabs - 1, 2 * kMaxSlabs,
                                      3 * kMaxSlabs};
  const std::uint64_t places[] = {0, kSlotsPerSlab, kSlotMask};
  const std::uint64_t generations[] = {0, 1, kGenerationMask};
  for (std::uint64_t field : slabFields)
    for (std::uint64_t place : places)
      for (std::uint64_t generation : generations)
        if (LiveNodeNamed(field << kSlabShift | place << kGenerationBits | generation))
          return "slots: a name beyond the slabs found a node";
  // And numbers whose slab went back.
  for (std::uint32_t number = 0; number < pool.count; ++number)
    if (pool.slabs[number] == GoneBase())
      for (std::uint64_t place : places)
        for (std::uint64_t generation : generations)
          if (LiveNodeNamed(kNameStart | std::uint64_t{number} << kSlabShift | place << kGenerationBits | generation))
            return "slots: a name in a slab given back found a node";
  return nullptr;
}

}  // namespace slots
#endif

}  // namespace vornik

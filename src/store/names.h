// Names and handles: how a slot and its generation make a node's name, and a name a
// handle's bits, each packed by one function and taken apart by one.
//
// A name is a whole number in [2^51, 2^52), the same for a node's whole life:
//
//   2^51 + (slab number << kSlabShift | place << kGenerationBits | generation)
//
// the number of the node's slab in the store's table, the place of its slot in that
// slab, and the slot's generation, which moves on at each release so that an old name
// names nothing. The store packs and unpacks names (Pack, Unpack) and checks them
// against its slots. A handle is the name carried in a real exactly, and the real's
// bits less kHandleBase are twice the name, a half setting the last bit: so a handle
// argument is checked in its doubled form (DoubledName), which costs one subtraction
// to make and no shift to take apart. The store uses the names and their doubled form;
// only the boundary turns the doubled form into a handle's bits and back (ToHandle,
// FromHandle).
#ifndef VORNIK_STORE_NAMES_H
#define VORNIK_STORE_NAMES_H

#include <cstddef>
#include <cstdint>

#include "../common/bits.h"
#include "memory.h"

namespace vornik {
namespace names {

// ---- Names ----

inline constexpr unsigned kGenerationBits = 16;
// A 64 KiB slab holds under 2^11 slots; a 1 MiB one under 2^15.
inline constexpr unsigned kPlaceBits = memory::kSlabBytes == (std::size_t{1} << 20) ? 15 : 11;
inline constexpr unsigned kSlabShift = kPlaceBits + kGenerationBits;
inline constexpr unsigned kNameBits = 51;
inline constexpr std::uint64_t kFirstName = std::uint64_t{1} << kNameBits;
// Slab numbers take the bits between the place and 2^51: each is below kSlabLimit.
inline constexpr std::uint64_t kSlabLimit = std::uint64_t{1} << (kNameBits - kSlabShift);
inline constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kPlaceBits) - 1;
inline constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << kGenerationBits) - 1;

struct NameParts {
  std::uint64_t slab;        // below kSlabLimit in a name
  std::uint64_t place;       // at most kPlaceMask
  std::uint64_t generation;  // at most kGenerationMask
};

// The name of the parts, each within its bits.
constexpr std::uint64_t Pack(const NameParts& parts) {
  return kFirstName | parts.slab << kSlabShift | parts.place << kGenerationBits | parts.generation;
}

// The parts of any number: a name's own, and for a number outside [2^51, 2^52) a slab
// number past every slab (below 2^51 it wraps to 2^64 - kSlabLimit or more).
constexpr NameParts Unpack(std::uint64_t name) {
  return {(name >> kSlabShift) - kSlabLimit, (name >> kGenerationBits) & kPlaceMask, name & kGenerationMask};
}

// A slab number that no number unpacks to, doubled or not: those stay below
// 2^(64 - kSlabShift) or wrap to 2^64 - kSlabLimit and above.
inline constexpr std::uint64_t kNoSlab = std::uint64_t{1} << 63;
static_assert(kSlabShift > 1 && kSlabLimit < kNoSlab, "no number's slab is kNoSlab");

// The name the host is given for the root, which lies in no slot: the last name, whose
// place has every bit set, which no slab hands out (slab_pool.h holds that), so that no
// node ever has it and the store finds no node by it. The same on every build.
inline constexpr std::uint64_t kRootName = 2 * kFirstName - 1;
static_assert(Unpack(kRootName).place == kPlaceMask, "the root's name is at the place no slot has");

// ---- The doubled form the store checks ----

// Twice a name; any other number, odd ones included, is the doubled form of no name.
enum class DoubledName : std::uint64_t {};

// For a number below 2^63, which doubled does not wrap.
constexpr DoubledName Doubled(std::uint64_t name) { return DoubledName{name << 1}; }

// The slab number of a doubled name, as Unpack gives it: past every slab, kSlabLimit or
// more, unless the number is twice a number in [2^51, 2^52), or that plus one.
constexpr std::uint64_t SlabOf(DoubledName twice) {
  return (static_cast<std::uint64_t>(twice) >> (kSlabShift + 1)) - kSlabLimit;
}

// The place of a doubled name, as a 32-bit build takes it: from the low word.
constexpr std::uint32_t PlaceOf(DoubledName twice) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(twice) >> (kGenerationBits + 1)) &
         static_cast<std::uint32_t>(kPlaceMask);
}

// ---- Handles ----

// A name n lies in [2^51, 2^52), where a real's last fraction bit is worth one half:
// n's real has the exponent of 2^51 and the fraction 2 (n - 2^51), so its bits are
// 2 n plus a constant, and a real with that exponent is a whole number exactly when its
// last bit is clear. Both ways are integer operations on the bits, with no conversion
// instruction and no control word.
inline constexpr std::uint64_t kHandleBase = std::uint64_t{bits::kExponentBias + kNameBits - 1} << 52;

// The bits of the handle of the name `twice` doubles.
constexpr std::uint64_t ToHandle(DoubledName twice) { return static_cast<std::uint64_t>(twice) + kHandleBase; }

// A handle's bits as the store checks them. Only a real with the names' exponent and
// sign gives twice a number in [2^51, 2^52): a smaller one gives twice a number below
// 2^51, a larger or negative one (and +-0) one of 2^53 or more; of those with the
// names' exponent, one that is not whole has the last bit set, which no name doubled has.
constexpr DoubledName FromHandle(std::uint64_t handle) { return DoubledName{handle - kHandleBase}; }

static_assert(0 - kHandleBase >= std::uint64_t{1} << 53, "small reals give no name");
static_assert(bits::kSignBit - kHandleBase >= std::uint64_t{1} << 53, "negatives give no name");
static_assert(ToHandle(Doubled(kFirstName)) == std::uint64_t{bits::kExponentBias + kNameBits} << 52 &&
                  ToHandle(Doubled(kFirstName + 3)) == (ToHandle(Doubled(kFirstName)) | 6) &&
                  ToHandle(Doubled(2 * kFirstName - 1)) == (ToHandle(Doubled(kFirstName)) | (bits::kFractionBits - 1)),
              "a name's handle is the real of the name");
static_assert(Unpack(Pack({kSlabLimit - 1, kPlaceMask, kGenerationMask})).slab == kSlabLimit - 1 &&
                  Unpack(Pack({3, 5, 7})).place == 5 && Unpack(Pack({3, 5, 7})).generation == 7 &&
                  SlabOf(Doubled(Pack({3, 5, 7}))) == 3 && PlaceOf(Doubled(Pack({3, 5, 7}))) == 5,
              "unpacked, a name gives back its parts");

}  // namespace names
}  // namespace vornik

#endif

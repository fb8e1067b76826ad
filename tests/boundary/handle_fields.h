// The fields of a handle, as the library lays them out, for tests that forge handles one
// field at a time. A handle is a whole number from 2^51 to 2^52 - 1:
//
//   (slab field << kSlotBits | the slot's place in its slab) << 16 | the slot's generation
//
// where the slab field is 2^kSlabBits + the slab's number, so that a field below it makes
// a number below 2^51 and one of 2^(kSlabBits + 1) or more a number of 2^52 or more. A
// slab holds up to 2^kSlotBits slots (64 KiB slabs on Windows and every 32-bit build,
// 1 MiB elsewhere). The library packs and unpacks it in one place (src/store/names.h);
// this is the tests' one copy of the layout, checked against that one at compile time
// wherever the tests are built with the library's sources at hand.
#ifndef VORNIK_TESTS_HANDLE_FIELDS_H
#define VORNIK_TESTS_HANDLE_FIELDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace handle_fields {

constexpr unsigned kGenerationBits = 16;
#if defined(_WIN32) || UINTPTR_MAX == 0xFFFFFFFFu
constexpr unsigned kSlotBits = 11;
#else
constexpr unsigned kSlotBits = 15;
#endif
constexpr unsigned kSlabBits = 51 - kGenerationBits - kSlotBits;
constexpr std::uint64_t kFirstSlabField = std::uint64_t{1} << kSlabBits;
// Fields wide enough for every number below 2^53.
constexpr unsigned kFieldBits = kSlabBits + 2;
// The name of the root's own handle (VornikGetRoot): every field at its greatest.
constexpr std::uint64_t kRootName = (std::uint64_t{1} << 52) - 1;

struct Fields {
  std::uint64_t slab;  // kFirstSlabField + the slab's number in every name the library hands out
  std::uint64_t place;
  std::uint64_t generation;
};

constexpr Fields FieldsOf(std::uint64_t name) {
  return {name >> (kGenerationBits + kSlotBits), (name >> kGenerationBits) & ((1ull << kSlotBits) - 1),
          name & ((1ull << kGenerationBits) - 1)};
}

constexpr std::uint64_t NameOf(const Fields& f) {
  return ((f.slab & ((1ull << kFieldBits) - 1)) << kSlotBits | (f.place & ((1ull << kSlotBits) - 1)))
             << kGenerationBits |
         (f.generation & ((1ull << kGenerationBits) - 1));
}

inline Fields Split(double handle) { return FieldsOf(static_cast<std::uint64_t>(handle)); }
inline double Join(const Fields& f) { return static_cast<double>(NameOf(f)); }

struct Forged {
  std::string name;
  double handle;
};

// Names that no live node has: from `live` (a live handle; 0 when there is none) one
// field changed at a time; `next` is another live handle, made just after `live` (0
// when there is none). Without a live handle, names in the slab fields around the first
// slab's and past any slab of a fresh load.
inline std::vector<Forged> ForgedFrom(double live, double next) {
  std::vector<Forged> forged;
  const std::uint64_t maxPlace = (1ull << kSlotBits) - 1;
  if (live == 0) {
    for (std::uint64_t slab : {std::uint64_t{0}, std::uint64_t{1}, kFirstSlabField - 1, kFirstSlabField,
                               kFirstSlabField + 1, kFirstSlabField + 1000, 2 * kFirstSlabField - 1,
                               2 * kFirstSlabField})
      for (std::uint64_t place : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}, maxPlace})
        for (std::uint64_t generation : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xFFFF}}) {
          // The greatest fields make the root's name; the generation below stands in.
          if (NameOf({slab, place, generation}) == kRootName) generation = 0xFFFE;
          forged.push_back({"slab field " + std::to_string(slab) + ", place " + std::to_string(place) +
                                ", generation " + std::to_string(generation),
                            Join({slab, place, generation})});
        }
    return forged;
  }
  const Fields f = Split(live);
  auto add = [&](const std::string& name, Fields changed) { forged.push_back({name, Join(changed)}); };
  add("live, generation + 1", {f.slab, f.place, f.generation + 1});
  add("live, generation - 1", {f.slab, f.place, f.generation - 1});
  add("live, generation's top bit flipped", {f.slab, f.place, f.generation ^ 0x8000});
  add("live, slab field 0", {0, f.place, f.generation});
  add("live, slab field 0, place 0", {0, 0, f.generation});
  add("live, the slab field below the first", {kFirstSlabField - 1, f.place, f.generation});
  add("live, the next slab", {f.slab + 1, f.place, f.generation});
  add("live, slab 1000 past", {f.slab + 1000, f.place, f.generation});
  add("live, the last slab field below 2^52", {2 * kFirstSlabField - 1, f.place, f.generation});
  add("live, the slab field 2^52 starts", {2 * kFirstSlabField, f.place, f.generation});
  add("live, the slab field 2^52 starts, plus the live one", {f.slab + kFirstSlabField, f.place, f.generation});
  add("live, place 0", {f.slab, 0, f.generation});
  add("live, place + 1", {f.slab, f.place + 1, f.generation});
  add("live, place - 1", {f.slab, f.place - 1, f.generation});
  add("live, place + 1000, not handed out", {f.slab, f.place + 1000, f.generation});
  add("live, the last place", {f.slab, maxPlace, f.generation});
  if (next != 0 && Split(next).slab == f.slab) {
    const Fields n = Split(next);
    add("next, with live's generation", {n.slab, n.place, f.generation});
    add("live, with next's generation", {f.slab, f.place, n.generation});
  }
  return forged;
}

}  // namespace handle_fields

// Built with the library's sources at hand (the tests that link its objects), the copy
// above is checked against the library's own codec.
#if __has_include("store/names.h")
#include "store/names.h"
namespace handle_fields {
namespace codec = vornik::names;
static_assert(kGenerationBits == codec::kGenerationBits && kSlotBits == codec::kPlaceBits &&
                  kFirstSlabField == codec::kSlabLimit,
              "the tests' fields are the codec's");
static_assert(NameOf({kFirstSlabField + 3, 5, 7}) == codec::Pack({3, 5, 7}) &&
                  NameOf({2 * kFirstSlabField - 1, (1ull << kSlotBits) - 1, 0xFFFF}) ==
                      codec::Pack({codec::kSlabLimit - 1, codec::kPlaceMask, codec::kGenerationMask}),
              "the tests join fields as the codec packs them");
static_assert(FieldsOf(codec::Pack({9, 4, 2})).slab == kFirstSlabField + codec::Unpack(codec::Pack({9, 4, 2})).slab &&
                  FieldsOf(codec::Pack({9, 4, 2})).place == 4 && FieldsOf(codec::Pack({9, 4, 2})).generation == 2,
              "the tests split names as the codec unpacks them");
static_assert(kRootName == codec::kRootName, "the root's name is the codec's");
}  // namespace handle_fields
#endif

#endif

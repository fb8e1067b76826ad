// The fields of a handle, as the library lays them out, for tests that forge handles one
// field at a time. A handle is a whole number below 2^53:
//
//   ((slab number + 1) << kOffsetBits | byte offset of the element in its slab) << 16
//     | the slot's generation
//
// with slabs of 2^kOffsetBits bytes (64 KiB on Windows, 1 MiB elsewhere) and the first
// slot kFirstSlot bytes into its slab. The library decodes it in one place
// (src/store/slots.cpp); this is the tests' one copy of the layout.
#ifndef VORNIK_TESTS_HANDLE_FIELDS_H
#define VORNIK_TESTS_HANDLE_FIELDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace handle_fields {

constexpr unsigned kGenerationBits = 16;
#ifdef _WIN32
constexpr unsigned kOffsetBits = 16;
#else
constexpr unsigned kOffsetBits = 20;
#endif
constexpr unsigned kSlabBits = 53 - kGenerationBits - kOffsetBits;
constexpr std::uint64_t kFirstSlot = 64;

struct Fields {
  std::uint64_t slab;  // the slab number + 1; 0 in no name the library hands out
  std::uint64_t offset;
  std::uint64_t generation;
};

inline Fields Split(double handle) {
  const auto name = static_cast<std::uint64_t>(handle);
  return {name >> (kGenerationBits + kOffsetBits), (name >> kGenerationBits) & ((1ull << kOffsetBits) - 1),
          name & ((1ull << kGenerationBits) - 1)};
}

inline double Join(const Fields& f) {
  const std::uint64_t name =
      ((f.slab & ((1ull << kSlabBits) - 1)) << kOffsetBits | (f.offset & ((1ull << kOffsetBits) - 1)))
          << kGenerationBits |
      (f.generation & ((1ull << kGenerationBits) - 1));
  return static_cast<double>(name);
}

struct Forged {
  std::string name;
  double handle;
};

// Names that no live node has: from `live` (a live handle; 0 when there is none) one
// field changed at a time; `next` is another live handle, made just after `live`, whose
// offset tells the size of a slot (0 when there is none). Without a live handle, names
// in slab fields 0, 1 and past any slab of a fresh load.
inline std::vector<Forged> ForgedFrom(double live, double next) {
  std::vector<Forged> forged;
  const std::uint64_t maxOffset = (1ull << kOffsetBits) - 1;
  if (live == 0) {
    for (std::uint64_t slab : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{1000},
                               (std::uint64_t{1} << kSlabBits) - 1})
      for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{4}, kFirstSlot, kFirstSlot + 36, kFirstSlot + 56,
                                     std::uint64_t{4096}, maxOffset})
        for (std::uint64_t generation : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xFFFF}})
          forged.push_back({"slab field " + std::to_string(slab) + ", offset " + std::to_string(offset) +
                                ", generation " + std::to_string(generation),
                            Join({slab, offset, generation})});
    return forged;
  }
  const Fields f = Split(live);
  const std::uint64_t slot = next != 0 && Split(next).slab == f.slab && Split(next).offset > f.offset
                                 ? Split(next).offset - f.offset
                                 : 0;
  auto add = [&](const std::string& name, Fields changed) { forged.push_back({name, Join(changed)}); };
  add("live, generation + 1", {f.slab, f.offset, f.generation + 1});
  add("live, generation - 1", {f.slab, f.offset, f.generation - 1});
  add("live, generation's top bit flipped", {f.slab, f.offset, f.generation ^ 0x8000});
  add("live, slab field 0", {0, f.offset, f.generation});
  add("live, slab field 0, offset 0", {0, 0, f.generation});
  add("live, the next slab", {f.slab + 1, f.offset, f.generation});
  add("live, slab 1000 past", {f.slab + 1000, f.offset, f.generation});
  add("live, the last slab field", {(1ull << kSlabBits) - 1, f.offset, f.generation});
  add("live, offset 0 (the slab's header)", {f.slab, 0, f.generation});
  add("live, offset 8 (the slab's header)", {f.slab, 8, f.generation});
  add("live, just before the first slot", {f.slab, kFirstSlot - 4, f.generation});
  add("live, offset + 1", {f.slab, f.offset + 1, f.generation});
  add("live, offset + 4", {f.slab, f.offset + 4, f.generation});
  add("live, offset + 8", {f.slab, f.offset + 8, f.generation});
  if (slot) {
    add("live, half a slot on", {f.slab, f.offset + slot / 2, f.generation});
    add("live, a slot on less a byte", {f.slab, f.offset + slot - 1, f.generation});
    add("live, a slot on, not handed out", {f.slab, f.offset + 1000 * slot, f.generation});
    add("live, the last slot of the slab", {f.slab, kFirstSlot + ((maxOffset + 1 - kFirstSlot) / slot - 1) * slot,
                                            f.generation});
  }
  add("live, the last offset", {f.slab, maxOffset, f.generation});
  return forged;
}

}  // namespace handle_fields

#endif

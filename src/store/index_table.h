// The table of an index's runs: from the first element of a run to the leaf that counts
// it, for every run of every index alive.
//
// Every element that starts a run (ChildElement::StartsRun) has an entry here, and no
// other element has; SetStart and ClearStart change the two together. Open
// addressing with linear probing, at most three quarters full; a removal shifts the
// entries after it back, so no entry is ever a tombstone. Its array goes when the last
// index goes, and shrinks when it is mostly empty.
#ifndef VORNIK_INDEX_TABLE_H
#define VORNIK_INDEX_TABLE_H

#include <cassert>
#include <cstdint>

#include "store.h"

namespace vornik {
namespace positions {

struct Page;

// One run's entry; points at its element and its leaf, owns neither.
struct Entry {
  const ChildElement* first;  // null: an empty entry
  Page* leaf;
};

// Owns its array of entries.
struct Table {
  Entry* entries = nullptr;
  std::uint32_t capacity = 0;  // a power of two, or 0
  std::uint32_t used = 0;
};

// The one table of every index.
extern Table table;

inline constexpr std::uint32_t kFirstCapacity = 64;

inline std::uint32_t Home(const ChildElement* key, std::uint32_t capacity) {
  const std::uint64_t x = std::uint64_t{reinterpret_cast<std::uintptr_t>(key)} * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(x >> 32) & (capacity - 1);
}

// The entry of a run's first element, or null when it has none.
inline Entry* Probe(const ChildElement* first) {
  if (table.capacity == 0) return nullptr;
  const std::uint32_t mask = table.capacity - 1;
  for (std::uint32_t i = Home(first, table.capacity);; i = (i + 1) & mask) {
    Entry* entry = &table.entries[i];
    if (!entry->first || entry->first == first) return entry->first ? entry : nullptr;
  }
}

// The entry of an element that starts a run.
inline Entry* EntryOf(const ChildElement* first) {
  assert(first->StartsRun() && "only a run's first element is in the table");
  Entry* entry = Probe(first);
  assert(entry && "every element that starts a run is in the table");
  return entry;
}

inline Page* LeafOf(const ChildElement* first) { return EntryOf(first)->leaf; }

// Whether `used` entries fit in `capacity`.
inline bool Fits(std::uint64_t used, std::uint64_t capacity) { return 4 * used <= 3 * capacity; }

// Enters a run's first element; room was reserved: at most three quarters of the
// entries are used after it.
inline void Insert(const ChildElement* first, Page* leaf) {
  assert(Fits(table.used + 1, table.capacity) && "room was reserved");
  const std::uint32_t mask = table.capacity - 1;
  std::uint32_t i = Home(first, table.capacity);
  while (table.entries[i].first) i = (i + 1) & mask;
  table.entries[i] = Entry{first, leaf};
  ++table.used;
}
// Takes out the entry of a run's first element.
void Erase(const ChildElement* first);
// Makes room for `more` entries; false, nothing changed, when out of memory.
bool Reserve(std::uint32_t more);
// Gives memory back once the table is mostly empty: all of it once no index is left.
void Tidy();

// `first` starts a run counted in `leaf`: flagged and entered (room was reserved).
inline void SetStart(ChildElement* first, Page* leaf) {
  first->SetStartsRun(true);
  Insert(first, leaf);
}

// `element` starts no run any more: its entry taken out and its flag cleared.
inline void ClearStart(ChildElement* element) {
  Erase(element);
  element->SetStartsRun(false);
}

}  // namespace positions
}  // namespace vornik

#endif

// The table of an index's runs (index_table.h): taking entries out, and the array's
// growth and shrinking.
#include "index_table.h"

#include <cstring>

#include "memory.h"

namespace vornik {
namespace positions {

Table table;

void Erase(const ChildElement* first) {
  const std::uint32_t mask = table.capacity - 1;
  std::uint32_t i = static_cast<std::uint32_t>(EntryOf(first) - table.entries);
  // Invariant: entry i is empty, and every entry between an entry's home and the entry
  // is used, except possibly entry i.
  table.entries[i] = Entry{nullptr, nullptr};
  --table.used;
  for (std::uint32_t j = (i + 1) & mask; table.entries[j].first; j = (j + 1) & mask) {
    const std::uint32_t home = Home(table.entries[j].first, table.capacity);
    if (((j - home) & mask) >= ((j - i) & mask)) {  // i lies between its home and j
      table.entries[i] = table.entries[j];
      table.entries[j] = Entry{nullptr, nullptr};
      i = j;
    }
  }
}

namespace {

// Moves every entry to a new array of `capacity` entries; false, nothing changed, when
// out of memory.
bool Rehash(std::uint32_t capacity) {
  Entry* entries = nullptr;
  if (capacity) {
    entries = static_cast<Entry*>(memory::Allocate(std::size_t{capacity} * sizeof(Entry)));
    if (!entries) return false;
    std::memset(entries, 0, std::size_t{capacity} * sizeof(Entry));
  }
  const Table old = table;
  table = Table{entries, capacity, 0};
  for (std::uint32_t i = 0; i < old.capacity; ++i)
    if (old.entries[i].first) Insert(old.entries[i].first, old.entries[i].leaf);
  memory::Release(old.entries);
  return true;
}

}  // namespace

bool Reserve(std::uint32_t more) {
  const std::uint64_t needed = std::uint64_t{table.used} + more;
  if (Fits(needed, table.capacity)) return true;
  std::uint64_t capacity = table.capacity ? table.capacity : kFirstCapacity;
  while (!Fits(needed, capacity)) capacity *= 2;
  if (capacity > (std::uint64_t{1} << 31)) return false;
  return Rehash(static_cast<std::uint32_t>(capacity));
}

void Tidy() {
  if (table.used == 0) {
    if (table.entries) Rehash(0);
    return;
  }
  std::uint32_t capacity = table.capacity;
  while (capacity > kFirstCapacity && 8 * table.used < capacity) capacity /= 2;
  if (capacity != table.capacity) Rehash(capacity);  // kept as it is when refused
}

}  // namespace positions
}  // namespace vornik

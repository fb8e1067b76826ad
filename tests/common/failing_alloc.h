// The library's memory in a test build: counts live blocks and bytes (slabs included),
// and can be told to refuse the k-th request from now on (and every one after it).
#ifndef VORNIK_FAILING_ALLOC_H
#define VORNIK_FAILING_ALLOC_H

#include <cstddef>

namespace failing_alloc {

// Refuse the k-th request from now on (k >= 1) and all later ones; 0 disarms.
void FailFrom(std::size_t k);
void Disarm();
// Requests made since the last ResetMade, and the bytes and blocks alive now.
std::size_t Made();
void ResetMade();
std::size_t LiveBytes();
std::size_t LiveBlocks();
// Slabs alive now (counted in LiveBytes and LiveBlocks too). The store holds empty slabs
// back up to a reserve, so a call that made one and then refused may keep it, unless it
// is a load or a copy, which gives back the slabs it made.
std::size_t LiveSlabs();
// LiveBytes less the slabs: the heap blocks of texts, the slab table and saved texts.
std::size_t LiveHeapBytes();
// Requests refused since the program started.
std::size_t Refused();

// Disarms on scope exit, so a failing assertion cannot leave the allocator armed.
struct Armed {
  explicit Armed(std::size_t k) { FailFrom(k); }
  ~Armed() { Disarm(); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

}  // namespace failing_alloc

#endif

// Replaces the global allocation operators for the test binaries. Each block carries a
// header with its size, so live bytes can be counted exactly.
#include "failing_alloc.h"

#include <cstdlib>
#include <new>

namespace failing_alloc {
namespace {
std::size_t failAt = 0;  // 0: never fail; else the number of allocations left + 1
std::size_t made = 0;
std::size_t liveBytes = 0;
std::size_t liveBlocks = 0;
std::size_t refused = 0;

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) noexcept {
  ++made;
  if (failAt != 0 && --failAt == 0) {
    failAt = 1;  // keep failing until disarmed
    ++refused;
    return nullptr;
  }
  char* block = static_cast<char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  liveBytes += size;
  ++liveBlocks;
  return block + kHeader;
}

void Release(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  liveBytes -= *reinterpret_cast<std::size_t*>(block);
  --liveBlocks;
  std::free(block);
}
}  // namespace

void FailFrom(std::size_t k) { failAt = k; }
void Disarm() { failAt = 0; }
std::size_t Made() { return made; }
void ResetMade() { made = 0; }
std::size_t LiveBytes() { return liveBytes; }
std::size_t LiveBlocks() { return liveBlocks; }
std::size_t Refused() { return refused; }

}  // namespace failing_alloc

void* operator new(std::size_t size) {
  if (void* p = failing_alloc::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return failing_alloc::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return failing_alloc::Allocate(size);
}
void operator delete(void* p) noexcept { failing_alloc::Release(p); }
void operator delete[](void* p) noexcept { failing_alloc::Release(p); }
void operator delete(void* p, std::size_t) noexcept { failing_alloc::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { failing_alloc::Release(p); }

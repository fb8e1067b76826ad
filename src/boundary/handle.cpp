// Handle conversions, the root node and the release of the tree at unload.
#include "handle.h"

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "../tree/tree.h"

namespace vornik {

// Constant-initialised (zero) before any code runs.
Node RootNode;

namespace {

// Releases the tree and all the memory behind it when the runtime's exit handlers run,
// at unload, after DLL_PROCESS_DETACH.
struct Unload {
  ~Unload() { tree::ReleaseAll(&RootNode); }
} unload;

// The whole number a handle is, truncated; when the handle is not a whole number in
// range, some number that does not convert back to it.
std::int64_t Whole(double handle) {
#if defined(__x86_64__) || defined(_M_X64)
  // The processor's truncation answers -2^63 for a NaN, an infinity or a real out of
  // range, which needs no test: it converts back to another real, or is no address.
  return _mm_cvttsd_si64(_mm_set_sd(handle));
#else
  // Elsewhere a real out of range must not reach the conversion, which is undefined;
  // past 2^32 a real names no address of a 32-bit build, nor past 2^53 exactly.
  constexpr double kLimit = sizeof(void*) == 4 ? 4294967296.0 : 9007199254740992.0;
  return handle > 0.0 && handle < kLimit ? static_cast<std::int64_t>(handle) : 0;
#endif
}

}  // namespace

Node* Resolve(double handle, Root root) {
  if (root == Root::Accepted && handle == 0.0) return &RootNode;
  const std::int64_t whole = Whole(handle);
  // Only a whole number converts back to the same real; a negative one, or one past
  // what a real holds exactly, is no address the store hands out, nor is 0.
  if (static_cast<double>(whole) != handle) return nullptr;
  return LiveNodeAt(static_cast<std::uintptr_t>(whole));
}

double HandleOf(const Node* node) {
  if (!node || node == &RootNode) return 0.0;
  return static_cast<double>(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(node)));
}

}  // namespace vornik

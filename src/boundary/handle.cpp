// Handle conversions, the root node and the release of the tree at unload.
#include "handle.h"

#include <cstdint>

#include "../tree/tree.h"

namespace vornik {

// Constant-initialised (zero) before any code runs.
Node RootNode;

namespace {

// A handle is a whole number below this: past it a real names no address exactly
// (2^53) or at all (2^32 on a 32-bit build).
constexpr double kLimit = sizeof(void*) == 4 ? 4294967296.0 : 9007199254740992.0;

// Releases the tree and all the memory behind it when the runtime's exit handlers run,
// at unload, after DLL_PROCESS_DETACH.
struct Unload {
  ~Unload() { tree::ReleaseAll(&RootNode); }
} unload;

}  // namespace

Node* Resolve(double handle, Root root) {
  if (handle == 0.0) return root == Root::Accepted ? &RootNode : nullptr;
  // Range tests come first, on the real itself: converting a NaN, an infinity or an
  // out-of-range real to an integer is undefined.
  if (!(handle > 0.0 && handle < kLimit)) return nullptr;
  const auto whole = static_cast<std::int64_t>(handle);
  if (static_cast<double>(whole) != handle) return nullptr;
  return LiveNodeAt(static_cast<std::uintptr_t>(whole));
}

double HandleOf(const Node* node) {
  if (!node || node == &RootNode) return 0.0;
  return static_cast<double>(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(node)));
}

}  // namespace vornik

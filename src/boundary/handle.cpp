// Handle conversions and the root node.
#include "handle.h"

#include <cstdint>

namespace vornik {

// Constant-initialised (zero) before any code runs; its destructor, registered by the
// runtime's static initialisation, releases the whole tree at unload.
Node RootNode;

namespace {
// Handles are whole numbers in [kLowest, kLimit): the first 64 KiB are never mapped,
// and past the limit a real would not name an address exactly (2^53) or at all (2^32).
constexpr double kLowest = 65536.0;
constexpr double kLimit = sizeof(void*) == 4 ? 4294967296.0 : 9007199254740992.0;
}  // namespace

Node* HandleToNode(double handle) {
  // Every test is on the real itself: converting a NaN, an infinity or an out-of-range
  // real to an integer is undefined.
  if (!(handle >= kLowest && handle < kLimit)) return nullptr;
  std::uint64_t whole = static_cast<std::uint64_t>(handle);
  if (static_cast<double>(whole) != handle) return nullptr;
  if (whole % alignof(ChildElement) != 0) return nullptr;
  return reinterpret_cast<Node*>(static_cast<std::uintptr_t>(whole));
}

bool HandlesExactly(const Node* node) {
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(node);
  return address >= static_cast<std::uintptr_t>(kLowest) &&
         static_cast<std::uint64_t>(address) < static_cast<std::uint64_t>(kLimit);
}

double NodeToHandle(const Node* node) {
  return static_cast<double>(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node)));
}

Node* Resolve(double handle, Root root) {
  if (handle == 0.0) return root == Root::Accepted ? &RootNode : nullptr;
  return HandleToNode(handle);
}

}  // namespace vornik

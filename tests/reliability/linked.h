// The model's view of the library linked into this test binary, and the failing
// allocator as the model runner's fault switch.
#ifndef VORNIK_RELIABILITY_LINKED_H
#define VORNIK_RELIABILITY_LINKED_H

#include <cstddef>

#include "common/failing_alloc.h"
#include "model.h"
#include "vornik.h"

namespace reliability {

// The exported functions linked into this binary.
inline model::Api LinkedApi() {
  model::Api api;
#define LINKED_EXPORT(ordinal, name, result, kind, parameters, arguments) api.name = Vornik##name;
  VORNIK_EXPORTS(LINKED_EXPORT)
#undef LINKED_EXPORT
  return api;
}

// Refusals counted at arming time; an allocation failed when the count moved.
inline std::size_t& RefusedAtArming() {
  static std::size_t count = 0;
  return count;
}

inline const model::Faults* LinkedFaults() {
  static const model::Faults faults = {
      [](std::size_t k) {
        RefusedAtArming() = failing_alloc::Refused();
        failing_alloc::FailFrom(k);
      },
      [] {
        failing_alloc::Disarm();
        return failing_alloc::Refused() != RefusedAtArming();
      }};
  return &faults;
}

}  // namespace reliability

#endif

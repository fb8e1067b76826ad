// Bad handles of every kind, for the tests that link the library in: the shared table's
// cases derived from a live node, a removed one, a text, this program's own memory,
// unmapped memory and the root's own address.
#ifndef VORNIK_TESTS_LINKED_HANDLES_H
#define VORNIK_TESTS_LINKED_HANDLES_H

#include <vector>

#include "bad_handles.h"
#include "host_addresses.h"
#include "boundary/handle.h"
#include "vornik.h"

namespace linked {

using host_addresses::AddressAsHandle;

// What this program can forge handles from. `live` must be a live node; when it holds a
// text, that text's address is one of the cases. Makes and destroys one node under the
// root, so the tree is as it was.
inline bad_handle_from EveryKindFrom(double live) {
  bad_handle_from from = host_addresses::HostAddresses();
  from.live = live;
  from.released = VornikCreate(0);
  VornikDestroy(from.released);
  if (const char* text = VornikGetString(live)) from.text = AddressAsHandle(text);
  from.root = AddressAsHandle(&vornik::RootNode);
  return from;
}

// The cases of the shared table that name no node in this process.
inline std::vector<bad_handle_case> BadHandlesHere(const bad_handle_from& from) {
  std::vector<bad_handle_case> here;
  for (const bad_handle_case& bad : bad_handles(from))
    if (bad_handle_here(&bad)) here.push_back(bad);
  return here;
}

}  // namespace linked

#endif

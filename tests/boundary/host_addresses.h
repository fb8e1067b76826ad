// This program's own memory as handles, for the bad-handle table's cases derived from
// the host: its static data, stack, heap and code, and a page given back.
#ifndef VORNIK_TESTS_HOST_ADDRESSES_H
#define VORNIK_TESTS_HOST_ADDRESSES_H

#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "bad_handles.h"

namespace host_addresses {

inline double AddressAsHandle(const void* p) {
  return static_cast<double>(reinterpret_cast<std::uintptr_t>(p));
}

// The host's fields of the table's origins filled in; every other field 0.
inline bad_handle_from HostAddresses() {
  static int staticVariable;
  static std::vector<int> heapBlock(16);
  int stackVariable = 0;
  bad_handle_from from = {};
  from.host_data = AddressAsHandle(&staticVariable);
  from.host_stack = AddressAsHandle(&stackVariable);
  from.host_heap = AddressAsHandle(heapBlock.data());
  from.host_code = AddressAsHandle(reinterpret_cast<const void*>(&std::abort));
#ifdef _WIN32
  if (void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)) {
    VirtualFree(page, 0, MEM_RELEASE);
    from.unmapped = AddressAsHandle(page);
  }
#else
  const long page = sysconf(_SC_PAGESIZE);
  void* unmapped = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (unmapped != MAP_FAILED) {
    munmap(unmapped, page);
    from.unmapped = AddressAsHandle(unmapped);
  }
#endif
  return from;
}

}  // namespace host_addresses

#endif

// The bad-argument runner (bad_arguments.h) with the library linked in: the library's
// own teardown, which runs at unload, stands in for unloading and loading it again.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bad_arguments.h"
#include "boundary/handle.h"
#include "linked.h"
#include "tree/tree.h"

namespace {

double AddressAsHandle(const void* p) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(p)); }

bool Unload(void*, model::Api*) {
  vornik::tree::ReleaseAll(&vornik::RootNode);
  return true;
}

// This program's own memory, an unmapped page and the root's address, as handles.
bad_handle_from HostAddresses() {
  static int staticVariable;
  static std::vector<int> heapBlock(16);
  int stackVariable = 0;
  bad_handle_from from = {};
  from.host_data = AddressAsHandle(&staticVariable);
  from.host_stack = AddressAsHandle(&stackVariable);
  from.host_heap = AddressAsHandle(heapBlock.data());
  from.host_code = AddressAsHandle(reinterpret_cast<const void*>(&std::abort));
  const long page = sysconf(_SC_PAGESIZE);
  void* unmapped = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (unmapped != MAP_FAILED) {
    munmap(unmapped, page);
    from.unmapped = AddressAsHandle(unmapped);
  }
  from.root = AddressAsHandle(&vornik::RootNode);
  return from;
}

TEST(BadArguments, EveryBadValueOfEveryKindInEveryExportAtEveryMoment) {
  bad_arguments::Library library{reliability::LinkedApi(), Unload, nullptr, HostAddresses(),
                                 failing_alloc::LiveHeapBytes};
  bad_arguments::Report report;
  bad_arguments::Runner(library).Run(&report);
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
  EXPECT_GT(report.passed, 0u);
  std::printf("[ bad args ] %zu cases passed, %zu failed\n", report.passed, report.failures.size());
}

}  // namespace

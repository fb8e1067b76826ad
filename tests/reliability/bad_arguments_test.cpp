// The bad-argument runner (bad_arguments.h) with the library linked in: the library's
// own teardown, which runs at unload, stands in for unloading and loading it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "boundary/bad_arguments.h"
#include "boundary/handle.h"
#include "linked.h"
#include "tree/tree.h"

namespace {

bool Unload(void*, model::Api*) {
  vornik::tree::ReleaseAll(&vornik::RootNode);
  vornik::SetZeroIsRoot(true);  // as a new load starts
  return true;
}

TEST(BadArguments, EveryBadValueOfEveryKindInEveryExportAtEveryMoment) {
  bad_handle_from host = bad_arguments::HostAddresses();
  host.root = static_cast<double>(reinterpret_cast<std::uintptr_t>(&vornik::RootNode));
  bad_arguments::Library library{reliability::LinkedApi(), Unload, nullptr, host,
                                 failing_alloc::LiveHeapBytes};
  bad_arguments::Report report;
  bad_arguments::Runner(library).Run(&report);
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
  EXPECT_GT(report.passed, 0u);
  std::printf("[ bad args ] %zu cases passed, %zu failed\n", report.passed, report.failures.size());
}

}  // namespace

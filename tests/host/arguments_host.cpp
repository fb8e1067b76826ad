// The bad-argument runner (bad_arguments.h) as a host program: loads the shipped library
// by path, and unloads and loads it again for each case that must be the first call of
// a load.
// Usage: vornik_arguments_host LIBRARY
// Prints the figures and each failure; exits 1 when a case failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/bad_arguments.h"
#include "host_api.h"

namespace {

struct Loaded {
  const char* path;
  host_api library;
  unsigned long long loads;
};

void Take(const host_api& from, model::Api* api) {
#define FROM_LOADED(ordinal, name, result, kind, parameters, arguments) api->name = from.name;
  VORNIK_EXPORTS(FROM_LOADED)
#undef FROM_LOADED
}

bool Reload(void* context, model::Api* api) {
  auto* loaded = static_cast<Loaded*>(context);
  if (loaded->library.library && host_unload(&loaded->library) != 0) return false;
  if (host_load(&loaded->library, loaded->path) != 0) return false;
  ++loaded->loads;
  Take(loaded->library, api);
  return true;
}


}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  (void)host_ordinal;
  (void)host_export_names;
  Loaded loaded{argv[1], host_api(), 0};
  bad_arguments::Library library{model::Api(), Reload, &loaded, bad_arguments::HostAddresses()};
  if (!Reload(&loaded, &library.api)) {
    std::fprintf(stderr, "cannot load %s with all %d functions\n", argv[1], VORNIK_EXPORT_COUNT);
    return 2;
  }
  bad_arguments::Report report;
  bad_arguments::Runner(library).Run(&report);
  for (const std::string& failure : report.failures) std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
  if (host_unload(&loaded.library) != 0) {
    std::fprintf(stderr, "unload failed\n");
    return 1;
  }
  std::printf("bad arguments (%d-bit, %llu loads): %zu passed, %zu failed\n", static_cast<int>(sizeof(void*) * 8),
              loaded.loads, report.passed, report.failures.size());
  return report.failures.empty() ? 0 : 1;
}

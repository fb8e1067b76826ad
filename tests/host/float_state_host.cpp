// The floating-point state runner (float_state.h) as a host program: loads the shipped
// library by path and makes its first calls with signalling NaNs in every real
// argument, as a host that unmasks the floating-point exceptions would. An exception the
// library raised ends the process with the call it was in.
// Usage: vornik_float_host LIBRARY
// Prints the figures and each failure; exits 1 when a case failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boundary/float_state.h"
#include "host_api.h"

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace {

void Died() {
  std::fprintf(stderr, "FAILED: a floating-point exception in %s\n", float_state::current);
  std::fflush(stderr);
}

#ifdef _WIN32
LONG WINAPI OnException(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "exception 0x%08lx\n", static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
  Died();
  ExitProcess(1);
}
#else
void OnSignal(int) {
  Died();
  _exit(1);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  (void)host_ordinal;
  (void)host_export_names;
#ifdef _WIN32
  SetUnhandledExceptionFilter(OnException);
#else
  std::signal(SIGFPE, OnSignal);
#endif
  host_api api;
  if (host_load(&api, argv[1]) != 0) {
    std::fprintf(stderr, "cannot load %s with all %d functions\n", argv[1], VORNIK_EXPORT_COUNT);
    return 2;
  }
  float_state::Library library;
#define FROM_LOADED(ordinal, name, result, kind, parameters, arguments) \
  library.functions[ordinal - 1] = reinterpret_cast<void*>(api.name);
  VORNIK_EXPORTS(FROM_LOADED)
#undef FROM_LOADED
  float_state::Report report;
  std::printf("float state: the first calls of the load, %s control 0x%04x\n", float_state::kX87 ? "x87" : "MXCSR",
              float_state::Control());
  std::fflush(stdout);
  float_state::Runner(library, &report).Run();
  for (const std::string& failure : report.failures) std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
  std::printf("float state: %zu calls, %s control 0x%04x and 0x%04x, %zu failed\n", report.calls,
              float_state::kX87 ? "x87" : "MXCSR", report.controls[0], report.controls[1], report.failures.size());
  if (host_unload(&api) != 0) {
    std::fprintf(stderr, "unload failed\n");
    return 1;
  }
  return report.failures.empty() ? 0 : 1;
}

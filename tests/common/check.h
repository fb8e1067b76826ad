// The check of the test programs that run without GoogleTest (vornik.hpp's test, built
// as a host builds it, and the x87 tests, built by GCC with -mfpmath=387): a failed
// CHECK says where and what and is counted, and the program's result is Finish's.
#ifndef VORNIK_TESTS_CHECK_H
#define VORNIK_TESTS_CHECK_H

#include <cstdio>

namespace check {

inline int failures = 0;

inline void Check(bool ok, const char* what, const char* file, int line) {
  if (!ok) {
    std::fprintf(stderr, "%s:%d: failed: %s\n", file, line, what);
    ++failures;
  }
}

// The program's exit status: 0 when every check held.
inline int Finish(const char* program) {
  if (failures == 0) return 0;
  std::fprintf(stderr, "%s: %d checks failed\n", program, failures);
  return 1;
}

}  // namespace check

#define CHECK(cond) ::check::Check((cond), #cond, __FILE__, __LINE__)

#endif

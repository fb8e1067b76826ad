/*
 * Reals that name no node, once, for every test that hands bad handles to the exports:
 * the linked tests, the reference model's generator, the fuzz target and the C host check.
 *
 * bad_handles(from) lists them as named cases: fixed reals, and reals derived from the
 * handles in `from`. Every case is listed on every platform, in the same order, so that
 * a generator choosing case i by a seeded draw makes the same choices everywhere.
 * `where` says on which platforms a case names no node; bad_handle_here() says whether
 * it does in this process, and tests skip the cases for which it does not.
 *
 * Adding a case is one line in bad_handles(). A case derived from a handle of another
 * kind (a released node's, say) adds that handle as a field of bad_handle_from; callers
 * that build `from` with `= {0}` (C) or `= {}` (C++) and set what they have keep
 * compiling.
 */
#ifndef VORNIK_TESTS_BAD_HANDLES_H
#define VORNIK_TESTS_BAD_HANDLES_H

#include <math.h>
#include <stddef.h>

/* Room in a bad_handle_list; a longer list is an error in the C++ tests that use it. */
#define BAD_HANDLE_MAX 32

typedef enum bad_handle_where {
  BAD_HANDLE_EVERYWHERE = 0,
  BAD_HANDLE_ONLY_32_BIT = 1, /* past a 32-bit address range; a plausible address in 64 bits */
  BAD_HANDLE_ONLY_64_BIT = 2
} bad_handle_where;

typedef struct bad_handle_case {
  const char* name;
  double handle;
  bad_handle_where where;
} bad_handle_case;

/* The handles the derived cases start from. */
typedef struct bad_handle_from {
  double live; /* a live node's handle, not the root */
} bad_handle_from;

typedef struct bad_handle_list {
  bad_handle_case cases[BAD_HANDLE_MAX];
  size_t count;
#ifdef __cplusplus
  const bad_handle_case* begin() const { return cases; }
  const bad_handle_case* end() const { return cases + count; }
#endif
} bad_handle_list;

static inline bad_handle_list bad_handles(bad_handle_from from) {
  const double live = from.live;
  bad_handle_list list = {{
      {"NaN", NAN, BAD_HANDLE_EVERYWHERE},
      {"+infinity", INFINITY, BAD_HANDLE_EVERYWHERE},
      {"-infinity", -INFINITY, BAD_HANDLE_EVERYWHERE},
      {"-1", -1.0, BAD_HANDLE_EVERYWHERE},
      {"0.25", 0.25, BAD_HANDLE_EVERYWHERE},
      {"0.5", 0.5, BAD_HANDLE_EVERYWHERE},
      {"1", 1.0, BAD_HANDLE_EVERYWHERE},
      {"7", 7.0, BAD_HANDLE_EVERYWHERE},
      {"4096", 4096.0, BAD_HANDLE_EVERYWHERE},
      {"65535, below the lowest handle", 65535.0, BAD_HANDLE_EVERYWHERE},
      {"2^32", 4294967296.0, BAD_HANDLE_ONLY_32_BIT},
      {"2^53, no longer exact in a real", 9007199254740992.0, BAD_HANDLE_EVERYWHERE},
      {"2^54", 18014398509481984.0, BAD_HANDLE_EVERYWHERE},
      {"2^64", 18446744073709551616.0, BAD_HANDLE_EVERYWHERE},
      {"live + 0.5", live + 0.5, BAD_HANDLE_EVERYWHERE},
      {"live negated", -live, BAD_HANDLE_EVERYWHERE},
      {"live + 1, misaligned", live + 1, BAD_HANDLE_EVERYWHERE},
  }, 0};
  while (list.count < BAD_HANDLE_MAX && list.cases[list.count].name) ++list.count;
  return list;
}

/* Whether the case names no node in this process. */
static inline int bad_handle_here(const bad_handle_case* c) {
  switch (c->where) {
    case BAD_HANDLE_ONLY_32_BIT: return sizeof(void*) == 4;
    case BAD_HANDLE_ONLY_64_BIT: return sizeof(void*) == 8;
    default: return 1;
  }
}

#endif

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
#define BAD_HANDLE_MAX 40

typedef enum bad_handle_where {
  BAD_HANDLE_EVERYWHERE = 0,
  BAD_HANDLE_ONLY_32_BIT = 1, /* past a 32-bit address range; a plausible address in 64 bits */
  BAD_HANDLE_ONLY_64_BIT = 2,
  BAD_HANDLE_NOT_AT_HAND = 3  /* derived from a handle the caller did not give */
} bad_handle_where;

typedef struct bad_handle_case {
  const char* name;
  double handle;
  bad_handle_where where;
} bad_handle_case;

/* The handles the derived cases start from; 0 for one the caller has not at hand. */
typedef struct bad_handle_from {
  double live;     /* a live node's handle, not the root */
  double released; /* the handle of a node removed since */
  double text;     /* the address of a node's text, as a real */
  double host_data;  /* addresses in the host's own memory: a static variable, */
  double host_stack; /* its stack, */
  double host_heap;  /* its heap */
  double host_code;  /* and its code */
  double unmapped; /* an address at which nothing is mapped */
  double root;     /* the address of the root node itself */
} bad_handle_from;

/* Where a case derived from `from_field` applies. */
static inline bad_handle_where bad_handle_given(double from_field) {
  return from_field != 0 ? BAD_HANDLE_EVERYWHERE : BAD_HANDLE_NOT_AT_HAND;
}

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
      {"65535", 65535.0, BAD_HANDLE_EVERYWHERE},
      {"2^32", 4294967296.0, BAD_HANDLE_ONLY_32_BIT},
      {"2^53, no longer exact in a real", 9007199254740992.0, BAD_HANDLE_EVERYWHERE},
      {"2^54", 18014398509481984.0, BAD_HANDLE_EVERYWHERE},
      {"2^64", 18446744073709551616.0, BAD_HANDLE_EVERYWHERE},
      {"live + 0.5", live + 0.5, BAD_HANDLE_EVERYWHERE},
      {"live negated", -live, BAD_HANDLE_EVERYWHERE},
      {"live + 1, inside a node", live + 1, BAD_HANDLE_EVERYWHERE},
      {"live + 4, inside a node", live + 4, BAD_HANDLE_EVERYWHERE},
      {"live + 8, inside a node", live + 8, BAD_HANDLE_EVERYWHERE},
      {"2^47, past the user address space", 140737488355328.0, BAD_HANDLE_EVERYWHERE},
      {"2^51, the least name", 2251799813685248.0, BAD_HANDLE_EVERYWHERE},
      {"2^52 - 2, the greatest name but the root's", 4503599627370494.0, BAD_HANDLE_EVERYWHERE},
      {"2^52", 4503599627370496.0, BAD_HANDLE_EVERYWHERE},
      {"live + 2^51", live + 2251799813685248.0, BAD_HANDLE_EVERYWHERE},
      {"live - 2^51", live - 2251799813685248.0, BAD_HANDLE_EVERYWHERE},
      {"a removed node's handle", from.released, bad_handle_given(from.released)},
      {"a node's text", from.text, bad_handle_given(from.text)},
      {"the host's static data", from.host_data, bad_handle_given(from.host_data)},
      {"the host's stack", from.host_stack, bad_handle_given(from.host_stack)},
      {"the host's heap", from.host_heap, bad_handle_given(from.host_heap)},
      {"the host's code", from.host_code, bad_handle_given(from.host_code)},
      {"unmapped memory", from.unmapped, bad_handle_given(from.unmapped)},
      {"the root's own address", from.root, bad_handle_given(from.root)},
  }, 0};
  while (list.count < BAD_HANDLE_MAX && list.cases[list.count].name) ++list.count;
  return list;
}

/* Whether the case names no node in this process. */
static inline int bad_handle_here(const bad_handle_case* c) {
  switch (c->where) {
    case BAD_HANDLE_ONLY_32_BIT: return sizeof(void*) == 4;
    case BAD_HANDLE_ONLY_64_BIT: return sizeof(void*) == 8;
    case BAD_HANDLE_NOT_AT_HAND: return 0;
    default: return 1;
  }
}

#endif

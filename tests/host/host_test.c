/*
 * The host check: loads the built library by path, as a host program does, and checks
 * its behaviour through the twelve exports only, unload and reload included.
 * Usage: vornik_host PATH-TO-LIBRARY [DEPTH]
 * With DEPTH, a chain that deep is left in the tree at the first unload: releasing it
 * must not take stack in proportion to the depth.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bad_handles.h"
#include "host_api.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif
#include <stdint.h>

static host_api V;
static int passed, failed;
/* The table case being checked, named with each failure; null outside a table. */
static const char* check_case;

static void check_failed(const char* file, int line, const char* what) {
  ++failed;
  fprintf(stderr, "%s:%d: check failed: %s", file, line, what);
  if (check_case) fprintf(stderr, " [case %s]", check_case);
}

static int same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

/* One comparison per check, so that a failure names it and prints both sides. */
enum comparison { EQUAL, NOT_EQUAL, SAME_BITS };

static void check_real(const char* file, int line, const char* what, double got, double expected,
                       enum comparison how) {
  int ok = how == EQUAL ? got == expected : how == NOT_EQUAL ? got != expected : same_bits(got, expected);
  if (ok) {
    ++passed;
    return;
  }
  check_failed(file, line, what);
  fprintf(stderr, ": got %.17g, %s %.17g\n", got, how == NOT_EQUAL ? "must differ from" : "expected",
          expected);
}

static void check_text(const char* file, int line, const char* what, const char* got, const char* expected) {
  if (got && strcmp(got, expected) == 0) {
    ++passed;
    return;
  }
  check_failed(file, line, what);
  if (got)
    fprintf(stderr, ": got \"%.60s\" (%lu bytes), expected \"%.60s\"\n", got, (unsigned long)strlen(got),
            expected);
  else
    fprintf(stderr, ": got null, expected \"%.60s\"\n", expected);
}

static void check_pointer(const char* file, int line, const char* what, const void* got, const void* expected) {
  if (got == expected) {
    ++passed;
    return;
  }
  check_failed(file, line, what);
  fprintf(stderr, ": got %p, expected %p\n", got, expected);
}

#define CHECK(cond)                                    \
  do {                                                 \
    if (cond) {                                        \
      ++passed;                                        \
    } else {                                           \
      check_failed(__FILE__, __LINE__, #cond);         \
      fputc('\n', stderr);                             \
    }                                                  \
  } while (0)
#define CHECK_EQ(got, expected) check_real(__FILE__, __LINE__, #got " == " #expected, got, expected, EQUAL)
#define CHECK_NE(got, other) check_real(__FILE__, __LINE__, #got " != " #other, got, other, NOT_EQUAL)
#define CHECK_BITS(got, expected) \
  check_real(__FILE__, __LINE__, #got " has the bits of " #expected, got, expected, SAME_BITS)
#define CHECK_TEXT(got, expected) check_text(__FILE__, __LINE__, #got " is " #expected, got, expected)
#define CHECK_POINTER(got, expected) check_pointer(__FILE__, __LINE__, #got " == " #expected, got, expected)

/* Every child's parent is the node it was found under, and the counts match. Returns
 * the number of nodes below `node`, or -1 on the first inconsistency. */
static long walk(double node) {
  long total = 0;
  double n = V.Childs(node), i;
  for (i = 0; i < n; ++i) {
    double child = V.GetChild(node, i);
    long below;
    if (child == 0 || V.GetParent(child) != node) return -1;
    below = walk(child);
    if (below < 0) return -1;
    total += 1 + below;
  }
  return V.GetChild(node, n) == 0 ? total : -1;
}

static double make(double parent, double value) {
  double h = V.Create(parent);
  V.SetReal(h, value);
  return h;
}

static void check_exports_and_ordinals(void) {
  int i;
  for (i = 0; i < VORNIK_EXPORT_COUNT; ++i) {
    void* by_ordinal = host_ordinal(V.library, i + 1);
#ifdef _WIN32
    check_case = host_export_names[i];
    CHECK_POINTER(by_ordinal, host_symbol(V.library, host_export_names[i]));
#else
    (void)by_ordinal;
#endif
  }
  check_case = NULL;
#ifdef _WIN32
  CHECK_POINTER(host_ordinal(V.library, VORNIK_EXPORT_COUNT + 1), NULL);
#endif
}

static void check_create_and_walk(void) {
  double a, b, c, d;
  CHECK_EQ(V.Childs(0), 0);
  CHECK_EQ(V.GetChild(0, 0), 0);
  CHECK_EQ(V.GetParent(0), 0);

  a = V.Create(0);
  CHECK_NE(a, 0);
  CHECK_EQ(a, floor(a));
  CHECK(a > 0);
  CHECK_EQ(V.Childs(0), 1);
  CHECK_EQ(V.GetChild(0, 0), a);
  CHECK_EQ(V.GetParent(a), 0);
  CHECK_EQ(V.Childs(a), 0);
  CHECK_EQ(V.GetType(a), 1);
  CHECK_BITS(V.GetReal(a), 0.0);

  b = V.Create(a);
  c = V.Create(a);
  CHECK_EQ(V.Childs(a), 2);
  CHECK_EQ(V.Childs(0), 1);
  CHECK_EQ(V.GetChild(a, 0), b);
  CHECK_EQ(V.GetChild(a, 1), c);
  CHECK_EQ(V.GetChild(a, 2), 0);
  CHECK_EQ(V.GetParent(b), a);
  CHECK_EQ(V.GetParent(c), a);
  CHECK_EQ(V.GetChild(a, 1.99), c);
  CHECK_EQ(V.GetChild(a, 0.5), b);
  CHECK_EQ(V.GetChild(a, -0.0), b);
  CHECK_EQ(V.GetChild(a, -0.5), 0);
  CHECK_EQ(V.GetChild(a, -1), 0);
  CHECK_EQ(V.GetChild(a, 4294967296.0), 0);
  CHECK_EQ(V.GetChild(a, 4294967297.0), 0);
  CHECK_EQ(V.GetChild(a, INFINITY), 0);
  CHECK_EQ(V.GetChild(a, NAN), 0);
  CHECK_EQ(V.GetChild(a, -INFINITY), 0);
  CHECK_EQ(V.GetChild(0, 1), 0);

  d = V.Create(-0.0);
  CHECK_EQ(V.Childs(0), 2);
  CHECK_EQ(V.GetChild(0, 0), a);
  CHECK_EQ(V.GetChild(0, 1), d);
  CHECK_EQ(walk(0), 4);
  CHECK_EQ(V.Free(0), 1);
  CHECK_EQ(V.Childs(0), 0);
}

static void check_values(void) {
  static const double reals[] = {0.0, -0.0, 1.5, -2.25, 1e308, 4.9e-324, -4.9e-324, 2.2250738585072009e-308};
  double inf = INFINITY;
  double n = V.Create(0), other = V.Create(0);
  size_t i;
  char buffer[64];
  const char* lent;
  const char* other_text;

  for (i = 0; i < sizeof reals / sizeof reals[0]; ++i) {
    CHECK_EQ(V.SetReal(n, reals[i]), 1);
    CHECK_EQ(V.GetType(n), 1);
    CHECK_BITS(V.GetReal(n), reals[i]);
    CHECK_POINTER(V.GetString(n), NULL);
  }
  CHECK_EQ(V.SetReal(n, inf), 1);
  CHECK_EQ(V.GetReal(n), inf);
  CHECK_EQ(V.SetReal(n, -inf), 1);
  CHECK_EQ(V.GetReal(n), -inf);
  CHECK_EQ(V.SetReal(n, NAN), 1);
  CHECK(isnan(V.GetReal(n)));

  /* The host reuses its buffer right after each call. */
  strcpy(buffer, "first text");
  CHECK_EQ(V.SetString(n, buffer), 1);
  memset(buffer, 'x', sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  lent = V.GetString(n);
  CHECK_EQ(V.GetType(n), 2);
  CHECK_TEXT(lent, "first text");
  CHECK_EQ(V.GetReal(n), 0);
  CHECK_POINTER(V.GetString(n), lent);

  /* The lent pointer survives work on other nodes and moves of its node. */
  strcpy(buffer, "other");
  V.SetString(other, buffer);
  other_text = V.GetString(other);
  V.Create(n);
  V.Create(other);
  CHECK_EQ(V.CaptureChild(other, n), 1);
  CHECK_EQ(V.CaptureChild(0, n), 1);
  CHECK_POINTER(V.GetString(n), lent);
  CHECK_TEXT(lent, "first text");
  CHECK_POINTER(V.GetString(other), other_text);

  /* Passing back the lent pointer, or a pointer into it. */
  CHECK_EQ(V.SetString(n, lent), 1);
  CHECK_TEXT(V.GetString(n), "first text");
  lent = V.GetString(n);
  CHECK_EQ(V.SetString(n, lent + 6), 1);
  CHECK_TEXT(V.GetString(n), "text");

  CHECK_EQ(V.SetString(n, NULL), 1);
  CHECK_EQ(V.GetType(n), 2);
  CHECK_TEXT(V.GetString(n), "");
  CHECK_EQ(V.SetString(n, ""), 1);
  CHECK_EQ(V.GetType(n), 2);
  CHECK_TEXT(V.GetString(n), "");

  { /* Every byte value 1..255, and a text of several megabytes. */
    char all[256];
    size_t big_size = 3u << 20;
    char* big = (char*)malloc(big_size + 1);
    for (i = 0; i < 255; ++i) all[i] = (char)(i + 1);
    all[255] = '\0';
    CHECK_EQ(V.SetString(n, all), 1);
    CHECK_TEXT(V.GetString(n), all);
    for (i = 0; i < big_size; ++i) big[i] = (char)('a' + i % 26);
    big[big_size] = '\0';
    CHECK_EQ(V.SetString(n, big), 1);
    memset(big, 'z', big_size);
    lent = V.GetString(n);
    CHECK(lent != NULL);
    if (lent) {
      CHECK_EQ((double)strlen(lent), (double)big_size);
      CHECK_EQ(lent[0], 'a');
      if (strlen(lent) == big_size) CHECK_EQ(lent[big_size - 1], (char)('a' + (big_size - 1) % 26));
    }
    free(big);
  }

  /* The root holds no value and cannot be given one. */
  CHECK_EQ(V.SetReal(0, 5), 0);
  CHECK_EQ(V.SetString(0, "x"), 0);
  CHECK_EQ(V.SetString(-0.0, NULL), 0);
  CHECK_EQ(V.GetType(0), 0);
  CHECK_EQ(V.GetReal(0), 0);
  CHECK_POINTER(V.GetString(0), NULL);
  V.Free(0);
}

static void check_removal(void) {
  double kids[5], a, g, chain;
  int i;
  for (i = 0; i < 5; ++i) kids[i] = make(0, i);
  /* [0 1 2 3 4] -> destroy middle, first, last */
  CHECK_EQ(V.Destroy(kids[2]), 1);
  CHECK_EQ(V.Childs(0), 4);
  CHECK_EQ(V.GetChild(0, 2), kids[3]);
  CHECK_EQ(V.Destroy(kids[0]), 1);
  CHECK_EQ(V.GetChild(0, 0), kids[1]);
  CHECK_EQ(V.Destroy(kids[4]), 1);
  CHECK_EQ(V.Childs(0), 2);
  CHECK_EQ(V.GetChild(0, 1), kids[3]);
  CHECK_EQ(V.GetReal(kids[1]), 1);
  CHECK_EQ(V.GetReal(kids[3]), 3);
  CHECK_EQ(V.Destroy(0), 0);
  CHECK_EQ(V.Destroy(-0.0), 0);
  CHECK_EQ(V.Childs(0), 2);

  /* A subtree goes with its node; the parent loses exactly one child. */
  a = V.Create(kids[1]);
  g = V.Create(a);
  V.Create(g);
  V.SetString(g, "grandchild");
  CHECK_EQ(V.Destroy(kids[1]), 1);
  CHECK_EQ(V.Childs(0), 1);
  CHECK_EQ(V.GetChild(0, 0), kids[3]);
  CHECK_EQ(V.Destroy(kids[3]), 1);
  CHECK_EQ(V.Childs(0), 0);
  CHECK_EQ(V.GetChild(0, 0), 0);

  /* Free keeps the node, its value, parent and place. */
  a = make(0, 7);
  g = V.Create(a);
  V.Create(g);
  V.Create(a);
  CHECK_EQ(V.Free(a), 1);
  CHECK_EQ(V.Childs(a), 0);
  CHECK_EQ(V.GetReal(a), 7);
  CHECK_EQ(V.GetChild(0, 0), a);
  CHECK_EQ(V.Free(a), 1);
  CHECK_EQ(V.Childs(a), 0);
  g = V.Create(a);
  CHECK_EQ(V.GetChild(a, 0), g);

  /* A deep chain, released by Free from its top, then by the root's Free. */
  chain = V.Create(0);
  {
    double top = chain;
    for (i = 0; i < 200000; ++i) chain = V.Create(chain);
    CHECK_EQ(V.Free(top), 1);
    CHECK_EQ(V.Childs(top), 0);
  }
  CHECK_EQ(V.Free(0), 1);
  CHECK_EQ(V.Childs(0), 0);
  CHECK_EQ(V.GetChild(0, 0), 0);
  CHECK_EQ(V.Free(0), 1);
}

static void check_moving(void) {
  double a, b, c, x, y, g, p;
  /* root: [a [x [g]] [y]], [b], [c] */
  a = make(0, 1);
  b = make(0, 2);
  c = make(0, 3);
  x = make(a, 10);
  y = make(a, 11);
  g = make(x, 100);

  CHECK_EQ(V.CaptureChild(b, 0), 0);
  CHECK_EQ(V.CaptureChild(0, 0), 0);
  CHECK_EQ(V.CaptureChild(0, a), 0); /* already there */
  CHECK_EQ(V.GetChild(0, 0), a);
  CHECK_EQ(V.CaptureChild(a, x), 0); /* keeps its place */
  CHECK_EQ(V.GetChild(a, 0), x);
  CHECK_EQ(V.CaptureChild(a, a), 0);
  CHECK_EQ(V.GetParent(a), 0);
  CHECK_EQ(walk(0), 6);

  /* Ordinary move with subtree. */
  CHECK_EQ(V.CaptureChild(c, a), 1);
  CHECK_EQ(V.GetParent(a), c);
  CHECK_EQ(V.Childs(a), 2);
  CHECK_EQ(V.GetParent(x), a);
  CHECK_EQ(V.GetChild(a, 1), y);
  CHECK_EQ(V.Childs(0), 2);
  CHECK_EQ(V.GetChild(0, 0), b);
  CHECK_EQ(V.GetChild(0, 1), c);
  /* To the root. */
  CHECK_EQ(V.CaptureChild(0, x), 1);
  CHECK_EQ(V.GetParent(x), 0);
  CHECK_EQ(V.GetChild(0, 2), x);
  CHECK_EQ(V.GetParent(g), x);
  CHECK_EQ(V.Childs(a), 1);
  /* Under its own child: a's children go up to c, a goes under y alone. */
  CHECK_EQ(V.CaptureChild(y, a), 1);
  CHECK_EQ(V.GetParent(y), c);
  CHECK_EQ(V.GetParent(a), y);
  CHECK_EQ(V.Childs(a), 0);
  CHECK_EQ(V.GetChild(c, 0), y);
  CHECK_EQ(V.Childs(c), 1);
  CHECK_EQ(V.GetReal(a), 1);
  /* Under a grandchild: p -> [q -> [r]]; move p under r. */
  p = make(0, 50);
  {
    double q = make(p, 51), r = make(q, 52), s = make(p, 53);
    CHECK_EQ(V.CaptureChild(r, p), 1);
    CHECK_EQ(V.GetParent(q), 0);
    CHECK_EQ(V.GetParent(s), 0);
    CHECK_EQ(V.GetParent(r), q);
    CHECK_EQ(V.GetParent(p), r);
    CHECK_EQ(V.GetChild(0, V.Childs(0) - 2), q);
    CHECK_EQ(V.GetChild(0, V.Childs(0) - 1), s);
    CHECK_EQ(V.Childs(p), 0);
    CHECK_EQ(V.GetReal(p), 50);
    CHECK_EQ(V.GetReal(r), 52);
  }
  CHECK_EQ(walk(0), 10);
  V.Free(0);
}

static double address_as_handle(const void* p) { return (double)(uintptr_t)p; }

/* An address at which nothing is mapped: a page mapped and given back. */
static double unmapped_address(void) {
#ifdef _WIN32
  void* page = VirtualAlloc(NULL, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!page) return 0;
  VirtualFree(page, 0, MEM_RELEASE);
#else
  void* page = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 0;
  munmap(page, 4096);
#endif
  return address_as_handle(page);
}

/* Every handle position of every function refuses `h`, and nothing changes. */
static void check_names_nothing(double h, double live) {
  CHECK_EQ(V.CaptureChild(h, live), 0);
  CHECK_EQ(V.CaptureChild(0, h), 0);
  CHECK_EQ(V.CaptureChild(live, h), 0);
  CHECK_EQ(V.Childs(h), 0);
  CHECK_EQ(V.Create(h), 0);
  CHECK_EQ(V.Destroy(h), 0);
  CHECK_EQ(V.Free(h), 0);
  CHECK_EQ(V.GetChild(h, 0), 0);
  CHECK_EQ(V.GetParent(h), 0);
  CHECK_EQ(V.GetReal(h), 0);
  CHECK_POINTER(V.GetString(h), NULL);
  CHECK_EQ(V.GetType(h), 0);
  CHECK_EQ(V.SetReal(h, 1), 0);
  CHECK_EQ(V.SetString(h, "x"), 0);
}

static int static_variable = 7;

/* Reals that name no node, of every kind this program can make: from the shared table,
 * with a removed node's handle, a text's address, this program's own memory and an
 * unmapped address. */
static void check_bad_handles(void) {
  double live = V.Create(0);
  double child = V.Create(live);
  int stack_variable = 7;
  int* heap_block = malloc(sizeof *heap_block);
  bad_handle_from from = {0};
  bad_handle_list bad;
  size_t i;
  V.SetString(live, "kept");
  V.SetReal(child, 2.5);
  from.live = live;
  from.released = V.Create(0);
  V.Destroy(from.released);
  from.text = address_as_handle(V.GetString(live));
  from.host_data = address_as_handle(&static_variable);
  from.host_stack = address_as_handle(&stack_variable);
  from.host_heap = address_as_handle(heap_block);
  from.host_code = address_as_handle((const void*)(uintptr_t)&check_bad_handles);
  from.unmapped = unmapped_address();
  bad = bad_handles(from);
  for (i = 0; i < bad.count; ++i) {
    if (!bad_handle_here(&bad.cases[i])) continue;
    check_case = bad.cases[i].name;
    check_names_nothing(bad.cases[i].handle, live);
  }
  check_case = NULL;
  CHECK_EQ(V.Childs(0), 1);
  CHECK_EQ(V.GetChild(0, 0), live);
  CHECK_EQ(V.GetChild(live, 0), child);
  CHECK_TEXT(V.GetString(live), "kept");
  CHECK_EQ(V.GetReal(child), 2.5);
  CHECK_EQ(static_variable, 7);
  CHECK_EQ(stack_variable, 7);
  free(heap_block);
  V.Free(0);
}

/* Handles kept after their nodes went, as a script keeps them by mistake. */
static void check_released_handles(void) {
  double a, b, c, kept, stale[4];
  int i, reused = 0;

  /* The commonest mistake: the tree was empty in between, and a new node was made. */
  a = V.Create(0);
  CHECK_EQ(V.Destroy(a), 1);
  b = V.Create(0);
  CHECK_NE(b, a);
  CHECK_EQ(V.SetReal(b, 2), 1);
  CHECK_EQ(V.SetReal(a, 99), 0);
  CHECK_EQ(V.GetReal(b), 2);
  CHECK_EQ(V.Create(a), 0);
  CHECK_EQ(V.Free(b), 1);
  c = V.Create(b);
  CHECK_EQ(V.CaptureChild(a, c), 0);
  CHECK_EQ(V.GetParent(c), b);
  V.Free(0);

  /* Every way a node goes. */
  a = V.Create(0);
  stale[0] = V.Create(a);            /* destroyed */
  V.SetString(stale[0], "gone");
  V.Destroy(stale[0]);
  b = V.Create(a);
  stale[1] = V.Create(b);            /* below a destroyed node */
  V.Destroy(b);
  b = V.Create(a);
  stale[2] = V.Create(b);            /* freed with its parent's children */
  V.Free(b);
  c = V.Create(0);
  stale[3] = V.Create(a);            /* moved, then destroyed with its new parent */
  V.CaptureChild(c, stale[3]);
  V.Destroy(c);
  kept = V.Create(a);
  V.SetString(kept, "kept");
  for (i = 0; i < 4; ++i) {
    check_names_nothing(stale[i], kept);
  }
  CHECK_TEXT(V.GetString(kept), "kept");

  /* Still refused through the next 1024 creations. */
  for (i = 0; i < 1024; ++i) {
    double made = V.Create(kept);
    int k;
    for (k = 0; k < 4; ++k) reused += made == stale[k];
    if (i % 2) V.Destroy(made);
  }
  CHECK_EQ(reused, 0);
  for (i = 0; i < 4; ++i) CHECK_EQ(V.GetType(stale[i]), 0);
  V.Free(0);
}

int main(int argc, char** argv) {
  double a, depth = 0, i, before_unload[3];
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY [DEPTH]\n", argv[0]);
    return 2;
  }
  if (host_load(&V, argv[1]) != 0) {
    fprintf(stderr, "cannot load %s with all twelve functions\n", argv[1]);
    return 1;
  }
  check_exports_and_ordinals();
  check_create_and_walk();
  check_values();
  check_removal();
  check_moving();
  check_bad_handles();
  check_released_handles();

  /* Unload with a populated tree; a new load starts with an empty root, and the handles
   * of the old tree name nothing in it. */
  a = V.Create(0);
  before_unload[0] = a;
  before_unload[1] = V.Create(a);
  V.SetString(before_unload[1], "released at unload");
  before_unload[2] = V.Create(V.Create(a));
  if (argc == 3) depth = atof(argv[2]);
  for (i = 0; i < depth; ++i) a = V.Create(a);
  CHECK_NE(V.GetChild(0, 0), 0);
  CHECK_EQ(V.Childs(0), 1);
  CHECK_EQ(host_unload(&V), 0);
  if (host_load(&V, argv[1]) != 0) {
    fprintf(stderr, "cannot load %s again\n", argv[1]);
    return 1;
  }
  CHECK_EQ(V.Childs(0), 0);
  CHECK_EQ(V.GetChild(0, 0), 0);
  for (i = 0; i < 3; ++i) {
    CHECK_EQ(V.GetType(before_unload[(int)i]), 0);
    CHECK_EQ(V.Childs(before_unload[(int)i]), 0);
    CHECK_EQ(V.Create(before_unload[(int)i]), 0);
  }
  CHECK_EQ(V.Childs(0), 0);
  V.Create(0);
  CHECK_EQ(host_unload(&V), 0);

  printf("host checks: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

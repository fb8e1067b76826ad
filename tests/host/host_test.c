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

#include "host_api.h"

static host_api V;
static int passed, failed;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (cond) {                                                       \
      ++passed;                                                       \
    } else {                                                          \
      ++failed;                                                       \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                 \
  } while (0)

static int same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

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
  for (i = 0; i < 12; ++i) {
    void* by_ordinal = host_ordinal(V.library, i + 1);
#ifdef _WIN32
    CHECK(by_ordinal == host_symbol(V.library, host_export_names[i]));
#else
    (void)by_ordinal;
#endif
  }
#ifdef _WIN32
  CHECK(host_ordinal(V.library, 13) == NULL);
#endif
}

static void check_create_and_walk(void) {
  double a, b, c, d;
  CHECK(V.Childs(0) == 0);
  CHECK(V.GetChild(0, 0) == 0);
  CHECK(V.GetParent(0) == 0);

  a = V.Create(0);
  CHECK(a != 0 && a == floor(a) && a > 0);
  CHECK(V.Childs(0) == 1);
  CHECK(V.GetChild(0, 0) == a);
  CHECK(V.GetParent(a) == 0);
  CHECK(V.Childs(a) == 0);
  CHECK(V.GetType(a) == 1 && same_bits(V.GetReal(a), 0.0));

  b = V.Create(a);
  c = V.Create(a);
  CHECK(V.Childs(a) == 2 && V.Childs(0) == 1);
  CHECK(V.GetChild(a, 0) == b && V.GetChild(a, 1) == c && V.GetChild(a, 2) == 0);
  CHECK(V.GetParent(b) == a && V.GetParent(c) == a);
  CHECK(V.GetChild(a, 1.99) == c && V.GetChild(a, 0.5) == b && V.GetChild(a, -0.0) == b);
  CHECK(V.GetChild(a, -0.5) == 0 && V.GetChild(a, -1) == 0);
  CHECK(V.GetChild(a, 4294967296.0) == 0 && V.GetChild(a, 4294967297.0) == 0);
  CHECK(V.GetChild(a, INFINITY) == 0 && V.GetChild(a, NAN) == 0 && V.GetChild(a, -INFINITY) == 0);
  CHECK(V.GetChild(0, 1) == 0);

  d = V.Create(-0.0);
  CHECK(V.Childs(0) == 2 && V.GetChild(0, 0) == a && V.GetChild(0, 1) == d);
  CHECK(walk(0) == 4);
  CHECK(V.Free(0) == 1 && V.Childs(0) == 0);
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
    CHECK(V.SetReal(n, reals[i]) == 1);
    CHECK(V.GetType(n) == 1 && same_bits(V.GetReal(n), reals[i]) && V.GetString(n) == NULL);
  }
  CHECK(V.SetReal(n, inf) == 1 && V.GetReal(n) == inf);
  CHECK(V.SetReal(n, -inf) == 1 && V.GetReal(n) == -inf);
  CHECK(V.SetReal(n, NAN) == 1 && isnan(V.GetReal(n)));

  /* The host reuses its buffer right after each call. */
  strcpy(buffer, "first text");
  CHECK(V.SetString(n, buffer) == 1);
  memset(buffer, 'x', sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  lent = V.GetString(n);
  CHECK(V.GetType(n) == 2 && lent && strcmp(lent, "first text") == 0 && V.GetReal(n) == 0);
  CHECK(V.GetString(n) == lent);

  /* The lent pointer survives work on other nodes and moves of its node. */
  strcpy(buffer, "other");
  V.SetString(other, buffer);
  other_text = V.GetString(other);
  V.Create(n);
  V.Create(other);
  CHECK(V.CaptureChild(other, n) == 1);
  CHECK(V.CaptureChild(0, n) == 1);
  CHECK(V.GetString(n) == lent && strcmp(lent, "first text") == 0);
  CHECK(V.GetString(other) == other_text);

  /* Passing back the lent pointer, or a pointer into it. */
  CHECK(V.SetString(n, lent) == 1 && strcmp(V.GetString(n), "first text") == 0);
  lent = V.GetString(n);
  CHECK(V.SetString(n, lent + 6) == 1 && strcmp(V.GetString(n), "text") == 0);

  CHECK(V.SetString(n, NULL) == 1 && V.GetType(n) == 2 && strcmp(V.GetString(n), "") == 0);
  CHECK(V.SetString(n, "") == 1 && V.GetType(n) == 2 && V.GetString(n)[0] == '\0');

  { /* Every byte value 1..255, and a text of several megabytes. */
    char all[256];
    size_t big_size = 3u << 20;
    char* big = (char*)malloc(big_size + 1);
    for (i = 0; i < 255; ++i) all[i] = (char)(i + 1);
    all[255] = '\0';
    CHECK(V.SetString(n, all) == 1 && memcmp(V.GetString(n), all, 256) == 0);
    for (i = 0; i < big_size; ++i) big[i] = (char)('a' + i % 26);
    big[big_size] = '\0';
    CHECK(V.SetString(n, big) == 1);
    memset(big, 'z', big_size);
    lent = V.GetString(n);
    CHECK(strlen(lent) == big_size && lent[0] == 'a' && lent[big_size - 1] == (char)('a' + (big_size - 1) % 26));
    free(big);
  }

  /* The root holds no value and cannot be given one. */
  CHECK(V.SetReal(0, 5) == 0 && V.SetString(0, "x") == 0 && V.SetString(-0.0, NULL) == 0);
  CHECK(V.GetType(0) == 0 && V.GetReal(0) == 0 && V.GetString(0) == NULL);
  V.Free(0);
}

static void check_removal(void) {
  double kids[5], a, g, chain;
  int i;
  for (i = 0; i < 5; ++i) kids[i] = make(0, i);
  /* [0 1 2 3 4] -> destroy middle, first, last */
  CHECK(V.Destroy(kids[2]) == 1);
  CHECK(V.Childs(0) == 4 && V.GetChild(0, 2) == kids[3]);
  CHECK(V.Destroy(kids[0]) == 1 && V.GetChild(0, 0) == kids[1]);
  CHECK(V.Destroy(kids[4]) == 1 && V.Childs(0) == 2 && V.GetChild(0, 1) == kids[3]);
  CHECK(V.GetReal(kids[1]) == 1 && V.GetReal(kids[3]) == 3);
  CHECK(V.Destroy(0) == 0 && V.Destroy(-0.0) == 0 && V.Childs(0) == 2);

  /* A subtree goes with its node; the parent loses exactly one child. */
  a = V.Create(kids[1]);
  g = V.Create(a);
  V.Create(g);
  V.SetString(g, "grandchild");
  CHECK(V.Destroy(kids[1]) == 1 && V.Childs(0) == 1 && V.GetChild(0, 0) == kids[3]);
  CHECK(V.Destroy(kids[3]) == 1 && V.Childs(0) == 0 && V.GetChild(0, 0) == 0);

  /* Free keeps the node, its value, parent and place. */
  a = make(0, 7);
  g = V.Create(a);
  V.Create(g);
  V.Create(a);
  CHECK(V.Free(a) == 1 && V.Childs(a) == 0 && V.GetReal(a) == 7 && V.GetChild(0, 0) == a);
  CHECK(V.Free(a) == 1 && V.Childs(a) == 0);
  g = V.Create(a);
  CHECK(V.GetChild(a, 0) == g);

  /* A deep chain, released by Free from its top, then by the root's Free. */
  chain = V.Create(0);
  {
    double top = chain;
    for (i = 0; i < 200000; ++i) chain = V.Create(chain);
    CHECK(V.Free(top) == 1 && V.Childs(top) == 0);
  }
  CHECK(V.Free(0) == 1 && V.Childs(0) == 0 && V.GetChild(0, 0) == 0);
  CHECK(V.Free(0) == 1);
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

  CHECK(V.CaptureChild(b, 0) == 0 && V.CaptureChild(0, 0) == 0);
  CHECK(V.CaptureChild(0, a) == 0 && V.GetChild(0, 0) == a);          /* already there */
  CHECK(V.CaptureChild(a, x) == 0 && V.GetChild(a, 0) == x);          /* keeps its place */
  CHECK(V.CaptureChild(a, a) == 0 && V.GetParent(a) == 0 && walk(0) == 6);

  /* Ordinary move with subtree. */
  CHECK(V.CaptureChild(c, a) == 1);
  CHECK(V.GetParent(a) == c && V.Childs(a) == 2 && V.GetParent(x) == a && V.GetChild(a, 1) == y);
  CHECK(V.Childs(0) == 2 && V.GetChild(0, 0) == b && V.GetChild(0, 1) == c);
  /* To the root. */
  CHECK(V.CaptureChild(0, x) == 1 && V.GetParent(x) == 0 && V.GetChild(0, 2) == x);
  CHECK(V.GetParent(g) == x && V.Childs(a) == 1);
  /* Under its own child: a's children go up to c, a goes under y alone. */
  CHECK(V.CaptureChild(y, a) == 1);
  CHECK(V.GetParent(y) == c && V.GetParent(a) == y && V.Childs(a) == 0);
  CHECK(V.GetChild(c, 0) == y && V.Childs(c) == 1 && V.GetReal(a) == 1);
  /* Under a grandchild: p -> [q -> [r]]; move p under r. */
  p = make(0, 50);
  {
    double q = make(p, 51), r = make(q, 52), s = make(p, 53);
    CHECK(V.CaptureChild(r, p) == 1);
    CHECK(V.GetParent(q) == 0 && V.GetParent(s) == 0 && V.GetParent(r) == q && V.GetParent(p) == r);
    CHECK(V.GetChild(0, V.Childs(0) - 2) == q && V.GetChild(0, V.Childs(0) - 1) == s);
    CHECK(V.Childs(p) == 0 && V.GetReal(p) == 50 && V.GetReal(r) == 52);
  }
  CHECK(walk(0) == 10);
  V.Free(0);
}

static void check_bad_handles(void) {
  double live = V.Create(0);
  /* 2^32 is past the address range only in a 32-bit process; the last slot holds it there
   * and repeats NaN elsewhere. */
  const double bad[] = {NAN, INFINITY, -INFINITY, -1, 0.25, 1, 7, 4096,
                        9007199254740992.0, 18446744073709551616.0, live + 0.5, -live,
                        sizeof(void*) == 4 ? 4294967296.0 : NAN};
  size_t i;
  V.SetString(live, "kept");
  for (i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
    double h = bad[i];
    CHECK(V.CaptureChild(h, live) == 0 && V.CaptureChild(0, h) == 0);
    CHECK(V.Childs(h) == 0 && V.Create(h) == 0 && V.Destroy(h) == 0 && V.Free(h) == 0);
    CHECK(V.GetChild(h, 0) == 0 && V.GetParent(h) == 0 && V.GetReal(h) == 0);
    CHECK(V.GetString(h) == NULL && V.GetType(h) == 0);
    CHECK(V.SetReal(h, 1) == 0 && V.SetString(h, "x") == 0);
  }
  CHECK(V.Childs(0) == 1 && V.GetChild(0, 0) == live && strcmp(V.GetString(live), "kept") == 0);
  V.Free(0);
}

int main(int argc, char** argv) {
  double a, depth = 0, i;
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

  /* Unload with a populated tree; a new load starts with an empty root. */
  a = V.Create(0);
  V.SetString(V.Create(a), "released at unload");
  V.Create(V.Create(a));
  if (argc == 3) depth = atof(argv[2]);
  for (i = 0; i < depth; ++i) a = V.Create(a);
  CHECK(V.GetChild(0, 0) != 0 && V.Childs(0) == 1);
  CHECK(host_unload(&V) == 0);
  if (host_load(&V, argv[1]) != 0) {
    fprintf(stderr, "cannot load %s again\n", argv[1]);
    return 1;
  }
  CHECK(V.Childs(0) == 0 && V.GetChild(0, 0) == 0);
  V.Create(0);
  CHECK(host_unload(&V) == 0);

  printf("host checks: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

/*
 * The host check: loads the built library by path, as a host program does, and checks
 * its behaviour through the exports only, unload and reload included: the tree, the
 * text format as every build writes it, and handles: that removed ones, ones kept
 * across loads and reals near live ones name nothing, and that every kind of real
 * reaches the library as the header says.
 * Usage: vornik_host PATH-TO-LIBRARY [DEPTH]
 * With DEPTH, a chain that deep is left in the tree at the first unload: releasing it
 * must not take stack in proportion to the depth.
 */
#include <math.h>
#include <stdint.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_api.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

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

/* The exports since 2.1 through the shipped library: a find walking its matches, a
 * sort of records by a field in both orders, and the sentence of the call before. */
static void check_find_sort_and_error(void) {
  double list = V.Create(0), rows[4], at;
  static const double ages[4] = {31, 25, -1, 25}; /* -1: no age */
  int i;
  for (i = 0; i < 4; ++i) {
    rows[i] = V.Create(list);
    V.SetString(V.Create(rows[i]), i % 2 ? "odd" : "even");
    if (ages[i] >= 0) make(rows[i], ages[i]);
  }
  CHECK_EQ(V.FindChild(list, "even", 0), 0);
  CHECK_TEXT(V.GetError(), "");
  at = V.FindChild(rows[0], "even", 0);
  CHECK_EQ(V.GetIndex(at), 0);
  CHECK_EQ(V.FindChild(list, NULL, 0), 0);
  CHECK_TEXT(V.GetError(), "the text argument is null");
  CHECK_EQ(V.FindChild(list, "x", 5), 0);
  CHECK_TEXT(V.GetError(), "the from position is greater than the number of children");
  CHECK_EQ(V.SortChildren(list, 1, 1), 1);
  CHECK_TEXT(V.GetError(), "");
  /* [no age, 25, 25, 31]: the rows without the field first, ties in order */
  CHECK_EQ(V.GetChild(list, 0), rows[2]);
  CHECK_EQ(V.GetChild(list, 1), rows[1]);
  CHECK_EQ(V.GetChild(list, 2), rows[3]);
  CHECK_EQ(V.GetChild(list, 3), rows[0]);
  CHECK_EQ(V.SortChildren(list, -1, 1), 1);
  CHECK_EQ(V.GetIndex(rows[0]), 0);
  CHECK_EQ(V.GetIndex(rows[1]), 1);
  CHECK_EQ(V.GetIndex(rows[3]), 2);
  CHECK_EQ(V.GetIndex(rows[2]), 3);
  CHECK_EQ(V.SortChildren(list, 0, 1), 0);
  CHECK_TEXT(V.GetError(), "the order argument is neither 1 nor -1");
  CHECK_TEXT(V.GetError(), "the order argument is neither 1 nor -1");
  CHECK_EQ(V.Load(list, "[1,\n[2 3]]"), 0);
  CHECK_TEXT(V.GetError(), "byte 7 (line 2, column 4): expected ',' or ']'");
  CHECK_EQ(V.Destroy(list), 1);
  CHECK_EQ(V.SortChildren(list, 1, -1), 0);
  CHECK_TEXT(V.GetError(), "the parent argument names no node");
}

/* VornikFindPath through the shipped library: positions down records, a key at an
 * object, a miss with the empty sentence, and each refusal of a path with its sentence.
 *   root: [top: [0, 1: ["x"], {"a/b": [2]}]] */
static void check_find_path(void) {
  double top = V.Create(0), one, x, object, member;
  make(top, 0);
  one = make(top, 1);
  x = V.Create(one);
  V.SetString(x, "x");
  object = V.Create(top);
  CHECK_EQ(V.SetKind(object, 7), 1);
  member = V.Create(object);
  V.SetString(member, "a/b");
  CHECK_EQ(V.FindPath(top, "/2/a~1b"), make(member, 2));
  CHECK_EQ(V.FindPath(object, "/0"), 0);
  CHECK_EQ(V.FindPath(0, "/0/1/0"), x);
  CHECK_EQ(V.FindPath(top, ""), top);
  CHECK_EQ(V.FindPath(top, "/1"), one);
  CHECK_EQ(V.FindPath(top, "/01"), 0);
  CHECK_TEXT(V.GetError(), "");
  CHECK_EQ(V.FindPath(top, NULL), 0);
  CHECK_TEXT(V.GetError(), "the path argument is null");
  CHECK_EQ(V.FindPath(top, "1"), 0);
  CHECK_TEXT(V.GetError(), "the path argument is not empty and does not start with '/'");
  CHECK_EQ(V.FindPath(top, "/9/~x"), 0);
  CHECK_TEXT(V.GetError(), "the path argument has '~' not followed by 0 or 1 at byte 3");
  CHECK_EQ(V.Destroy(top), 1);
  CHECK_EQ(V.FindPath(top, ""), 0);
  CHECK_TEXT(V.GetError(), "the from argument names no node");
}

/* Ordinary JSON through the shipped library: a settings file of every kind of value
 * (its reals read exactly, whatever the host's floating-point unit), the flags, a
 * refusal with its place, and a deep array, which needs no stack. */
static void check_json_reading(void) {
  static const char settings[] =
      "\xEF\xBB\xBF{\"volume\": 0.8, \"fullscreen\": true, \"name\": \"caf\\u00e9\",\n"
      " \"keys\": {\"jump\": \"space\"}, \"recent\": [null, false, 1e-310, -0]}";
  double doc = V.LoadJSON(0, settings, 0), member, recent, deep;
  char* text;
  int i;
  CHECK_TEXT(V.GetError(), "");
  CHECK_EQ(V.GetType(doc), 7);
  CHECK_EQ(V.Childs(doc), 5);
  member = V.FindChild(doc, "volume", 0);
  CHECK_EQ(V.GetReal(V.GetChild(member, 0)), 0.8);
  CHECK_EQ(V.GetType(V.GetChild(V.FindChild(doc, "fullscreen", 0), 0)), 5);
  CHECK_TEXT(V.GetString(V.GetChild(V.FindChild(doc, "name", 0), 0)), "caf\xC3\xA9");
  recent = V.GetChild(V.FindChild(doc, "recent", 0), 0);
  CHECK_EQ(V.GetType(recent), 6);
  CHECK_EQ(V.GetType(V.GetChild(recent, 0)), 3);
  CHECK_EQ(V.GetType(V.GetChild(recent, 1)), 4);
  CHECK_EQ(V.GetReal(V.GetChild(recent, 2)), 1e-310);
  CHECK_TEXT(V.Save(V.GetChild(recent, 3)), "[-0]");
  CHECK_EQ(V.GetType(V.LoadJSON(doc, "[1, /* two */ NaN,]", 3)), 6);
  CHECK_EQ(V.LoadJSON(doc, "{\"a\": 1,\n \"b\" 2}", 0), 0);
  CHECK_TEXT(V.GetError(), "byte 14 (line 2, column 6): expected ':' after the key");
  CHECK_EQ(V.LoadJSON(doc, "1", 4), 0);
  CHECK_TEXT(V.GetError(), "the flags argument is not 0, 1, 2 or 3");
  CHECK_EQ(V.Childs(doc), 6);
  text = (char*)malloc(2000001);
  if (text) {
    for (i = 0; i < 1000000; ++i) text[i] = '[', text[2000000 - 1 - i] = ']';
    text[2000000] = '\0';
    deep = V.LoadJSON(0, text, 0);
    CHECK_EQ(V.GetType(deep), 6);
    CHECK_EQ(V.Destroy(deep), 1);
    free(text);
  }
  CHECK_EQ(V.Destroy(doc), 1);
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

/* ---- The exports since 2.0.0: positions, siblings, copies ---- */

/* `node`'s children are exactly `expected`, in order, every way a host can walk them:
 * by index, by GetNext from the first and GetPrevious from the last; each one knows
 * its position and its parent, and nothing lies past either end. `shape` names the
 * expected list in a failure. */
static void check_children(const char* shape, double node, const double* expected, int n) {
  int i;
  double at;
  check_case = shape;
  CHECK_EQ(V.Childs(node), n);
  CHECK_EQ(V.GetChild(node, n), 0);
  for (i = 0; i < n; ++i) {
    CHECK_EQ(V.GetChild(node, i), expected[i]);
    CHECK_EQ(V.GetIndex(expected[i]), i);
    CHECK_EQ(V.GetParent(expected[i]), node);
  }
  if (n > 0) {
    CHECK_EQ(V.GetPrevious(expected[0]), 0);
    CHECK_EQ(V.GetNext(expected[n - 1]), 0);
  }
  for (i = 0, at = n ? expected[0] : 0; i < n && at != 0; ++i, at = V.GetNext(at)) CHECK_EQ(at, expected[i]);
  CHECK_EQ(i, n);
  for (i = n - 1, at = n ? expected[n - 1] : 0; i >= 0 && at != 0; --i, at = V.GetPrevious(at))
    CHECK_EQ(at, expected[i]);
  CHECK_EQ(i, -1);
  check_case = NULL;
}
#define CHILDREN(...) (const double[]){__VA_ARGS__}, (int)(sizeof((const double[]){__VA_ARGS__}) / sizeof(double))

/* A copy of what VornikSave lends for `node`, or null; the caller frees it. */
static char* saved(double node) {
  const char* lent = V.Save(node);
  char* copy;
  if (!lent) return NULL;
  copy = (char*)malloc(strlen(lent) + 1);
  if (copy) strcpy(copy, lent);
  return copy;
}

static void check_version(void) {
  char text[32];
  double version = V.GetVersion();
  CHECK_EQ(version, VORNIK_VERSION_MAJOR * 10000 + VORNIK_VERSION_MINOR * 100 + VORNIK_VERSION_PATCH);
  CHECK_EQ(version, 20200);
  snprintf(text, sizeof text, "%d.%d.%d", VORNIK_VERSION_MAJOR, VORNIK_VERSION_MINOR, VORNIK_VERSION_PATCH);
  CHECK_TEXT(text, VORNIK_VERSION_STRING);
}

static void check_insert_and_siblings(void) {
  double p = make(0, 100), a, b, c, d, e, last;
  CHECK_EQ(V.GetIndex(0), -1);
  CHECK_EQ(V.GetNext(0), 0);
  CHECK_EQ(V.GetPrevious(0), 0);
  CHECK_EQ(V.GetIndex(p), 0);
  check_children("p: []", p, NULL, 0);

  b = V.InsertChild(p, 0); /* into an empty list */
  CHECK_EQ(V.GetType(b), 1);
  CHECK_BITS(V.GetReal(b), 0.0);
  d = V.InsertChild(p, 1);    /* at the end */
  a = V.InsertChild(p, -0.0); /* at the front */
  c = V.InsertChild(p, 2.99); /* in the middle, the index truncated */
  check_children("p: [a b c d]", p, CHILDREN(a, b, c, d));
  {
    static const double refused[] = {5, -1, -0.5, NAN, INFINITY, -INFINITY, 4294967296.0, 4294967300.0};
    size_t i;
    for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) CHECK_EQ(V.InsertChild(p, refused[i]), 0);
  }
  e = V.InsertChild(p, 4);
  check_children("p: [a b c d e], nothing made by the refused inserts", p, CHILDREN(a, b, c, d, e));
  last = V.InsertChild(0, V.Childs(0));
  CHECK_EQ(V.GetParent(last), 0);
  CHECK_EQ(V.GetPrevious(last), p);
  check_children("root: [p last]", 0, CHILDREN(p, last));
  V.Free(0);
}

static void check_capture_at(void) {
  double p = make(0, 1), q = make(0, 2), a, b, c, d, e, x, y, e1, e2, f;
  a = make(p, 10);
  b = make(p, 11);
  c = make(p, 12);
  d = make(p, 13);
  e = make(p, 14);
  x = make(q, 20);
  y = make(q, 21);

  /* Reordering siblings: positions 0 to count - 1. */
  CHECK_EQ(V.CaptureChildAt(p, a, 4), 1);
  check_children("p: [b c d e a]", p, CHILDREN(b, c, d, e, a));
  CHECK_EQ(V.CaptureChildAt(p, a, 0), 1);
  check_children("p: [a b c d e]", p, CHILDREN(a, b, c, d, e));
  CHECK_EQ(V.CaptureChildAt(p, c, 1.5), 1);
  check_children("p: [a c b d e]", p, CHILDREN(a, c, b, d, e));
  CHECK_EQ(V.CaptureChildAt(p, c, 1), 1); /* its own place */
  CHECK_EQ(V.CaptureChildAt(p, c, 5), 0); /* past the end once taken out */
  CHECK_EQ(V.CaptureChildAt(p, c, -1), 0);
  CHECK_EQ(V.CaptureChildAt(p, c, NAN), 0);
  CHECK_EQ(V.CaptureChildAt(p, c, INFINITY), 0);
  CHECK_EQ(V.CaptureChildAt(p, 0, 0), 0);
  CHECK_EQ(V.CaptureChildAt(p, p, 0), 0);
  CHECK_EQ(V.CaptureChildAt(a, a, 0), 0);
  check_children("p: [a c b d e], after the refusals", p, CHILDREN(a, c, b, d, e));

  /* From another parent: positions 0 to count. */
  CHECK_EQ(V.CaptureChildAt(q, c, 1), 1);
  check_children("q: [x c y]", q, CHILDREN(x, c, y));
  CHECK_EQ(V.CaptureChildAt(q, b, 3), 1);
  check_children("q: [x c y b]", q, CHILDREN(x, c, y, b));
  CHECK_EQ(V.CaptureChildAt(q, d, 5), 0);
  check_children("p: [a d e]", p, CHILDREN(a, d, e));
  CHECK_EQ(V.CaptureChildAt(0, a, 0), 1);
  check_children("root: [a p q]", 0, CHILDREN(a, p, q));

  /* Below itself: e hands [e1 e2] up to the end of p's children, then lands first
   * under e1: p: [d e1 e2], e1: [e f]. */
  e1 = make(e, 30);
  e2 = make(e, 31);
  f = make(e1, 40);
  CHECK_EQ(V.CaptureChildAt(e1, e, 2), 0); /* e1 has one child once e is taken out */
  CHECK_EQ(V.Childs(e), 2);
  CHECK_EQ(V.CaptureChildAt(e1, e, 0), 1);
  check_children("p: [d e1 e2]", p, CHILDREN(d, e1, e2));
  check_children("e1: [e f]", e1, CHILDREN(e, f));
  CHECK_EQ(V.Childs(e), 0);
  CHECK_EQ(V.GetReal(e), 14);
  CHECK_EQ(walk(0), 12);
  V.Free(0);
}

static void check_copy(void) {
  double src = make(0, 7), t, g, r, copy, inner;
  char *before, *text;
  t = V.Create(src);
  V.SetString(t, "text");
  g = make(t, 8);
  r = make(src, 9);
  before = saved(src);

  /* [7 ["text" [8]] [9]], appended to the root as a whole new subtree. */
  copy = V.CopyNode(src, 0);
  CHECK(copy != 0 && copy != src);
  check_children("root: [src copy]", 0, CHILDREN(src, copy));
  text = saved(copy);
  CHECK_TEXT(text, before);
  free(text);
  CHECK(V.GetChild(copy, 0) != t && V.GetChild(copy, 1) != r);
  CHECK_EQ(V.GetReal(V.GetChild(V.GetChild(copy, 0), 0)), 8);
  CHECK(V.GetString(V.GetChild(copy, 0)) != V.GetString(t)); /* a text of its own */
  V.SetString(V.GetChild(copy, 0), "changed");
  V.Destroy(V.GetChild(copy, 1));
  text = saved(src);
  CHECK_TEXT(text, before);
  free(text);

  /* Into its own subtree: the copy is of the subtree as it was before the call. */
  inner = V.CopyNode(src, g);
  CHECK(inner != 0);
  CHECK_EQ(V.GetParent(inner), g);
  text = saved(inner);
  CHECK_TEXT(text, before);
  free(text);
  CHECK_EQ(walk(src), 3 + 4);

  CHECK_EQ(V.CopyNode(0, src), 0);
  CHECK_EQ(V.CopyNode(-0.0, 0), 0);
  CHECK_EQ(V.Childs(src), 2);
  free(before);
  V.Free(0);
}

/* ---- The text format, as every build writes and reads it ---- */

/* The same tree gives the same text on every build: reals shortest and in one layout,
 * -0, the infinities and NaN by name, texts with their escapes and raw bytes. */
static const char kFixedTree[] =
    "[null,[1.5,[\"a\\n\\\"q\\\"\",[-0]],[1e+21,[5e-324],[0.1],[-Infinity],[NaN],[Infinity],"
    "[-1.7976931348623157e+308],[123]],[\"\"],[\"\\u0001\\u001f\\t\\b\\f\\r\\\\/ \x7f\xff\"]],[2]]";

static void build_fixed_tree(void) {
  static const double reals[] = {5e-324, 0.1, -INFINITY, NAN, INFINITY, -1.7976931348623157e308, 123};
  double a, t, n;
  size_t i;
  make(0, 2);
  a = V.InsertChild(0, 0);
  V.SetReal(a, 1.5);
  t = V.Create(a);
  V.SetString(t, "a\n\"q\"");
  make(t, -0.0);
  n = make(a, 1e21);
  for (i = 0; i < sizeof reals / sizeof reals[0]; ++i) make(n, reals[i]);
  V.SetString(V.Create(a), "");
  V.SetString(V.Create(a), "\x01\x1f\t\b\f\r\\/ \x7f\xff");
}

static void check_save_and_load(void) {
  char *whole, *text;
  const char* lent;
  double b, gone;
  build_fixed_tree();
  whole = saved(0);
  CHECK_TEXT(whole, kFixedTree);
  text = saved(V.GetChild(V.GetChild(0, 0), 0));
  CHECK_TEXT(text, "[\"a\\n\\\"q\\\"\",[-0]]");
  free(text);

  /* Loading it back into an empty tree gives the same text. */
  CHECK_EQ(V.Free(0), 1);
  CHECK_EQ(V.Load(0, kFixedTree), 1);
  CHECK_EQ(walk(0), 14);
  text = saved(0);
  CHECK_TEXT(text, kFixedTree);
  free(text);
  /* A saved whole tree loaded under a node: its children are appended there. */
  b = V.GetChild(0, 1);
  CHECK_EQ(V.Load(b, kFixedTree), 1);
  text = saved(b);
  CHECK_TEXT(text, "[2,[1.5,[\"a\\n\\\"q\\\"\",[-0]],[1e+21,[5e-324],[0.1],[-Infinity],[NaN],[Infinity],"
                   "[-1.7976931348623157e+308],[123]],[\"\"],[\"\\u0001\\u001f\\t\\b\\f\\r\\\\/ \x7f\xff\"]],[2]]");
  free(text);
  /* Any other node is appended as one child with its subtree; [null] loads nothing. */
  CHECK_EQ(V.Free(b), 1);
  CHECK_EQ(V.Load(b, " [ 7 , [ \"x\" , [ 1E2 ] ] ]\n"), 1);
  CHECK_EQ(V.Load(b, "[null]"), 1);
  text = saved(b);
  CHECK_TEXT(text, "[2,[7,[\"x\",[100]]]]");
  free(text);

  /* A refused save lends nothing new: the text lent before stays. */
  gone = V.Create(b);
  V.Destroy(gone);
  lent = V.Save(b);
  CHECK_POINTER(V.Save(gone), NULL);
  CHECK_POINTER(V.Save(0.5), NULL);
  CHECK_TEXT(lent, "[2,[7,[\"x\",[100]]]]");
  free(whole);
  V.Free(0);
}

/* The kinds with no payload as every build writes and reads them: each of the seven
 * kinds as a node of each kind's child, a leaf and a node with children, first and last
 * among its siblings. The whole text loads and saves back byte for byte, and so does
 * each node's subtree but a null's, which loads as its children. VornikSetKind's
 * answers and sentences, and the getters' sentences for each kind. */
static void check_kinds(void) {
  static const char* const forms[] = {"-1.5", "\"t\"", "null", "false", "true", "[]", "{}"};
  static const char* const words[] = {"null", "false", "true", "an array", "an object"};
  char text[8192], sentence[64], *again;
  size_t at = 0, o, i, count;
  double n, node;
  at += (size_t)sprintf(text + at, "[null");
  /* outer: [inner], [inner, [inner, [outer]]], [inner] */
  for (o = 0; o < 7; ++o)
    for (i = 0; i < 7; ++i)
      at += (size_t)sprintf(text + at, ",[%s,[%s],[%s,[%s,[%s]]],[%s]]", forms[o], forms[i], forms[i], forms[i],
                            forms[o], forms[i]);
  sprintf(text + at, "]");
  CHECK_EQ(V.Load(0, text), 1);
  CHECK_EQ(V.Childs(0), 49);
  again = saved(0);
  CHECK_TEXT(again, text);
  free(again);
  for (o = 0; o < 49; ++o) {
    node = V.GetChild(0, (double)o);
    CHECK_EQ(V.GetType(node), (double)(1 + o / 7));
    for (i = 0; i < 3; ++i) {
      const double part = i == 0 ? node : i == 1 ? V.GetChild(node, 1) : V.GetChild(V.GetChild(node, 1), 0);
      char* alone = saved(part);
      count = (size_t)V.Childs(0);
      CHECK_EQ(V.Load(0, alone), 1);
      if (V.GetType(part) == 3) {
        /* A null at the top of a text stands for a saved whole tree: its children. */
        CHECK_EQ(V.Childs(0), (double)count + V.Childs(part));
        while (V.Childs(0) > (double)count) V.Destroy(V.GetChild(0, (double)count));
      } else {
        CHECK_EQ(V.Childs(0), (double)count + 1);
        again = saved(V.GetChild(0, (double)count));
        CHECK_TEXT(again, alone);
        free(again);
        V.Destroy(V.GetChild(0, (double)count));
      }
      free(alone);
    }
  }
  V.Free(0);

  /* VornikSetKind: each kind, its sentences, and what it refuses. */
  n = V.Create(0);
  V.SetString(n, "replaced");
  for (i = 0; i < 5; ++i) {
    CHECK_EQ(V.SetKind(n, (double)(3 + i)), 1);
    CHECK_TEXT(V.GetError(), "");
    CHECK_EQ(V.GetType(n), (double)(3 + i));
    CHECK_EQ(V.GetReal(n), 0);
    snprintf(sentence, sizeof sentence, "the node holds %s, not a real", words[i]);
    CHECK_TEXT(V.GetError(), sentence);
    CHECK_POINTER(V.GetString(n), NULL);
    snprintf(sentence, sizeof sentence, "the node holds %s, not a text", words[i]);
    CHECK_TEXT(V.GetError(), sentence);
  }
  CHECK_EQ(V.SetKind(n, 1), 0);
  CHECK_TEXT(V.GetError(), "the kind argument is 1, a real: use VornikSetReal");
  CHECK_EQ(V.SetKind(n, 2), 0);
  CHECK_TEXT(V.GetError(), "the kind argument is 2, a text: use VornikSetString");
  CHECK_EQ(V.SetKind(n, 8), 0);
  CHECK_TEXT(V.GetError(), "the kind argument is not a whole number from 3 to 7");
  CHECK_EQ(V.SetKind(n, NAN), 0);
  CHECK_TEXT(V.GetError(), "the kind argument is not a whole number from 3 to 7");
  CHECK_EQ(V.SetKind(0, 3), 0);
  CHECK_TEXT(V.GetError(), "the node argument is 0, the root, which holds no value");
  CHECK_EQ(V.GetType(n), 7);
  CHECK_EQ(V.SetReal(n, 2.5), 1);
  CHECK_EQ(V.GetReal(n), 2.5);
  V.Free(0);
}

/* Reals as VornikSave writes them: the shortest text that reads back to the same bits,
 * laid out as ECMAScript's Number::toString does (with -0 kept). */
static void check_real_layout(void) {
  static const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "[0]"},
      {-0.0, "[-0]"},
      {123, "[123]"},
      {-0.5, "[-0.5]"},
      {0.000001, "[0.000001]"},
      {1.5e-7, "[1.5e-7]"},
      {1e-7, "[1e-7]"},
      {1e20, "[100000000000000000000]"},
      {1.2345678901234568e20, "[123456789012345680000]"},
      {1e21, "[1e+21]"},
      {9007199254740992.0, "[9007199254740992]"},
      {0.30000000000000004, "[0.30000000000000004]"},
      {2.5e-300, "[2.5e-300]"},
      {2.2250738585072014e-308, "[2.2250738585072014e-308]"},
      {2.225073858507201e-308, "[2.225073858507201e-308]"},
      {1.7976931348623157e308, "[1.7976931348623157e+308]"},
      {4.9406564584124654e-324, "[5e-324]"},
  };
  double n = V.Create(0);
  size_t i;
  char name[40];
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    snprintf(name, sizeof name, "%.17g", cases[i].value);
    V.SetReal(n, cases[i].value);
    check_case = name;
    CHECK_TEXT(V.Save(n), cases[i].text);
  }
  check_case = NULL;
  V.Free(0);
}

/* Reals read correctly rounded, and every real but NaN's payload read back bit-exactly
 * from what VornikSave wrote. */
static void check_real_reading(void) {
  static const struct {
    const char* text;
    double value;
  } cases[] = {
      {"[9007199254740993]", 9007199254740992.0}, /* halfway: to even */
      {"[9007199254740995]", 9007199254740996.0},
      {"[1.00000000000000011102230246251565404236316680908203125]", 1.0},
      {"[1.00000000000000011102230246251565404236316680908203126]", 1.0000000000000002},
      {"[2.4703282292062328e-324]", 4.9406564584124654e-324},
      {"[2.4703282292062327e-324]", 0.0},
      {"[2.2250738585072011e-308]", 2.225073858507201e-308},
      {"[1.7976931348623158e308]", 1.7976931348623157e308},
      {"[0.1e1]", 1.0},
      {"[-0.0]", -0.0},
      {"[1e-400]", 0.0},
      {"[-1e-400]", -0.0},
      {"[123456789012345678901234567890]", 1.2345678901234568e29},
  };
  double n = V.Create(0), loaded;
  uint64_t state = 0x243F6A8885A308D3u;
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    check_case = cases[i].text;
    CHECK_EQ(V.Load(n, cases[i].text), 1);
    CHECK_BITS(V.GetReal(V.GetChild(n, V.Childs(n) - 1)), cases[i].value);
  }
  check_case = NULL;
  V.Free(n);
  /* Random bit patterns, each saved and loaded back. */
  for (i = 0; i < 2000; ++i) {
    uint64_t bits;
    double value;
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    bits = state;
    memcpy(&value, &bits, sizeof value);
    if (isnan(value)) continue;
    V.SetReal(n, value);
    CHECK_EQ(V.Load(n, V.Save(n)), 1);
    loaded = V.GetReal(V.GetChild(n, 0));
    if (!same_bits(loaded, value)) CHECK_BITS(loaded, value);
    V.Free(n);
  }
  V.SetReal(n, NAN);
  CHECK_EQ(V.Load(n, V.Save(n)), 1);
  CHECK(isnan(V.GetReal(V.GetChild(n, 0))));
  V.Free(0);
}

/* ---- Handles over many removals, across loads, and near live ones ---- */

/* A set of handles with a number kept for each, by open addressing on the handle's
 * bits; 0 marks an empty place (0 is never a node's handle). */
typedef struct handle_set {
  uint64_t* keys;
  long* numbers;
  size_t mask;
} handle_set;

static uint64_t bits_of(double x) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  return bits;
}

static int set_make(handle_set* set, size_t room) {
  size_t size = 1;
  while (size < 2 * room) size *= 2;
  set->keys = (uint64_t*)calloc(size, sizeof *set->keys);
  set->numbers = (long*)calloc(size, sizeof *set->numbers);
  set->mask = size - 1;
  return set->keys && set->numbers;
}

static void set_free(handle_set* set) {
  free(set->keys);
  free(set->numbers);
}

static size_t set_place(const handle_set* set, double h) {
  uint64_t key = bits_of(h);
  size_t at = (size_t)((key * 0x9E3779B97F4A7C15u) >> 20) & set->mask;
  while (set->keys[at] != 0 && set->keys[at] != key) at = (at + 1) & set->mask;
  return at;
}

static void set_add(handle_set* set, double h, long number) {
  size_t at = set_place(set, h);
  set->keys[at] = bits_of(h);
  set->numbers[at] = number;
}

/* The number kept for `h`, or -1 when `h` is not in the set. */
static long set_find(const handle_set* set, double h) {
  size_t at = set_place(set, h);
  return set->keys[at] ? set->numbers[at] : -1;
}

static uint32_t random_state = 0x2545F491u;
static uint32_t next_random(void) {
  random_state ^= random_state << 13;
  random_state ^= random_state >> 17;
  random_state ^= random_state << 5;
  return random_state;
}

/* What a handle result must be: a whole number from 1 to 2^53 - 1. */
static int well_formed(double h) { return h >= 1 && h < 9007199254740992.0 && h == floor(h); }

/* 500 live nodes, and 100,000 steps that each remove one and make one, so that every
 * slot is used again about 65 times. No removed node's handle may name a node again:
 * each is refused when removed, a few sampled ones at every step, all of them now and
 * then; no new node gets a removed handle. */
static void check_churn(void) {
  enum { LIVE = 500, STEPS = 100000, SAMPLED = 4, EVERY = 10000 };
  double live[LIVE], value[LIVE];
  double* removed = (double*)malloc(STEPS * sizeof *removed);
  handle_set gone;
  long step, misses = 0, reused = 0, malformed = 0, first_bad = -1;
  int i;
  if (!removed || !set_make(&gone, STEPS)) {
    CHECK(!"memory for the churn check");
    free(removed);
    return;
  }
  for (i = 0; i < LIVE; ++i) live[i] = make(0, value[i] = -i);
  for (step = 0; step < STEPS; ++step) {
    int k = (int)(next_random() % LIVE), s;
    double h = live[k];
    if (V.Destroy(h) != 1 || V.GetType(h) != 0) ++misses;
    removed[step] = h;
    set_add(&gone, h, step);
    /* Half appended, half inserted at a random position. */
    h = step % 2 ? V.Create(0) : V.InsertChild(0, next_random() % (LIVE));
    if (!well_formed(h)) ++malformed;
    if (set_find(&gone, h) >= 0) ++reused;
    V.SetReal(h, value[k] = (double)step);
    live[k] = h;
    for (s = 0; s < SAMPLED; ++s) misses += V.GetType(removed[next_random() % (step + 1)]) != 0;
    if ((step + 1) % EVERY == 0) {
      long r;
      for (r = 0; r <= step; ++r) misses += V.GetType(removed[r]) != 0;
      for (i = 0; i < LIVE; ++i) misses += V.GetReal(live[i]) != value[i];
    }
    if ((misses || reused || malformed) && first_bad < 0) first_bad = step;
  }
  if (first_bad >= 0) fprintf(stderr, "churn: first fault at step %ld\n", first_bad);
  CHECK_EQ(misses, 0);
  CHECK_EQ(reused, 0);
  CHECK_EQ(malformed, 0);
  CHECK_EQ(V.Childs(0), LIVE);
  CHECK_EQ(walk(0), LIVE);
  set_free(&gone);
  free(removed);
  V.Free(0);
}

/* Every whole real within 1374 of 8 live handles: exactly the live nodes' handles are
 * accepted, each naming its own node. */
static void check_reals_near_live(void) {
  enum { NODES = 3000, SPAN = 1374 };
  handle_set live;
  double nodes[NODES], parent = 0;
  long i, scanned = 0, wrong = 0, named_other = 0;
  int p;
  if (!set_make(&live, NODES)) {
    CHECK(!"memory for the scan");
    return;
  }
  for (i = 0; i < NODES; ++i) {
    if (i % 100 == 0) parent = i ? nodes[next_random() % i] : 0;
    nodes[i] = make(parent, (double)i);
    set_add(&live, nodes[i], i);
  }
  for (p = 0; p < 8; ++p) {
    double h = nodes[p == 0 ? 0 : p == 7 ? NODES - 1 : next_random() % NODES];
    long d;
    for (d = -SPAN; d <= SPAN; ++d) {
      double x = h + (double)d;
      long number = set_find(&live, x);
      if (d == 0) continue;
      ++scanned;
      if ((V.GetType(x) != 0) != (number >= 0)) {
        if (wrong++ < 5) fprintf(stderr, "scan: %.17g, %ld from a live handle, named a node: %s\n", x, d,
                                 number >= 0 ? "no" : "yes");
      } else if (number >= 0 && V.GetReal(x) != (double)number) {
        ++named_other;
      }
    }
    CHECK_EQ(V.GetReal(h), (double)set_find(&live, h));
  }
  CHECK_EQ(scanned, 8 * 2 * SPAN);
  CHECK_EQ(wrong, 0);
  CHECK_EQ(named_other, 0);
  set_free(&live);
  V.Free(0);
}

/* ---- Every kind of real, as it reaches the library ---- */

#if defined(_WIN32) && !defined(_WIN64)
/* cdecl passes a double argument as its 8 bytes on the stack, as it passes a 64-bit
 * integer. Calling through an integer-typed pointer hands the library the exact bits,
 * where the compiler would copy a double through the x87, which quiets a signalling
 * NaN on the way. */
typedef double(VORNIK_CALL* bits_call_1)(uint64_t);
typedef double(VORNIK_CALL* bits_call_2)(double, uint64_t);
static double get_child_bits(double node, uint64_t index) {
  return ((bits_call_2)(void (*)(void))V.GetChild)(node, index);
}
static double insert_child_bits(double node, uint64_t index) {
  return ((bits_call_2)(void (*)(void))V.InsertChild)(node, index);
}
static double childs_bits(uint64_t node) { return ((bits_call_1)(void (*)(void))V.Childs)(node); }
static double get_type_bits(uint64_t node) { return ((bits_call_1)(void (*)(void))V.GetType)(node); }
#else
/* Elsewhere doubles travel in SSE registers, bit for bit. */
static double real_with_bits(uint64_t bits) {
  double x;
  memcpy(&x, &bits, sizeof x);
  return x;
}
static double get_child_bits(double node, uint64_t index) { return V.GetChild(node, real_with_bits(index)); }
static double insert_child_bits(double node, uint64_t index) {
  return V.InsertChild(node, real_with_bits(index));
}
static double childs_bits(uint64_t node) { return V.Childs(real_with_bits(node)); }
static double get_type_bits(uint64_t node) { return V.GetType(real_with_bits(node)); }
#endif

/* Each real by its bits, as an index of a list of three and as a handle: what the
 * header says of each. `position` is the child it names (-1: none); as a handle it
 * names the root when `root` and no node otherwise (none of these is a handle that
 * the library hands out; one that happens to be a live handle is told apart). */
static void check_conversions(void) {
  static const struct {
    const char* name;
    uint64_t bits;
    int position;
    int root;
  } cases[] = {
      {"0", 0x0000000000000000u, 0, 1},
      {"-0", 0x8000000000000000u, 0, 1},
      {"1", 0x3FF0000000000000u, 1, 0},
      {"2", 0x4000000000000000u, 2, 0},
      {"4, past the end", 0x4010000000000000u, -1, 0},
      {"2^31", 0x41E0000000000000u, -1, 0},
      {"2^32 - 1", 0x41EFFFFFFFE00000u, -1, 0},
      {"2^32", 0x41F0000000000000u, -1, 0},
      {"2^32 + 1", 0x41F0000000100000u, -1, 0},
      {"2^52", 0x4330000000000000u, -1, 0},
      {"2^53 - 1", 0x433FFFFFFFFFFFFFu, -1, 0},
      {"2^53", 0x4340000000000000u, -1, 0},
      {"2^64", 0x43F0000000000000u, -1, 0},
      {"1e308", 0x7FE1CCF385EBC8A0u, -1, 0},
      {"largest real", 0x7FEFFFFFFFFFFFFFu, -1, 0},
      {"0.5", 0x3FE0000000000000u, 0, 0},
      {"0.9999999999999999", 0x3FEFFFFFFFFFFFFFu, 0, 0},
      {"1.99", 0x3FFFD70A3D70A3D7u, 1, 0},
      {"2.9999999999999996", 0x4007FFFFFFFFFFFFu, 2, 0},
      {"2^51 + 0.5", 0x4320000000000001u, -1, 0},
      {"2^52 - 0.5", 0x432FFFFFFFFFFFFFu, -1, 0},
      {"smallest subnormal", 0x0000000000000001u, 0, 0},
      {"largest subnormal", 0x000FFFFFFFFFFFFFu, 0, 0},
      {"smallest normal", 0x0010000000000000u, 0, 0},
      {"-smallest subnormal", 0x8000000000000001u, -1, 0},
      {"-0.5", 0xBFE0000000000000u, -1, 0},
      {"-1", 0xBFF0000000000000u, -1, 0},
      {"-2^53", 0xC340000000000000u, -1, 0},
      {"+infinity", 0x7FF0000000000000u, -1, 0},
      {"-infinity", 0xFFF0000000000000u, -1, 0},
      {"quiet NaN", 0x7FF8000000000000u, -1, 0},
      {"quiet NaN with payload", 0x7FF8000000000001u, -1, 0},
      {"negative quiet NaN", 0xFFF8000000000000u, -1, 0},
      {"signalling NaN", 0x7FF0000000000001u, -1, 0},
      {"signalling NaN, high payload", 0x7FF4000000000000u, -1, 0},
      {"negative signalling NaN", 0xFFF0000000000001u, -1, 0},
      {"NaN, all ones", 0xFFFFFFFFFFFFFFFFu, -1, 0},
  };
  double p = V.Create(0), kids[3], made;
  size_t i;
  int k;
  for (k = 0; k < 3; ++k) kids[k] = make(p, k);
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const double expected = cases[i].position >= 0 ? kids[cases[i].position] : 0;
    double as_real;
    int live = -1;
    check_case = cases[i].name;
    CHECK_BITS(get_child_bits(p, cases[i].bits), expected);
    /* The same index for an insert: a new node there, or none. */
    made = insert_child_bits(p, cases[i].bits);
    if (cases[i].position >= 0) {
      CHECK_EQ(V.GetChild(p, cases[i].position), made);
      CHECK_EQ(V.Destroy(made), 1);
    } else {
      CHECK_EQ(made, 0);
    }
    /* As a handle. */
    memcpy(&as_real, &cases[i].bits, sizeof as_real);
    for (k = 0; k < 3; ++k)
      if (as_real == kids[k] || as_real == p) live = k;
    if (live >= 0) continue; /* a live handle by chance: it names its node */
    CHECK_EQ(childs_bits(cases[i].bits), cases[i].root ? 1 : 0);
    CHECK_EQ(get_type_bits(cases[i].bits), 0);
  }
  check_case = NULL;
  check_children("p: [0 1 2]", p, kids, 3);
  V.Free(0);
}

/* Handles kept across an unload and a new load: 1000 nodes' handles, from a tree
 * that also holds a chain `depth` deep; after the new load, 1000 new nodes. Both sets
 * are made first thing in a load, so they take the same slots, which differ only in
 * their generations. An old handle names a live node, and a new node gets an old
 * handle, only by a 1 in 65536 chance each: at most 2 of them (3 or more by chance:
 * about once in a million runs). */
static int check_across_loads(const char* path, double depth) {
  enum { KEPT = 1000 };
  double old[KEPT], a = 0, i, root;
  handle_set earlier;
  long still_named = 0, given_again = 0;
  int n;
  if (!set_make(&earlier, KEPT)) return -1;
  if (host_unload(&V) != 0 || host_load(&V, path) != 0) {
    set_free(&earlier);
    return -1;
  }
  for (n = 0; n < KEPT; ++n) {
    old[n] = V.Create(n % 10 ? old[n - 1] : 0);
    if (n % 3 == 0) V.SetString(old[n], "released at unload");
    set_add(&earlier, old[n], n);
  }
  a = old[KEPT - 1];
  for (i = 0; i < depth; ++i) a = V.Create(a);
  CHECK_EQ(V.Childs(0), KEPT / 10);
  root = V.GetRoot();
  CHECK_EQ(V.SetZeroIsRoot(0), 1); /* a setting left behind at unload */
  CHECK_EQ(V.Childs(root), KEPT / 10);
  CHECK_EQ(V.SortChildren(0, 3, -1), 0); /* a sentence left behind at unload */
  CHECK_EQ(host_unload(&V), 0);
  if (host_load(&V, path) != 0) {
    set_free(&earlier);
    return -1;
  }
  CHECK_TEXT(V.GetError(), "");
  CHECK_EQ(V.GetRoot(), root); /* the same in every load */
  CHECK_EQ(V.Childs(0), 0);
  CHECK_TEXT(V.GetError(), ""); /* 0 is the root again */
  CHECK_EQ(V.GetChild(0, 0), 0);
  for (n = 0; n < KEPT; ++n) {
    double h = V.Create(n % 2 ? V.GetChild(0, 0) : 0);
    given_again += set_find(&earlier, h) >= 0;
  }
  for (n = 0; n < KEPT; ++n) still_named += V.GetType(old[n]) != 0;
  check_case = "old handles naming a new node";
  CHECK(still_named <= 2);
  check_case = "new handles equal to old ones";
  CHECK(given_again <= 2);
  check_case = NULL;
  if (still_named || given_again)
    fprintf(stderr, "across loads: %ld old handles name a node, %ld new handles are old ones\n", still_named,
            given_again);
  CHECK_EQ(V.Childs(0), KEPT / 2);
  set_free(&earlier);
  return 0;
}

int main(int argc, char** argv) {
  double depth = 0;
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY [DEPTH]\n", argv[0]);
    return 2;
  }
  if (host_load(&V, argv[1]) != 0) {
    fprintf(stderr, "cannot load %s with all %d functions\n", argv[1], VORNIK_EXPORT_COUNT);
    return 1;
  }
  /* The first call after a load: no call before it was refused. */
  CHECK_TEXT(V.GetError(), "");
  check_exports_and_ordinals();
  /* First, while no node was ever released: the churn's own slots are then the ones
   * used again (a long queue of slots released earlier would hold them back). */
  check_churn();
  check_create_and_walk();
  check_values();
  check_removal();
  check_moving();
  check_version();
  check_insert_and_siblings();
  check_capture_at();
  check_copy();
  check_save_and_load();
  check_kinds();
  check_real_layout();
  check_real_reading();
  check_find_sort_and_error();
  check_find_path();
  check_json_reading();

  check_reals_near_live();
  check_conversions();

  /* Unload with a populated tree (and, with DEPTH, a chain that deep in it); a new load
   * starts with an empty root, and the handles of the old tree name nothing in it. */
  if (argc == 3) depth = atof(argv[2]);
  if (check_across_loads(argv[1], depth) != 0) {
    fprintf(stderr, "cannot load %s again\n", argv[1]);
    return 1;
  }
  CHECK_EQ(host_unload(&V), 0);

  printf("host checks: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

/*
 * The memory-exhaustion check: a host that has taken nearly all of its address space
 * loads the library, as a host does, and drives it into refusals. Every export that
 * needs memory must answer its refusal result instead of failing the process, leave
 * the tree as it was, and keep working; the memory it held must be usable again.
 *
 * Usage: vornik_oom_host PATH-TO-LIBRARY [MARGIN-KIB]
 *
 * Taking the address space: on 32-bit Windows, blocks are reserved and committed with
 * VirtualAlloc in decreasing sizes until not even the smallest fits; then the largest
 * blocks that fit within MARGIN are released again, so about MARGIN bytes of address
 * space stay free (default 24 MiB). On Linux the address-space limit (RLIMIT_AS) is
 * set to the current size plus MARGIN. A 64-bit Windows address space cannot be filled
 * this way (Wine, for one, keeps bookkeeping per reserved page), so there is no such
 * build.
 *
 * Only the exported behaviour is relied on: how and where the library keeps its
 * nodes and texts is its own business.
 *
 * Exits 0 when every check passed, 1 when one failed, 2 when the setup failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_api.h"

#if defined(_WIN64)
#error "the address space of a 64-bit Windows process is too large to take"
#elif !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

static host_api V;

/* ---- Checks ----
 * While the address space is taken, even printing may need memory, so a failed check
 * is written into a fixed buffer and everything is reported once it is released. */

#define MAX_NOTES 48
static char notes[MAX_NOTES][200];
static int failed, noted;

static void note_failure(int line, const char* what) {
  ++failed;
  if (noted < MAX_NOTES) {
    snprintf(notes[noted], sizeof notes[noted], "%s:%d: check failed: %s", __FILE__, line,
             what);
    ++noted;
  }
}

#define CHECK(cond)                                \
  do {                                             \
    if (!(cond)) note_failure(__LINE__, #cond);    \
  } while (0)

/* ---- Taking the address space ---- */

static const size_t kKiB = 1024;
static const size_t kMiB = 1024 * 1024;

#ifdef _WIN32
#define MAX_BLOCKS 4096
static struct {
  void* base;
  size_t size;
} blocks[MAX_BLOCKS];
static int block_count;

/* The free address space a new mapping could use: total and largest region. */
static void measure_free(size_t* total, size_t* largest) {
  SYSTEM_INFO info;
  MEMORY_BASIC_INFORMATION region;
  char* at;
  GetSystemInfo(&info);
  *total = *largest = 0;
  at = (char*)info.lpMinimumApplicationAddress;
  while (at < (char*)info.lpMaximumApplicationAddress &&
         VirtualQuery(at, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_FREE) {
      *total += region.RegionSize;
      if (region.RegionSize > *largest) *largest = region.RegionSize;
    }
    at = (char*)region.BaseAddress + region.RegionSize;
  }
}

/* Reserves and commits blocks, as a host that really uses its memory would, until
 * nothing fits; then releases the largest that fit in `margin`. Returns the address
 * space kept, or 0 when the blocks could not all be recorded. */
static size_t take_address_space(size_t margin, size_t* released) {
  size_t size = 256 * kMiB, kept = 0, left = margin;
  int i;
  while (size >= 64 * kKiB) {  /* 64 KiB: the granularity of reservations */
    void* base = VirtualAlloc(NULL, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!base) {
      size /= 2;
      continue;
    }
    if (block_count == MAX_BLOCKS) return 0;
    blocks[block_count].base = base;
    blocks[block_count].size = size;
    ++block_count;
    kept += size;
  }
  /* The blocks were taken in decreasing sizes: release the largest that still fit. */
  for (i = 0; i < block_count; ++i) {
    if (blocks[i].size <= left && VirtualFree(blocks[i].base, 0, MEM_RELEASE)) {
      left -= blocks[i].size;
      kept -= blocks[i].size;
      blocks[i].base = NULL;
    }
  }
  *released = margin - left;
  return kept;
}

static void give_back_address_space(void) {
  int i;
  for (i = 0; i < block_count; ++i) {
    if (blocks[i].base) VirtualFree(blocks[i].base, 0, MEM_RELEASE);
  }
  block_count = 0;
}

#else

static struct rlimit saved_limit;

/* The process's current size of address space, from /proc/self/statm. */
static size_t address_space_in_use(void) {
  unsigned long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
  fclose(statm);
  return (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
}

static size_t take_address_space(size_t margin, size_t* released) {
  struct rlimit limit;
  size_t in_use = address_space_in_use();
  if (in_use == 0 || getrlimit(RLIMIT_AS, &saved_limit) != 0) return 0;
  limit = saved_limit;
  limit.rlim_cur = (rlim_t)(in_use + margin);
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 0;
  *released = margin;
  return in_use;
}

static void give_back_address_space(void) { setrlimit(RLIMIT_AS, &saved_limit); }

static void measure_free(size_t* total, size_t* largest) {
  struct rlimit limit;
  size_t in_use = address_space_in_use();
  getrlimit(RLIMIT_AS, &limit);
  *total = *largest = (size_t)limit.rlim_cur > in_use ? (size_t)limit.rlim_cur - in_use : 0;
}
#endif

/* Names the stage about to run, so that a process ended by the library shows where.
 * Standard output is unbuffered: writing it needs no memory. */
static void stage(const char* name) {
  fputs(name, stdout);
  fputs("\n", stdout);
}

/* ---- The library's answers ---- */

/* No real host makes this many nodes in a few MiB; reaching it means no refusal. */
static const double kNoRefusal = 1e9;

/* Whether the host could still have one more slab-sized block, aligned to its size, as
 * the library takes its slabs on Linux (1 MiB); given back at once. */
static int aligned_block_left(void) {
#ifdef _WIN32
  return 0; /* the Windows library takes its slabs from VirtualAlloc at 64 KiB */
#else
  void* block = NULL;
  if (posix_memalign(&block, kMiB, kMiB) != 0) return 0;
  free(block);
  return 1;
#endif
}

/* Creates children of the root until the library refuses; the number made. The
 * library gives up only when not even one slab can be had. */
static double create_until_refused(void) {
  double made = 0;
  while (made < kNoRefusal && V.Create(0) != 0) ++made;
  CHECK(made < kNoRefusal);
  CHECK(!aligned_block_left());
  return made;
}

/* The root's children, the first `count` of them made by create_until_refused: each
 * sampled one holds the real 0 and names the root as parent, and the list ends there. */
static void check_created(double count) {
  const double at[] = {0, 1, count / 2, count - 2, count - 1};
  size_t i;
  CHECK(V.Childs(0) == count);
  CHECK(V.GetChild(0, count) == 0);
  for (i = 0; i < sizeof at / sizeof at[0]; ++i) {
    double h = at[i] >= 0 && at[i] < count ? V.GetChild(0, at[i]) : -1;
    if (h == -1) continue;
    CHECK(h != 0);
    CHECK(V.GetParent(h) == 0);
    CHECK(V.GetType(h) == 1 && V.GetReal(h) == 0);
    CHECK(V.Childs(h) == 0);
  }
}

/* Operations that may need memory, done while none is left: each either succeeds
 * completely or answers 0 with the node as it was. Moves need no memory at all. */
static void check_working_while_exhausted(double count) {
  double first = V.GetChild(0, 0), second = V.GetChild(0, 1), last = V.GetChild(0, count - 1);
  double answer, i, remade = 0;

  answer = V.SetReal(last, 7.5);
  CHECK(answer == 1 || answer == 0);
  CHECK(V.GetType(last) == 1 && V.GetReal(last) == (answer == 1 ? 7.5 : 0));

  answer = V.SetString(last, "a short text");
  CHECK(answer == 1 || answer == 0);
  if (answer == 1) {
    CHECK(V.GetType(last) == 2 && strcmp(V.GetString(last), "a short text") == 0);
  } else {
    CHECK(V.GetType(last) == 1 && V.GetString(last) == NULL);
  }

  CHECK(V.CaptureChild(second, first) == 1);
  CHECK(V.GetParent(first) == second && V.Childs(second) == 1 && V.Childs(0) == count - 1);
  CHECK(V.CaptureChild(0, first) == 1);
  CHECK(V.GetParent(first) == 0 && V.Childs(second) == 0 && V.Childs(0) == count);
  CHECK(V.GetChild(0, count - 1) == first);

  /* With no memory for a new slab, the slots of removed nodes are used again at once,
   * under new handles: none of the next nodes gets a removed node's handle, and the
   * removed handles stay refused. */
  {
    double removed[3], again[3];
    int k, j;
    for (k = 0; k < 3; ++k) {
      removed[k] = V.GetChild(0, V.Childs(0) - 1);
      CHECK(V.Destroy(removed[k]) == 1);
    }
    for (k = 0; k < 3; ++k) {
      again[k] = V.Create(0);
      CHECK(again[k] != 0);
      for (j = 0; j < 3; ++j) CHECK(again[k] != removed[j]);
    }
    for (k = 0; k < 3; ++k) {
      CHECK(V.GetType(removed[k]) == 0);
      CHECK(V.GetType(again[k]) == 1);
    }
    CHECK(V.Childs(0) == count);
  }

  /* What removed nodes held can be had again. */
  for (i = 0; i < 64; ++i) CHECK(V.Destroy(V.GetChild(0, V.Childs(0) - 1)) == 1);
  CHECK(V.Childs(0) == count - 64);
  for (i = 0; i < 64; ++i) remade += V.Create(0) != 0;
  CHECK(remade > 0);
  CHECK(V.Childs(0) == count - 64 + remade);
}

/* ---- Texts ---- */

/* A text of `length` bytes of 'x', in a buffer of at least length + 1 bytes, marked with
 * `tag` in its first eight bytes so that texts stored from it can be told apart. */
static const char* text_of(char* buffer, size_t length, unsigned tag) {
  size_t i;
  memset(buffer, 'x', length);
  buffer[length] = '\0';
  for (i = 0; i < 8 && i < length; ++i) buffer[i] = "0123456789abcdef"[(tag >> (28 - 4 * i)) & 15];
  return buffer;
}

/* Whether `text` is the text text_of made with `length` and `tag`. */
static int is_text_of(const char* text, size_t length, unsigned tag) {
  size_t i;
  if (!text || strlen(text) != length) return 0;
  for (i = 0; i < 8 && i < length; ++i) {
    if (text[i] != "0123456789abcdef"[(tag >> (28 - 4 * i)) & 15]) return 0;
  }
  return length <= 8 || text[length - 1] == 'x';
}

static const size_t kTextLength = 64 * 1024;

/* Sets ever longer texts on one node, doubling from 64 KiB, until one is refused; the
 * refused text is longer than the free address space at the latest. Returns the node;
 * `*stored` is the length of the text it keeps. */
static double grow_text_until_refused(char* buffer, size_t longest, size_t* stored) {
  double node = V.Create(0), answer = 1;
  size_t length = kTextLength;
  const char* kept = NULL;
  *stored = 0;
  CHECK(node != 0);
  if (node == 0) return 0;
  while (answer == 1) {
    answer = V.SetString(node, text_of(buffer, length, (unsigned)length));
    if (answer == 1) {
      kept = V.GetString(node);
      CHECK(is_text_of(kept, length, (unsigned)length));
      *stored = length;
      if (length == longest) break;
      length = length * 2 < longest ? length * 2 : longest;
    }
  }
  CHECK(answer == 0);
  if (kept) {
    CHECK(V.GetString(node) == kept && is_text_of(kept, *stored, (unsigned)*stored));
  } else {
    CHECK(V.GetType(node) == 1 && V.GetReal(node) == 0);
  }
  return node;
}

/* Appends nodes holding distinct 64 KiB texts (tagged 0, 1, ...) until a node or a text
 * is refused. A refused text leaves its node holding the real 0; that node is removed
 * again. Returns the number of texts stored. */
static unsigned fill_with_texts(char* buffer) {
  unsigned stored = 0;
  for (;;) {
    double node = V.Create(0), answer;
    if (node == 0) break;
    answer = V.SetString(node, text_of(buffer, kTextLength, stored));
    CHECK(answer == 1 || answer == 0);
    if (answer != 1) {
      CHECK(V.GetType(node) == 1 && V.GetReal(node) == 0 && V.GetString(node) == NULL);
      CHECK(V.Destroy(node) == 1);
      break;
    }
    ++stored;
  }
  return stored;
}

/* The texts fill_with_texts stored are all intact, and a text node keeps its text when
 * replacing it needs memory there is none of. `longest` is longer than the free
 * address space. */
static void check_texts(double first_position, unsigned stored, char* buffer,
                        size_t longest) {
  unsigned i;
  double last;
  const char* text;
  double answer;
  CHECK(V.Childs(0) == first_position + stored);
  for (i = 0; i < stored; ++i) {
    CHECK(is_text_of(V.GetString(V.GetChild(0, first_position + i)), kTextLength, i));
  }
  if (stored == 0) return;
  last = V.GetChild(0, first_position + stored - 1);
  text = V.GetString(last);

  /* Its own text again: a copy is needed before the old one may go. */
  answer = V.SetString(last, text);
  CHECK(answer == 1 || answer == 0);
  if (answer == 0) CHECK(V.GetString(last) == text);
  text = V.GetString(last);
  CHECK(is_text_of(text, kTextLength, stored - 1));

  /* A text longer than all the free address space. */
  answer = V.SetString(last, text_of(buffer, longest, 0));
  CHECK(answer == 0);
  CHECK(V.GetString(last) == text && is_text_of(text, kTextLength, stored - 1));

  answer = V.SetReal(last, 2.5);
  CHECK(answer == 1 || answer == 0);
  if (answer == 1) {
    CHECK(V.GetType(last) == 1 && V.GetReal(last) == 2.5);
  } else {
    CHECK(V.GetString(last) == text && is_text_of(text, kTextLength, stored - 1));
  }
}

/* ---- The run ---- */

int main(int argc, char** argv) {
  size_t margin = 24 * kMiB, released = 0, kept, free_total, free_largest, longest;
  size_t grown = 0;
  double first_round, second_round, reloaded_round, grown_node;
  unsigned texts;
  char* buffer;
  int i;

  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY [MARGIN-KIB]\n", argv[0]);
    return 2;
  }
  if (argc == 3) margin = (size_t)strtoul(argv[2], NULL, 10) * kKiB;
  if (margin < kMiB) {
    fprintf(stderr, "the margin must be 1024 KiB or more\n");
    return 2;
  }
  if (host_load(&V, argv[1]) != 0) {
    fprintf(stderr, "cannot load %s with all %d functions\n", argv[1], VORNIK_EXPORT_COUNT);
    return 2;
  }
  /* Everything the host itself needs later is had now: the texts' source buffer (long
   * enough for a text that cannot fit in the margin) and the output streams. */
  longest = 2 * margin + 4 * kMiB;
  buffer = (char*)malloc(longest + 1);
  if (!buffer) {
    fprintf(stderr, "no memory for a text buffer of %lu bytes\n", (unsigned long)longest);
    return 2;
  }
  setvbuf(stdout, NULL, _IONBF, 0);
  printf("library: %s\nmargin: %lu KiB\n", argv[1], (unsigned long)(margin / kKiB));
  CHECK(V.Childs(0) == 0);

  kept = take_address_space(margin, &released);
  measure_free(&free_total, &free_largest);
  if (kept == 0 || free_total >= longest) {
    give_back_address_space();
    fprintf(stderr, "could not take the address space (%lu MiB free)\n",
            (unsigned long)(free_total / kMiB));
    return 2;
  }

  /* Nodes until refused, twice: the second round must find the memory of the first. */
  stage("nodes until refused");
  first_round = create_until_refused();
  check_created(first_round);
  stage("working on with no memory left");
  check_working_while_exhausted(first_round);
  CHECK(V.Free(0) == 1);
  CHECK(V.Childs(0) == 0 && V.GetChild(0, 0) == 0);
  stage("nodes until refused, again");
  second_round = create_until_refused();
  check_created(second_round);
  CHECK(second_round >= first_round * 0.9);
  CHECK(V.Free(0) == 1);
  CHECK(V.Childs(0) == 0);

  /* Texts until refused: one growing text, then many of 64 KiB beside it. */
  stage("texts until refused");
  grown_node = grow_text_until_refused(buffer, longest, &grown);
  texts = fill_with_texts(buffer);
  check_texts(1, texts, buffer, longest);
  if (grown) CHECK(is_text_of(V.GetString(grown_node), grown, (unsigned)grown));
  CHECK(V.Free(0) == 1);
  CHECK(V.Childs(0) == 0);

  /* Memory given back by the library is usable for nodes and texts again. */
  stage("nodes and texts after freeing everything");
  {
    double node = V.Create(0);
    CHECK(node != 0);
    CHECK(V.SetString(node, text_of(buffer, kTextLength, 1)) == 1);
    CHECK(is_text_of(V.GetString(node), kTextLength, 1));
    CHECK(V.Free(0) == 1);
  }

  /* Unloading gives the library's memory back to the system: with the tree full again,
   * a new load of the library finds as much room for nodes as the first did. */
  stage("nodes after an unload and a new load");
  create_until_refused();
  CHECK(host_unload(&V) == 0);
  if (host_load(&V, argv[1]) != 0) {
    give_back_address_space();
    fprintf(stderr, "cannot load %s again\n", argv[1]);
    return 1;
  }
  CHECK(V.Childs(0) == 0);
  reloaded_round = create_until_refused();
  check_created(reloaded_round);
  CHECK(reloaded_round >= first_round * 0.9);

  give_back_address_space();
  CHECK(host_unload(&V) == 0);

  printf("address space held by the host: %lu MiB; left free: %lu KiB (%lu KiB of it "
         "released back, largest free region %lu KiB)\n",
         (unsigned long)(kept / kMiB), (unsigned long)(free_total / kKiB),
         (unsigned long)(released / kKiB), (unsigned long)(free_largest / kKiB));
  printf("nodes made until refused: %.0f, then %.0f after freeing them, %.0f after a reload\n",
         first_round, second_round, reloaded_round);
  printf("longest text stored: %lu KiB; 64 KiB texts beside it until refused: %u\n",
         (unsigned long)(grown / kKiB), texts);
  for (i = 0; i < noted; ++i) fprintf(stderr, "%s\n", notes[i]);
  printf("out-of-memory checks: %d failed\n", failed);
  free(buffer);
  return failed ? 1 : 0;
}

/*
 * Memory given back, measured in a host: the library is loaded by path as a host
 * loads it, a large tree is made and let go, and the process's memory is read before
 * and after. Each case must leave at most 2 MiB more than it found:
 *
 *   walked   LISTS lists of 3 children each, each read once at its middle position
 *            (which gives it a cursor), then VornikFree(0);
 *   load     a text of RECORDS records (a real with a text below it: 2 nodes each)
 *            loaded into the root, then VornikFree(0);
 *   refused  the same text with a fault at its very end: VornikLoad reads all of it and
 *            refuses it;
 *   destroy  the text loaded again, and its top node destroyed;
 *   replaced one node's text of 0 to 3 bytes replaced by one of 100 bytes and back,
 *            two million times each way.
 *
 * The memory read is the resident memory on Linux (/proc/self/statm) and the committed
 * private memory on Windows (every committed private region, found with VirtualQuery):
 * what the process holds of the system either way. The text is made before the first
 * reading and kept to the last.
 *
 * Usage: vornik_memory_host PATH-TO-LIBRARY [LISTS [RECORDS]]
 * Prints one line a case; exits 0 when every case passed, 1 when one failed, 2 when the
 * setup failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_api.h"

#ifndef _WIN32
#include <unistd.h>
#endif

static host_api V;

static double Held(void) {
#ifdef _WIN32
  double total = 0;
  MEMORY_BASIC_INFORMATION info;
  char* address = NULL;
  while (VirtualQuery(address, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += (double)info.RegionSize;
    char* next = (char*)info.BaseAddress + info.RegionSize;
    if (next <= address) break; /* the top of the address space */
    address = next;
  }
  return total;
#else
  long pages = 0, resident = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm) {
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(statm);
  }
  return (double)resident * (double)sysconf(_SC_PAGESIZE);
#endif
}

static const double kAllowed = 2.0 * 1024 * 1024;
static int failed;

static void Report(const char* name, double before, double peak, double after) {
  const int ok = after - before <= kAllowed;
  printf("%-8s before %7.1f MiB, with the tree %7.1f MiB, after %7.1f MiB: %+.2f MiB %s\n", name,
         before / 1048576, (peak < 0 ? before : peak) / 1048576, after / 1048576,
         (after - before) / 1048576, ok ? "(at most 2 MiB: ok)" : "(more than 2 MiB: FAILED)");
  if (!ok) failed = 1;
}

static void Check(int condition, const char* what) {
  if (!condition) {
    printf("FAILED: %s\n", what);
    failed = 1;
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PATH-TO-LIBRARY [LISTS [RECORDS]]\n", argv[0]);
    return 2;
  }
  const long lists = argc > 2 ? atol(argv[2]) : 1000000;
  const long records = argc > 3 ? atol(argv[3]) : 1000000;
  static const char kRecord[] = ",[1.5,[\"text\"]]";
  const size_t size = 8 + (size_t)records * (sizeof kRecord - 1) + 4;
  char* text = (char*)malloc(size);
  if (!text) return 2;
  char* at = text;
  memcpy(at, "[null,[0", 8);
  at += 8;
  for (long i = 0; i < records; ++i, at += sizeof kRecord - 1) memcpy(at, kRecord, sizeof kRecord - 1);
  memcpy(at, "]]", 3);
  if (host_load(&V, argv[1]) != 0) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 2;
  }
  V.Free(0); /* the library's own start-up memory is no part of any case */

  double before = Held();
  for (long i = 0; i < lists; ++i) {
    const double list = V.Create(0);
    for (int k = 0; k < 3; ++k) V.Create(list);
  }
  for (long i = 0; i < lists; ++i)
    if (V.GetChild(V.GetChild(0, (double)i), 1) == 0) {
      Check(0, "walked: a middle child read");
      break;
    }
  double peak = Held();
  V.Free(0);
  Report("walked", before, peak, Held());

  before = Held();
  Check(V.Load(0, text) == 1, "load: the text loads");
  Check(V.Childs(V.GetChild(0, 0)) == (double)records, "load: every record is there");
  peak = Held();
  V.Free(0);
  Report("load", before, peak, Held());

  at[1] = ','; /* "]," at the very end */
  before = Held();
  Check(V.Load(0, text) == 0, "refused: the text is refused");
  Check(V.Childs(0) == 0, "refused: nothing is left of it");
  Report("refused", before, -1, Held()); /* no tree was ever whole */

  at[1] = ']';
  before = Held();
  Check(V.Load(0, text) == 1, "destroy: the text loads");
  const double top = V.GetChild(0, 0);
  peak = Held();
  Check(V.Destroy(top) == 1, "destroy: its top node is destroyed");
  Check(V.GetType(top) == 0, "destroy: its handle is refused");
  Report("destroy", before, peak, Held());

  /* One node's short text replaced by a longer one and back, again and again: each
   * short block goes back to its chunk, and the chunk with it. */
  {
    static const char* const kShort[] = {"", "a", "ok", "abc"};
    char longer[101];
    memset(longer, 'L', 100);
    longer[100] = '\0';
    const double node = V.Create(0);
    before = Held();
    for (long i = 0; i < 2000000; ++i) {
      if (V.SetString(node, kShort[i & 3]) != 1 || V.SetString(node, longer) != 1) {
        Check(0, "replaced: a text stored");
        break;
      }
    }
    Check(V.SetReal(node, 1) == 1, "replaced: a real stored");
    Report("replaced", before, -1, Held());
    V.Free(0);
  }

  Check(host_unload(&V) == 0, "the library unloads");
  free(text);
  return failed;
}

/* Memory per node of a Windows build, measured: loads Vornik.dll the way a host does
 * (tests/host/host_api.h), builds one tree and reports how much the process's committed
 * private memory grew.
 *
 *   win_memory.exe DLL reals   the balanced tree of 1,111,110 nodes, each holding a real
 *   win_memory.exe DLL texts   the same tree, each node holding a short text ("text 1234")
 *   win_memory.exe DLL walked  the tree of reals, then every list read by index from its
 *                              first child to its last, as a host printing the tree does:
 *                              what the 111,111 walked lists add (each gets a cursor)
 *
 * Prints one line: "<kind> nodes <n> committed_bytes <b> bytes_per_node <b/n>", or for
 * walked "walked lists <n> committed_bytes <b> bytes_per_list <b/n>". The
 * committed memory is the sum of every committed private region of the address space,
 * found by walking it with VirtualQuery before and after the build: it holds the
 * library's slabs and the heap pages its texts live in, with every header, granule and
 * unused slab byte. scripts/bench.sh runs it under Wine for win32 and win64: slabs are
 * VirtualAlloc regions as on Windows, but a text's heap block is laid out by Wine's heap,
 * whose overhead may differ from Windows' own.
 *
 * Exit status: 0 measured, 1 bad arguments, 2 the library or an export was not found,
 * 3 the library refused a call or read back a wrong value. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "host_api.h"

static host_api api;

enum { kFanout = 10, kDepth = 6 };
static const long kNodes = 1111110; /* 10 + 100 + ... + 10^6 */

static const long kLists = 111111; /* 1 + 10 + ... + 10^5: every node with children */

static int failed;

/* Committed private memory of the whole process, in bytes. */
static SIZE_T CommittedPrivate(void) {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info;
  char* address = NULL;
  while (VirtualQuery(address, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    char* next = (char*)info.BaseAddress + info.RegionSize;
    if (next <= address) break; /* the top of the address space */
    address = next;
  }
  return total;
}

static void Build(double parent, int depth, int texts, long* next) {
  for (int i = 0; i < kFanout; ++i) {
    double child = api.Create(parent);
    if (child == 0.0) {
      failed = 1;
      return;
    }
    if (texts) {
      char text[16];
      snprintf(text, sizeof text, "text %ld", *next % 10000);
      if (api.SetString(child, text) != 1.0 || strcmp(api.GetString(child), text) != 0) failed = 1;
    } else if (api.SetReal(child, (double)*next) != 1.0) {
      failed = 1;
    }
    ++*next;
    if (depth > 1) Build(child, depth - 1, texts, next);
  }
}

/* Reads every node below `parent` depth first, by index; answers the nodes read. */
static long Walk(double parent) {
  long read = 0;
  const double n = api.Childs(parent);
  for (double i = 0; i < n; ++i) {
    const double child = api.GetChild(parent, i);
    if (child == 0.0) {
      failed = 1;
      return read;
    }
    read += 1 + Walk(child);
  }
  return read;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[2], "reals") != 0 && strcmp(argv[2], "texts") != 0 &&
                    strcmp(argv[2], "walked") != 0)) {
    fprintf(stderr, "usage: win_memory.exe DLL reals|texts|walked\n");
    return 1;
  }
  const int texts = strcmp(argv[2], "texts") == 0;
  const int walked = strcmp(argv[2], "walked") == 0;
  if (host_load(&api, argv[1]) != 0) {
    fprintf(stderr, "win_memory: cannot load %s or one of its exports\n", argv[1]);
    return 2;
  }

  SIZE_T before = CommittedPrivate();
  double top = api.Create(0.0); /* one container node under the root, as the suite builds */
  long next = 0;
  if (top == 0.0) return 3;
  Build(top, kDepth, texts, &next);
  if (walked) {
    before = CommittedPrivate();
    if (Walk(top) != kNodes) failed = 1;
  }
  const SIZE_T after = CommittedPrivate();
  if (failed || next != kNodes) return 3;
  const long count = walked ? kLists : kNodes;
  printf("%s %s %ld committed_bytes %lu %s %.2f\n", argv[2], walked ? "lists" : "nodes", count,
         (unsigned long)(after - before), walked ? "bytes_per_list" : "bytes_per_node",
         (double)(after - before) / (double)count);
  if (api.Destroy(top) != 1.0) return 3;
  return host_unload(&api) == 0 ? 0 : 3;
}

/*
 * A host as an MSVC project writes it: includes vornik.h, calls the functions
 * directly, and is linked by Microsoft's linker rules (lld-link, default settings)
 * against the shipped import library Vornik.lib, so Vornik.dll is a load-time import.
 *
 * There is no MSVC C runtime on the machines that build this, so the program brings
 * its own entry point and uses only three kernel32 functions, declared below; it
 * prints one line and exits 0 when every check held, 1 with the failed check named.
 */
#include "vornik.h"

typedef void* HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
#define STD_OUTPUT_HANDLE ((unsigned long)-11)

/* Compilers targeting MSVC reference this symbol from any code using floating point;
 * the C runtime defines it, and this program has none. */
int _fltused = 0x9875;

static void say(const char* text) {
  unsigned long size = 0, written;
  while (text[size]) ++size;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, 0);
}

static int same_text(const char* a, const char* b) {
  if (!a) return 0;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

static int failed = 0;
static void check(int ok, const char* what) {
  if (!ok) {
    say("FAILED: ");
    say(what);
    say("\n");
    failed = 1;
  }
}

void start(void) {
  double a = VornikCreate(0), b = VornikCreate(a), c = VornikCreate(a);
  check(a != 0 && b != 0 && c != 0 && a != b && b != c, "VornikCreate hands out handles");
  check(VornikChilds(0) == 1 && VornikChilds(a) == 2, "VornikChilds counts children");
  check(VornikGetChild(0, 0) == a && VornikGetChild(a, 1) == c, "VornikGetChild by position");
  check(VornikGetChild(a, 2) == 0, "VornikGetChild past the last child is 0");
  check(VornikGetParent(b) == a && VornikGetParent(a) == 0, "VornikGetParent");
  check(VornikSetString(a, "tree") == 1 && same_text(VornikGetString(a), "tree"),
        "VornikSetString / VornikGetString");
  check(VornikGetType(a) == 2, "VornikGetType of a text is 2");
  /* A real result travels back on the x87 stack on 32-bit Windows. */
  check(VornikSetReal(b, 2.5) == 1 && VornikGetReal(b) == 2.5 && VornikGetType(b) == 1,
        "VornikSetReal / VornikGetReal");
  check(VornikCaptureChild(0, c) == 1 && VornikGetParent(c) == 0 && VornikChilds(0) == 2,
        "VornikCaptureChild moves to the root");
  check(VornikDestroy(0) == 0, "VornikDestroy refuses the root");
  check(VornikDestroy(a) == 1 && VornikChilds(0) == 1 && VornikGetChild(0, 0) == c,
        "VornikDestroy removes a subtree");
  check(VornikFree(0) == 1 && VornikChilds(0) == 0, "VornikFree empties the root");
  say(failed ? "msvc host: FAILED\n" : "msvc host: ok\n");
  ExitProcess(failed);
}

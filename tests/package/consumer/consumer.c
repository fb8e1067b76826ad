/*
 * A program that links Vornik as a C project does, through the shared object or the
 * import library found by find_package(Vornik) or by pkg-config, and calls it directly.
 * EXPECTED_VERSION is the version the package file claims; it must be the header's.
 */
#include <stdio.h>
#include <string.h>

#include "vornik.h"

int main(void) {
  double a = VornikCreate(0);
  double b = VornikCreate(a);
  const char* text;
  int ok = a != 0 && b != 0 && VornikSetString(b, "leaf") == 1;
  text = VornikGetString(b);
  ok = ok && text && strcmp(text, "leaf") == 0 && VornikGetParent(b) == a &&
       VornikChilds(0) == 1 && VornikDestroy(a) == 1 && VornikChilds(0) == 0;
#ifdef EXPECTED_VERSION
  if (strcmp(VORNIK_VERSION_STRING, EXPECTED_VERSION) != 0) {
    fprintf(stderr, "header version %s, package version %s\n", VORNIK_VERSION_STRING,
            EXPECTED_VERSION);
    ok = 0;
  }
#endif
  printf("consumer of Vornik %s: %s\n", VORNIK_VERSION_STRING, ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

/*
 * A small host program: loads the Vornik library by path at run time, builds a little
 * tree, moves and removes a node, and prints the tree and the text VornikSave makes
 * of it.
 * Usage: print_tree PATH-TO-LIBRARY   (Vornik.dll on Windows, libvornik.so on Linux)
 */
#include <stdio.h>

#include "vornik.h"

#ifdef _WIN32
#include <windows.h>
#define OPEN(path) ((void*)LoadLibraryA(path))
#define SYMBOL(lib, name) ((void*)GetProcAddress((HMODULE)(lib), name))
#define CLOSE(lib) FreeLibrary((HMODULE)(lib))
#else
#include <dlfcn.h>
#define OPEN(path) dlopen(path, RTLD_NOW)
#define SYMBOL(lib, name) dlsym(lib, name)
#define CLOSE(lib) dlclose(lib)
#endif

/* How a host declares the functions it calls: every argument and result a 64-bit real,
 * except the text argument of VornikSetString and the results of VornikGetString and
 * VornikSave. */
static double(VORNIK_CALL* Create)(double parent);
static double(VORNIK_CALL* Childs)(double node);
static double(VORNIK_CALL* GetChild)(double node, double index);
static double(VORNIK_CALL* GetType)(double node);
static double(VORNIK_CALL* GetReal)(double node);
static const char*(VORNIK_CALL* GetString)(double node);
static double(VORNIK_CALL* SetReal)(double node, double value);
static double(VORNIK_CALL* SetString)(double node, const char* text);
static double(VORNIK_CALL* CaptureChild)(double new_parent, double child);
static double(VORNIK_CALL* Destroy)(double node);
static const char*(VORNIK_CALL* Save)(double node);
static double(VORNIK_CALL* SetKind)(double node, double kind);

/* The kinds 3 to 7 carry no value: each is printed as its literal. */
static const char* const literals[] = {"null", "false", "true", "[]", "{}"};

static void print(double node, int depth) {
  double i, n = Childs(node);
  for (i = 0; i < n; ++i) {
    double child = GetChild(node, i), kind = GetType(child);
    printf("%*s- ", depth * 2, "");
    if (kind == 2)
      printf("\"%s\"\n", GetString(child));
    else if (kind == 1)
      printf("%g\n", GetReal(child));
    else
      printf("%s\n", literals[(int)kind - 3]);
    print(child, depth + 1);
  }
}

static double text(double parent, const char* s) {
  double node = Create(parent);
  SetString(node, s);
  return node;
}

int main(int argc, char** argv) {
  void* lib;
  double fruit, veg, apple, ripe, potato;
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  lib = OPEN(argv[1]);
  if (!lib) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
#define BIND(var, name) *(void**)&var = SYMBOL(lib, name)
  BIND(Create, "VornikCreate");
  BIND(Childs, "VornikChilds");
  BIND(GetChild, "VornikGetChild");
  BIND(GetType, "VornikGetType");
  BIND(GetReal, "VornikGetReal");
  BIND(GetString, "VornikGetString");
  BIND(SetReal, "VornikSetReal");
  BIND(SetString, "VornikSetString");
  BIND(CaptureChild, "VornikCaptureChild");
  BIND(Destroy, "VornikDestroy");
  BIND(Save, "VornikSave");
  BIND(SetKind, "VornikSetKind");
  if (!Create || !Childs || !GetChild || !GetType || !GetReal || !GetString || !SetReal ||
      !SetString || !CaptureChild || !Destroy || !Save || !SetKind) {
    fprintf(stderr, "%s lacks a Vornik function\n", argv[1]);
    return 1;
  }

  fruit = text(0, "fruit");
  veg = text(0, "vegetables");
  apple = text(fruit, "apple");
  SetReal(Create(apple), 3);
  ripe = text(text(fruit, "pear"), "ripe");
  SetKind(Create(ripe), 5); /* true */
  potato = text(fruit, "potato"); /* filed under the wrong parent ... */
  CaptureChild(veg, potato);      /* ... and moved, keeping its handle */
  SetReal(Create(potato), 12.5);
  Destroy(text(veg, "mistake"));

  print(0, 0);
  /* The library lends the text until the next VornikSave or the unload. */
  printf("saved: %s\n", Save(0));
  CLOSE(lib);
  return 0;
}

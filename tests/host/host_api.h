/*
 * Loading the library the way a host does: by path at run time, each function looked up
 * by name (LoadLibrary/GetProcAddress on Windows, dlopen/dlsym elsewhere) and called
 * through a plain function pointer of the declared convention.
 */
#ifndef VORNIK_HOST_API_H
#define VORNIK_HOST_API_H

#include <stddef.h>

#include "vornik.h"

#ifdef _WIN32
#include <windows.h>
typedef HMODULE host_library;
#else
#include <dlfcn.h>
typedef void* host_library;
#endif

typedef double(VORNIK_CALL* fn_d_d)(double);
typedef double(VORNIK_CALL* fn_d_dd)(double, double);
typedef const char*(VORNIK_CALL* fn_s_d)(double);
typedef double(VORNIK_CALL* fn_d_ds)(double, const char*);

typedef struct host_api {
  host_library library;
  fn_d_dd CaptureChild;
  fn_d_d Childs;
  fn_d_d Create;
  fn_d_d Destroy;
  fn_d_d Free;
  fn_d_dd GetChild;
  fn_d_d GetParent;
  fn_d_d GetReal;
  fn_s_d GetString;
  fn_d_d GetType;
  fn_d_dd SetReal;
  fn_d_ds SetString;
} host_api;

/* The exports in ordinal order (ordinal = index + 1). */
static const char* const host_export_names[12] = {
    "VornikCaptureChild", "VornikChilds",  "VornikCreate",    "VornikDestroy",
    "VornikFree",         "VornikGetChild", "VornikGetParent", "VornikGetReal",
    "VornikGetString",    "VornikGetType",  "VornikSetReal",   "VornikSetString"};

static void* host_symbol(host_library library, const char* name) {
#ifdef _WIN32
  return (void*)GetProcAddress(library, name);
#else
  return dlsym(library, name);
#endif
}

/* The function at an export ordinal; null where the platform has no ordinals. */
static inline void* host_ordinal(host_library library, int ordinal) {
#ifdef _WIN32
  return (void*)GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
#else
  (void)library;
  (void)ordinal;
  return NULL;
#endif
}

/* Loads the library and resolves all twelve names; 0 on success. */
static int host_load(host_api* api, const char* path) {
  void* slots[12];
  int i;
#ifdef _WIN32
  api->library = LoadLibraryA(path);
#else
  api->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
  if (!api->library) return -1;
  for (i = 0; i < 12; ++i) {
    slots[i] = host_symbol(api->library, host_export_names[i]);
    if (!slots[i]) return -1;
  }
  /* Object pointers to function pointers: what every dynamic-loading host does. */
  api->CaptureChild = (fn_d_dd)slots[0];
  api->Childs = (fn_d_d)slots[1];
  api->Create = (fn_d_d)slots[2];
  api->Destroy = (fn_d_d)slots[3];
  api->Free = (fn_d_d)slots[4];
  api->GetChild = (fn_d_dd)slots[5];
  api->GetParent = (fn_d_d)slots[6];
  api->GetReal = (fn_d_d)slots[7];
  api->GetString = (fn_s_d)slots[8];
  api->GetType = (fn_d_d)slots[9];
  api->SetReal = (fn_d_dd)slots[10];
  api->SetString = (fn_d_ds)slots[11];
  return 0;
}

/* Unloads the library; 0 on success. */
static int host_unload(host_api* api) {
  int ok;
#ifdef _WIN32
  ok = FreeLibrary(api->library) ? 0 : -1;
#else
  ok = dlclose(api->library);
#endif
  api->library = NULL;
  return ok;
}

#endif

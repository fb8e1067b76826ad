/*
 * Loading the library the way a host does: by path at run time, each function looked up
 * by name (LoadLibrary/GetProcAddress on Windows, dlopen/dlsym elsewhere) and called
 * through a plain function pointer of the declared convention.
 */
#ifndef VORNIK_HOST_API_H
#define VORNIK_HOST_API_H

#include <stddef.h>

#include "boundary/export_list.h"

#ifdef _WIN32
#include <windows.h>
typedef HMODULE host_library;
#else
#include <dlfcn.h>
typedef void* host_library;
#endif

/* The library and its functions, one member per export named as in export_list.h
 * (V.Create, V.GetChild, ...). */
typedef struct host_api {
  host_library library;
  VORNIK_EXPORTS(VORNIK_EXPORT_POINTER)
} host_api;

/* The exports' full names in ordinal order (ordinal = index + 1). */
static const char* const host_export_names[VORNIK_EXPORT_COUNT] = {
#define HOST_EXPORT_NAME(ordinal, name, result, kind, parameters, arguments) "Vornik" #name,
    VORNIK_EXPORTS(HOST_EXPORT_NAME)
#undef HOST_EXPORT_NAME
};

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

/* Loads the library and resolves every name; 0 on success. */
static int host_load(host_api* api, const char* path) {
#ifdef _WIN32
  api->library = LoadLibraryA(path);
#else
  api->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
  if (!api->library) return -1;
  /* Object pointers to function pointers: what every dynamic-loading host does. */
#define HOST_RESOLVE(ordinal, name, result, kind, parameters, arguments)                      \
  api->name = (result(VORNIK_CALL*) parameters)host_symbol(api->library, "Vornik" #name); \
  if (!api->name) return -1;
  VORNIK_EXPORTS(HOST_RESOLVE)
#undef HOST_RESOLVE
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

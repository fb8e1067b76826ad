/*
 * The exports, once, for every test that needs them as a table: C and C++.
 *
 * VORNIK_EXPORTS(X) expands X(ordinal, name, result, parameters) for each export in
 * ordinal order, where `name` is the export's name without the "Vornik" prefix and
 * `result` and `parameters` are its C signature:
 *
 *   #define FIELD(ordinal, name, result, parameters) result(VORNIK_CALL* name) parameters;
 *   struct exports { VORNIK_EXPORTS(FIELD) };
 *   #undef FIELD
 *
 * The ordinals are those of src/boundary/vornik.def; the signatures are those vornik.h
 * declares (a table that drifted from the header would not compile where it is filled
 * from the linked functions).
 */
#ifndef VORNIK_TESTS_EXPORT_LIST_H
#define VORNIK_TESTS_EXPORT_LIST_H

#include "vornik.h"

#define VORNIK_EXPORT_COUNT 24

#define VORNIK_EXPORTS(X)                                     \
  X(1, CaptureChild, double, (double, double))                \
  X(2, Childs, double, (double))                              \
  X(3, Create, double, (double))                              \
  X(4, Destroy, double, (double))                             \
  X(5, Free, double, (double))                                \
  X(6, GetChild, double, (double, double))                    \
  X(7, GetParent, double, (double))                           \
  X(8, GetReal, double, (double))                             \
  X(9, GetString, const char*, (double))                      \
  X(10, GetType, double, (double))                            \
  X(11, SetReal, double, (double, double))                    \
  X(12, SetString, double, (double, const char*))            \
  X(13, CaptureChildAt, double, (double, double, double))     \
  X(14, CopyNode, double, (double, double))                   \
  X(15, GetIndex, double, (double))                           \
  X(16, GetNext, double, (double))                            \
  X(17, GetPrevious, double, (double))                        \
  X(18, GetVersion, double, (void))                           \
  X(19, InsertChild, double, (double, double))                \
  X(20, Load, double, (double, const char*))                  \
  X(21, Save, const char*, (double))                          \
  X(22, FindChild, double, (double, const char*, double))     \
  X(23, GetError, const char*, (void))                        \
  X(24, SortChildren, double, (double, double, double))

/* A struct member (or variable) `name` pointing at the export: one X for VORNIK_EXPORTS. */
#define VORNIK_EXPORT_POINTER(ordinal, name, result, parameters) result(VORNIK_CALL* name) parameters;

#endif

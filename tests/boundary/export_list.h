/*
 * The exports, for every test that needs them as a table, C and C++: the library's own
 * table (src/boundary/export_table.h says what a row holds).
 *
 * VORNIK_EXPORTS(X) expands X(ordinal, name, result, result_kind, parameters, arguments)
 * for each export in ordinal order, with `arguments` expanded to nothing; a test that
 * needs the argument kinds expands VORNIK_EXPORT_TABLE itself.
 */
#ifndef VORNIK_TESTS_EXPORT_LIST_H
#define VORNIK_TESTS_EXPORT_LIST_H

#include "vornik.h"
#include "../../src/boundary/export_table.h"

#define VORNIK_EXPORTS(X) VORNIK_EXPORT_TABLE(X, VORNIK_ARG_NONE)

#endif

// Hints to the compiler, for the layout of the exports' flat code, and the mark of the
// debug checks. They change no result: every one may be defined to nothing.
#ifndef VORNIK_COMMON_HINTS_H
#define VORNIK_COMMON_HINTS_H

// A step off the common paths. The exports are compiled flat, every call inlined; a
// rarely taken step kept out of line leaves the common path short and its registers free.
// VORNIK_APART: a step as often taken, but long, and taken only on some paths (a long
// list's index): kept out of line for the same reason.
// VORNIK_RARELY(c): a condition seldom true, whose branch is laid out off the path.
// VORNIK_FETCH_AHEAD(address): a hint that the line holding `address`, an integer, is
// read soon; it reads nothing and never faults, whatever the address.
#if defined(__GNUC__)
#define VORNIK_COLD __attribute__((noinline, cold))
#define VORNIK_APART __attribute__((noinline))
#define VORNIK_RARELY(c) __builtin_expect(!!(c), 0)
#define VORNIK_FETCH_AHEAD(address) __builtin_prefetch(reinterpret_cast<const void*>(address))
#else
#define VORNIK_COLD
#define VORNIK_APART
#define VORNIK_RARELY(c) (c)
#define VORNIK_FETCH_AHEAD(address) static_cast<void>(address)
#endif

#ifndef NDEBUG
// The invariant checks: built without a coverage fuzzer's instrumentation, whose
// branches would tell it nothing of the library.
#if defined(__clang__)
#define VORNIK_CHECK __attribute__((no_sanitize("coverage")))
#else
#define VORNIK_CHECK
#endif
#endif

#endif

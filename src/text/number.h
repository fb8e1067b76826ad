// TEMPORARY STUB
#ifndef VORNIK_TEXT_NUMBER_H
#define VORNIK_TEXT_NUMBER_H
#include <cstddef>
namespace vornik { namespace text {
inline constexpr std::size_t kMaxRealChars = 32;
std::size_t WriteReal(double x, char* out);
const char* ReadReal(const char* p, double* out);
}}
#endif

// Why the most recent call did not do what it was asked: one short sentence for the
// host, which VornikGetError lends out.
//
// The sentence is always in the library's own memory: a literal for a fixed cause, or,
// for a text that did not load, written into a static array. Telling a fault takes no
// memory, so running out of memory can be told too, and keeping the sentence costs a
// call one pointer store. Every export but VornikGetError sets it or clears it.
#ifndef VORNIK_ERROR_H
#define VORNIK_ERROR_H

#include <cstddef>

namespace vornik {
namespace error {

// The sentence of the most recent call: "" when it did what it was asked.
extern const char* sentence;

// The call did what it was asked.
inline void Clear() noexcept { sentence = ""; }
// The call was refused for the fixed cause `why`, a literal that lives as long as the
// library.
inline void Set(const char* why) noexcept { sentence = why; }
// A text did not load: "byte 1734 (line 1, column 1735): expected ',' or ']'", written
// into the library's own array, which the next text that does not load overwrites.
// `what` says what was expected there or what is wrong.
void SetLoadFault(std::size_t offset, std::size_t line, std::size_t column, const char* what) noexcept;
inline const char* Get() noexcept { return sentence; }

// The fixed sentences, one per cause; each names the argument at fault.
inline constexpr char kMemoryRanOut[] = "memory ran out";
inline constexpr char kParentNamesNoNode[] = "the parent argument names no node";
inline constexpr char kTextIsNull[] = "the text argument is null";
inline constexpr char kFromNegative[] = "the from position is negative";
inline constexpr char kFromNaN[] = "the from position is NaN";
inline constexpr char kFromInfinite[] = "the from position is infinite";
inline constexpr char kFromTooLarge[] = "the from position is 2^32 or more";
inline constexpr char kFromPastTheEnd[] = "the from position is greater than the number of children";
inline constexpr char kOrderNotOne[] = "the order argument is neither 1 nor -1";
inline constexpr char kByNegative[] = "the by argument is negative and not -1";
inline constexpr char kByNaN[] = "the by argument is NaN";
inline constexpr char kByInfinite[] = "the by argument is infinite";
inline constexpr char kByTooLarge[] = "the by argument is 2^32 or more";
inline constexpr char kByFraction[] = "the by argument is not a whole number";

}  // namespace error
}  // namespace vornik

#endif

// Why the most recent call did not do what it was asked: one short sentence for the
// host, which VornikGetError lends out.
//
// The sentence is always in the library's own memory: a literal for a fixed cause, or,
// for a text that did not load, a path with a bad escape or a subtree that did not save
// as JSON, written into a static array. Telling a fault takes no
// memory, so running out of memory can be told too, and keeping the sentence costs a
// call one pointer store. Every export but VornikGetError sets it or clears it.
#ifndef VORNIK_ERROR_H
#define VORNIK_ERROR_H

#include <cstddef>

namespace vornik {
namespace error {

// The sentence of the most recent call; null when it did what it was asked, which Get
// tells as "": a store of zero, the cheapest a call that went well can make.
extern const char* sentence;

// The call did what it was asked.
inline void Clear() noexcept { sentence = nullptr; }
// The call was refused for the fixed cause `why`, a literal that lives as long as the
// library.
inline void Set(const char* why) noexcept { sentence = why; }
// A text did not load: "byte 1734 (line 1, column 1735): expected ',' or ']'", written
// into the library's own array, which the next text that does not load overwrites.
// `what` says what was expected there or what is wrong.
void SetLoadFault(std::size_t offset, std::size_t line, std::size_t column, const char* what) noexcept;
// The call was refused for a fault at a byte of a text argument: `words`, a literal, then
// " ", then the byte's offset from 0 ("... at byte 7"), written into the same array.
void SetAtByte(const char* words, std::size_t offset) noexcept;
// Any other sentence made at run time is written into the same array, `kComposedRoom`
// bytes with its NUL, and told once written (SetComposed).
inline constexpr std::size_t kComposedRoom = 256;
char* ComposedRoom() noexcept;
void SetComposed() noexcept;
inline const char* Get() noexcept { return sentence ? sentence : ""; }

// The one sentence every call that needs memory may give; the others are the
// boundary's, each naming the argument at fault (exports.cpp).
inline constexpr char kMemoryRanOut[] = "memory ran out";

}  // namespace error
}  // namespace vornik

#endif

// The sentence of the most recent call, and the sentences written at run time: where a
// text did not load, where a path's escape is bad, which node a subtree's JSON text could
// not hold.
#include "error.h"


namespace vornik {
namespace error {

const char* sentence = nullptr;

namespace {

// "byte ", three numbers of up to 20 digits, the words between them and the longest
// `what` the reader gives fit with room to spare; a longer `what` is cut short. A
// sentence told at a byte (a sentence's words, below 64 bytes, and one number) fits too.
char composed[kComposedRoom];

// Appends the decimal digits of `n` at `out`; returns the end.
char* PutNumber(char* out, std::size_t n) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (count) *out++ = digits[--count];
  return out;
}

char* PutWords(char* out, const char* end, const char* words) {
  while (*words && out < end) *out++ = *words++;
  return out;
}

}  // namespace

char* ComposedRoom() noexcept { return composed; }
void SetComposed() noexcept { sentence = composed; }

void SetLoadFault(std::size_t offset, std::size_t line, std::size_t column, const char* what) noexcept {
  char* out = composed;
  const char* end = composed + sizeof composed - 1;
  out = PutWords(out, end, "byte ");
  out = PutNumber(out, offset);
  out = PutWords(out, end, " (line ");
  out = PutNumber(out, line);
  out = PutWords(out, end, ", column ");
  out = PutNumber(out, column);
  out = PutWords(out, end, "): ");
  out = PutWords(out, end, what);
  *out = '\0';
  sentence = composed;
}

void SetAtByte(const char* words, std::size_t offset) noexcept {
  const char* end = composed + sizeof composed - 1;
  char* out = PutWords(composed, end, words);
  out = PutWords(out, end, " ");
  out = PutNumber(out, offset);
  *out = '\0';
  sentence = composed;
}

}  // namespace error
}  // namespace vornik

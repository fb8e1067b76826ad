// The text format: a whole subtree as JSON, and back.
//
// A node is an array whose first element is its value and whose other elements are its
// children, in order: [1.5,["a"],[2,[3]]]. The root's value is null. Saving writes no
// whitespace; reals are written in the shortest form that reads back to the same bits.
#ifndef VORNIK_TEXT_FORMAT_H
#define VORNIK_TEXT_FORMAT_H

#include <cstddef>

#include "../store/store.h"

namespace vornik {
namespace text {

// `node`'s subtree as text, NUL-terminated, lent until the next Save or ReleaseSaved;
// null when out of memory, and the text lent before stays valid.
const char* Save(const Node* node) noexcept;

// Where and why a text did not load: the first byte at fault, counted from 0, its line
// and column, counted from 1 in bytes (a line ends at a line feed), and what the reader
// expected there ("expected ',' or ']'") or what is wrong there; or that memory ran out.
struct LoadFault {
  std::size_t offset = 0;
  std::size_t line = 0;
  std::size_t column = 0;
  const char* what = nullptr;  // a literal; null when memory ran out
  bool outOfMemory = false;
};

// Reads one node from `text` and appends it, with its subtree, as `parent`'s last
// child; a node whose value is null has its children appended instead. False, with
// nothing changed and `*fault` filled in, for a text that is not one such node or when
// out of memory. The reader tells the fault where it stops, in its one pass; the line
// and column are counted only once reading failed.
bool Load(Node* parent, const char* text, LoadFault* fault) noexcept;

// Gives back the memory of the saved text: at unload.
void ReleaseSaved() noexcept;

}  // namespace text
}  // namespace vornik

#endif

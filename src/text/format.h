// The text format: a whole subtree as JSON, and back.
//
// A node is an array whose first element is its value and whose other elements are its
// children, in order: [1.5,["a"],[2,[3]]]. The root's value is null. Saving writes no
// whitespace; reals are written in the shortest form that reads back to the same bits.
#ifndef VORNIK_TEXT_FORMAT_H
#define VORNIK_TEXT_FORMAT_H

#include "../store/store.h"

namespace vornik {
namespace text {

// `node`'s subtree as text, NUL-terminated, lent until the next Save or ReleaseSaved;
// null when out of memory, and the text lent before stays valid.
const char* Save(const Node* node) noexcept;

// Reads one node from `text` and appends it, with its subtree, as `parent`'s last
// child; a node whose value is null has its children appended instead. False, with
// nothing changed, for a text that is not one such node or when out of memory.
bool Load(Node* parent, const char* text) noexcept;

// Gives back the memory of the saved text: at unload.
void ReleaseSaved() noexcept;

}  // namespace text
}  // namespace vornik

#endif

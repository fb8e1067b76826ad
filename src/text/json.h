// Ordinary JSON (RFC 8259) and the tree: a JSON value read as one node with its subtree.
//
// A number is a Real, a string a String, true, false and null the kinds of those names;
// an array is an Array whose children are its elements, an object an Object whose
// children are its members, each a String node holding the key whose one child is the
// value, in the text's order, a key that repeats kept each time.
#ifndef VORNIK_TEXT_JSON_H
#define VORNIK_TEXT_JSON_H

#include "../store/store.h"
#include "format.h"

namespace vornik {
namespace text {

// What a JSON read takes beyond RFC 8259, as bits of its flags: comments (`//` to the
// end of the line, `/* */`) wherever whitespace may be and one comma before a closing
// ']' or '}'; the reals NaN, Infinity and -Infinity.
inline constexpr unsigned kJsonComments = 1;
inline constexpr unsigned kJsonNonFinite = 2;
inline constexpr unsigned kJsonAllFlags = kJsonComments | kJsonNonFinite;

// Reads one JSON value from `text` and appends it, with its subtree, as `parent`'s last
// child, in `*made`; one UTF-8 byte-order mark before it is skipped, and nothing but
// whitespace may follow it. `flags`: kJsonAllFlags or fewer of its bits. False, with
// nothing changed (the store's memory as it was) and `*fault` filled in, for a text that
// is not such a value or when out of memory. One pass over the text, with no recursion:
// any depth that fits in memory loads.
bool LoadJSON(Node* parent, const char* text, unsigned flags, LoadFault* fault, Node** made) noexcept;

}  // namespace text
}  // namespace vornik

#endif

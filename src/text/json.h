// Ordinary JSON (RFC 8259) and the tree, both ways: a JSON value read as one node with
// its subtree, and a subtree written as the JSON value it holds, with the layout of
// JavaScript's JSON.stringify(value, null, indent).
//
// A number is a Real, a string a String, true, false and null the kinds of those names;
// an array is an Array whose children are its elements, an object an Object whose
// children are its members, each a String node holding the key whose one child is the
// value, in the text's order, a key that repeats kept each time. Written back, a Real is
// a number (as the tree format writes it, -0 as "-0"), and the root an array of its
// children. Anything else has no JSON form, and the save is refused, naming the first
// node at fault in the order the text would be written.
#ifndef VORNIK_TEXT_JSON_H
#define VORNIK_TEXT_JSON_H

#include <cstddef>
#include <cstdint>

#include "../store/store.h"
#include "format.h"

namespace vornik {
namespace text {

// ---- Reading ----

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

// ---- Writing ----

// The most spaces a level that a layout takes.
inline constexpr unsigned kMostIndent = 8;

// Why a subtree has no JSON form, or was not written.
enum class JsonProblem : std::uint8_t {
  None,
  NotFinite,          // a Real holds NaN or an infinity
  IllFormedText,      // a String's text is not well-formed UTF-8
  ChildrenOfAValue,   // a Real, String, Null, False or True with children, not a member
  NoValue,            // a node of no kind below the top, or at the top but not the root
  NotAKey,            // a child of an Object that is not a String
  MemberWithoutOne,   // a child of an Object with no child, or more than one
  IllFormedKey,       // a member's key is not well-formed UTF-8
  MemoryRanOut,
};

// The first node at fault and what is wrong with it, below (or at) the top node saved.
struct JsonFault {
  const Node* top = nullptr;
  const Node* node = nullptr;
  JsonProblem problem = JsonProblem::None;
  ValueKind kind = ValueKind::None;  // the node's
  std::uint32_t count = 0;           // its children
  const char* value = nullptr;       // NotFinite: "NaN", "Infinity" or "-Infinity"
};

// `node`'s subtree as JSON, NUL-terminated, `indent` spaces a level (0 to kMostIndent;
// 0: no whitespace at all), lent until the next SaveJSON that answers a text, or
// ReleaseSavedJSON; null with `*fault` filled in when it has no JSON form or memory ran
// out, and the text lent before stays valid. Walks the tree by its own links: any depth.
const char* SaveJSON(const Node* node, unsigned indent, JsonFault* fault) noexcept;

// Writes, NUL-terminated into the `room` bytes at `out`, what names the node at fault to
// a host: its path from the top as VornikFindPath reads it (RFC 6901, "~0" for '~' and
// "~1" for '/' in a key), `the node at "/keys/3"`; where that path leads elsewhere (a key
// that an earlier member of the same object holds too) or nowhere (a member itself), the
// positions from the deepest node it leads to: `child 4/0 of the node at "/keys"`. A
// part too long for the room keeps its end, after "...". Returns the length written.
std::size_t NameFault(const JsonFault& fault, char* out, std::size_t room) noexcept;

// Gives back the memory of the saved JSON text: at unload.
void ReleaseSavedJSON() noexcept;

}  // namespace text
}  // namespace vornik

#endif

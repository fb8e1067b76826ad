// The tree operations behind the exports, one function each. They work on nodes only;
// the boundary resolves handles before calling here and converts results afterwards.
// Every function keeps the tree invariants: each node but the root lives in exactly one
// element, linked in its parent's children; counts match the linked elements; no node
// is its own ancestor. None throws. A function that can be refused for what it was
// asked answers a Refusal, which the boundary tells in a sentence; one that can be
// refused only for want of memory answers null or false then. Either way a refused
// call has changed nothing. Each check of what was asked is made here, once; the
// boundary checks only that each argument is of its kind (a live node, a position).
#ifndef VORNIK_TREE_H
#define VORNIK_TREE_H

#include <cstddef>
#include <cstdint>

#include "../store/store.h"
#include "../text/format.h"
#include "../text/json.h"

namespace vornik {
namespace tree {

// Why a call did not do what it was asked.
enum class Refusal : std::uint8_t {
  None,              // it did
  PastTheLastChild,  // a position where a child must stand: the count or past it
  PastTheCount,      // a position past the count
  UnderItself,       // a node moved under itself
  AlreadyThere,      // a child moved to the end of the parent it has
  NotAReal,          // a real read from a node that holds another kind of value
  NotAText,          // a text read from a node that holds another kind of value
  NoLeadingSlash,    // a path neither empty nor starting with '/'
  BadEscape,         // a path with a '~' followed by neither '0' nor '1'
  MemoryRanOut,
};

// Creating and walking.
Node* Create(Node* parent);  // null when out of memory
std::uint32_t Childs(const Node* node);
// The child at `position`, in `*child`; PastTheLastChild from Childs(node) on.
Refusal GetChild(Node* node, std::uint32_t position, Node** child);
Node* GetParent(const Node* node);  // the parent link, root included

// Values. Only SetString can run out of memory: false then, the old value kept. Reals
// as their bits (Node::SetReal says why); a stored real is read where it is kept, as
// its eight bytes, for the boundary to hand out from there: in `*bytes`, or NotAReal.
// A text is lent in `*chars`, or NotAText.
void SetReal(Node* node, std::uint64_t bits);
bool SetString(Node* node, const char* text);
// Gives `node` a kind with no payload (Null, False, True, Array, Object), its old value
// released and its children kept; needs no memory.
void SetKind(Node* node, ValueKind kind);
ValueKind GetType(const Node* node);
Refusal GetReal(const Node* node, const unsigned char** bytes);
Refusal GetString(const Node* node, const char** chars);

// Removing. `node` is not the root.
void Destroy(Node* node);
void Free(Node* node);

// Moving `child` (not the root) to the end of `newParent`'s children: UnderItself, or
// AlreadyThere where it is one of them.
Refusal CaptureChild(Node* newParent, Node* child);

// Positions and siblings. `node` is not the root; a sibling is null past either end.
std::uint32_t GetIndex(Node* node);
Node* GetNext(const Node* node);
Node* GetPrevious(const Node* node);

// A new child at a position from 0 to the parent's count, in `*made`: PastTheCount past
// it, or MemoryRanOut.
Refusal InsertChild(Node* parent, std::uint32_t position, Node** made);
// As CaptureChild, but the child lands at `position` of the new parent's children,
// counted after the child was taken out; under its own parent it changes places:
// UnderItself; PastTheLastChild under its own parent, from its count on; PastTheCount
// under another, past its count.
Refusal CaptureChildAt(Node* newParent, Node* child, std::uint32_t position);
// A deep copy of `node` (not the root) appended as `newParent`'s last child: the
// subtree as it stood before the call, even when `newParent` lies inside it. Null, with
// nothing changed, when out of memory.
Node* CopyNode(const Node* node, Node* newParent);

// The text format (text/format.h). Save: `node`'s subtree as text, lent until the next
// Save or unload; null, the text lent before kept, when out of memory. Load: false,
// nothing changed and `*fault` filled in, for a malformed text or when out of memory.
const char* Save(const Node* node);
bool Load(Node* parent, const char* text, text::LoadFault* fault);

// Ordinary JSON (text/json.h). LoadJSON: the text's one value as `parent`'s new last
// child, in `*made`; `flags` as text::kJsonAllFlags's bits allow. False, nothing changed
// and `*fault` filled in, for a text that is not one JSON value or when out of memory.
// SaveJSON: `node`'s subtree as JSON text with `indent` spaces a level (0 to
// text::kMostIndent), lent until the next SaveJSON that answers a text, or unload; null,
// the text lent before kept, with `*fault` naming the first node at fault and why, or
// that memory ran out. NameJsonFault: that node's name for a host (text::NameFault).
bool LoadJSON(Node* parent, const char* text, unsigned flags, text::LoadFault* fault, Node** made);
const char* SaveJSON(const Node* node, unsigned indent, text::JsonFault* fault);
std::size_t NameJsonFault(const text::JsonFault& fault, char* out, std::size_t room);

// Finding: the first child of `parent` at a position from `from` on whose value is a
// text with exactly the bytes of `text` (up to its NUL), or null when none is, in
// `*found`; the list remembers the found child's position, so asking for it, or going
// on from just after it, costs a step. PastTheCount, nothing found, for `from` past the
// count (the count itself finds nothing). Takes no memory but the list's cursor.
Refusal FindChild(Node* parent, const char* text, std::uint32_t from, Node** found);

// Finding by a path, a JSON Pointer (RFC 6901): the node `path` names below `from`, or
// null when nothing matches, in `*found`. "" names `from`; otherwise the path is
// segments, each after a '/', in which "~1" stands for '/' and "~0" for '~'. At an
// Object node a segment is a key: the path goes on at the first child of the first
// member (a child holding a text) whose text is the segment's bytes exactly; only that
// first member counts, and one with no child is a miss. At a node of any other kind a
// segment is a position, "0" or a decimal without leading zeros below 2^32 ("-" and
// every other segment miss there), and the path goes on at that child. The whole path's
// syntax is checked before the walk, so a refusal never depends on the tree:
// NoLeadingSlash, or BadEscape at the byte of the '~' (from 0), in `*faultAt`. Costs the
// path's bytes, plus each segment's members compared or the position found as GetChild
// finds it (the list's cursor, a long list's index); no other memory, no recursion.
Refusal FindPath(Node* from, const char* path, Node** found, std::size_t* faultAt);

// Sorting: reorders `parent`'s children stably by their keys, ascending or descending
// (the exact reverse of the ascending order of keys, equal keys keeping their order).
// `by` kOwnValue: each child's key is its own value; `by` = k >= 0: the value of its
// child at position k, and a child without one has the smallest key. Keys order as: no
// key; null, false, true; then reals by value, -0 before 0 and NaN after every other
// real (NaNs equal); then texts by their bytes, as unsigned; then arrays, then objects,
// each all equal (the kinds' ranks, common/kinds.h). Every node keeps its element, so
// handles and text pointers stay valid. O(n log n) comparisons in the number n of children, plus
// finding each key once; no memory, no recursion.
constexpr std::int64_t kOwnValue = -1;
void SortChildren(Node* parent, bool descending, std::int64_t by);

// Releases the whole tree and all the memory behind it, at unload.
void ReleaseAll(Node* root);

}  // namespace tree
}  // namespace vornik

#endif

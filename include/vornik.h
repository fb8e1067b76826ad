/*
 * Vornik: one ordered tree of values, kept in memory for a host program.
 *
 * Every node holds one value, a 64-bit real or a text, knows its parent and keeps its
 * children in order. Nodes are named by handles: reals that the library hands out. The
 * handle 0 names the root node, which exists from load to unload and holds no value;
 * where a function does not accept the root, 0 is refused. The root also has a handle
 * of its own, VornikGetRoot's, which works wherever 0 does, and a host may make 0 name
 * no node at all (VornikSetZeroIsRoot).
 *
 * Handles: every nonzero handle is checked. A real names a node only when it is the
 * handle of a live node; any other real gets the function's refusal result and changes
 * nothing. A handle is a whole number from 1 to 2^53 - 1, the same for its node's whole
 * life (moves included), and is not the node's address: keep handles in doubles (or
 * 64-bit integers), never in 32-bit integers or floats, on every platform. Refused are:
 * a real that is not a whole number in that range; the handle of a removed node
 * (VornikDestroy of it or of an ancestor, VornikFree of an ancestor); and any number the
 * library did not hand out, a handle from another load of the library included. The
 * check reads only the library's own memory.
 *
 * How long a removed node's handle stays refused: each handle carries a 16-bit
 * generation of its node's slot, which moves on when the node is removed; the slot is
 * not used again before 1024 more nodes have been created (sooner only when the system
 * has no memory left for new nodes), and the old handle names a node again only after
 * its slot was used 65536 more times. A handle kept across an unload and a new load, or
 * computed from a live one, names a live node only by a 1 in 65536 chance. A text
 * pointer from VornikGetString must not be read after its node's value was set again
 * or the node was removed.
 *
 * Results: an acknowledgement is 1 (done) or 0 (refused); a handle result is 0 when
 * there is no such node. After a refused call, VornikGetError tells why in one
 * sentence. When memory runs out a function returns its refusal result and leaves the
 * tree exactly as it was.
 *
 * A handle result of 0 passed on names the root: VornikFree(VornikGetChild(node, 5))
 * on a node with fewer children empties the whole tree. Check a handle result against
 * 0 before passing it on, or call VornikSetZeroIsRoot(0) as the host starts and name the
 * root by VornikGetRoot() (vornik.hpp, the C++ layer, answers "no node" as an empty
 * std::optional instead).
 *
 * Calls must not overlap: call from one thread at a time.
 */
#ifndef VORNIK_H
#define VORNIK_H

#define VORNIK_VERSION_MAJOR 2
#define VORNIK_VERSION_MINOR 2
#define VORNIK_VERSION_PATCH 0
#define VORNIK_VERSION_STRING "2.2.0"

/* Linkage of the functions: exported while building the library, imported otherwise. */
#ifndef VORNIK_API
#  if defined(_WIN32)
#    if defined(VORNIK_BUILD)
#      define VORNIK_API __declspec(dllexport)
#    else
#      define VORNIK_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__)
#    define VORNIK_API __attribute__((visibility("default")))
#  else
#    define VORNIK_API
#  endif
#endif

/* Calling convention: cdecl on 32-bit Windows (reals passed as 8-byte values, real
 * results on the x87 stack); the platform's only convention elsewhere. */
#ifndef VORNIK_CALL
#  if defined(_WIN32) && !defined(_WIN64)
#    define VORNIK_CALL __cdecl
#  else
#    define VORNIK_CALL
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Moves `child` with its subtree to the end of `new_parent`'s children (0: the root).
 * When `new_parent` lies inside `child`'s subtree, `child` first hands its children,
 * in order, to the end of its old parent's children, and then moves alone.
 * Returns 1 when moved; 0 when refused, with nothing changed: `child` is 0, either
 * handle names no live node, `child` is already a child of `new_parent` (it keeps its
 * place), or `new_parent` is `child`.
 * Every handle and every text pointer stays valid. */
VORNIK_API double VORNIK_CALL VornikCaptureChild(double new_parent, double child);

/* The number of direct children of `node` (0: the root); 0 for a handle that names
 * no live node. */
VORNIK_API double VORNIK_CALL VornikChilds(double node);

/* Appends a new node, holding the real 0, as the last child of `parent` (0: the root).
 * Returns the new node's handle, which stays the same for the node's whole life,
 * moves included; 0, with nothing made, when `parent` names no live node or memory
 * ran out. */
VORNIK_API double VORNIK_CALL VornikCreate(double parent);

/* Removes `node` with its whole subtree and releases them at once; later siblings
 * move one position down. Returns 1; 0, with nothing removed, for the handle 0 (the
 * root cannot be destroyed) and a handle that names no live node. The handles of the
 * removed nodes are refused from then on, and their text pointers are dead. */
VORNIK_API double VORNIK_CALL VornikDestroy(double node);

/* Removes and releases all children of `node` (0: the root) with their subtrees; the
 * node keeps its value, its parent and its place. Returns 1; 0, with nothing removed,
 * for a handle that names no live node. */
VORNIK_API double VORNIK_CALL VornikFree(double node);

/* The handle of the child of `node` (0: the root) at zero-based `index`, which is
 * truncated toward zero (1.99 names position 1, -0 position 0). Returns 0 when the
 * index is negative, NaN, 2^32 or more, or past the last child, and when `node` names
 * no live node. Reading a list's children by increasing or decreasing index costs
 * constant time per call, also while any number of other lists are read in between
 * (each list read at a middle position keeps its own place; see docs/api.md). */
VORNIK_API double VORNIK_CALL VornikGetChild(double node, double index);

/* The handle of `node`'s parent; when the parent is the root, 0 (VornikGetRoot's
 * handle while 0 is not the root: VornikSetZeroIsRoot). 0 for the handle 0, the root's
 * handle and a handle that names no live node. */
VORNIK_API double VORNIK_CALL VornikGetParent(double node);

/* The real stored in `node`, bit for bit (negative zero, subnormals, infinities and a
 * NaN's payload included); 0 when the node holds a value of another kind (a text, null,
 * false, true, an array, an object), for the handle 0 and for a handle that names no
 * live node. On 32-bit Windows it is loaded on the x87 stack in the 80-bit form, which
 * raises no exception and sets no flag in the host's x87 state. */
VORNIK_API double VORNIK_CALL VornikGetReal(double node);

/* The text stored in `node`, NUL-terminated; null when the node holds a value of
 * another kind, for the handle 0 and for a handle that names no live node. The library
 * owns the text: read it, copy it, never free or write it. The pointer stays valid, and
 * is returned again, until this node's value is next set (VornikSetReal,
 * VornikSetString, VornikSetKind) or the node is removed or the library unloaded; calls
 * on other nodes and moves leave it valid. */
VORNIK_API const char* VORNIK_CALL VornikGetString(double node);

/* The kind of `node`'s value: 1 for a real, 2 for a text, 3 null, 4 false, 5 true, 6 an
 * array, 7 an object (VornikSetKind); 0 for the handle 0 and for a handle that names no
 * live node. */
VORNIK_API double VORNIK_CALL VornikGetType(double node);

/* Replaces `node`'s value by the real `value`, stored as it is but for a signalling
 * NaN, stored as its quiet form (the same payload, the quiet bit set); needs no memory.
 * Every real argument of every function is read as its bits: a signalling NaN raises no
 * floating-point exception, on 32-bit Windows with the x87's exceptions unmasked too.
 * It replaces a value of any kind; the node keeps its children.
 * Returns 1; 0, with nothing changed, for the handle 0 and for a handle that names no
 * live node. */
VORNIK_API double VORNIK_CALL VornikSetReal(double node, double value);

/* Replaces `node`'s value by a copy of `text`, up to its first NUL byte; bytes are
 * stored as they are, with no encoding assumed. A null `text` stores the empty text.
 * The text is read only during the call: the caller may change or free its buffer
 * afterwards, and may pass a pointer it got from VornikGetString for this very node.
 * It replaces a value of any kind; the node keeps its children.
 * Returns 1; 0, with the old value kept, for the handle 0 and for a handle that names
 * no live node (the text is then not read), or when memory ran out. */
VORNIK_API double VORNIK_CALL VornikSetString(double node, const char* text);

/* ---- Since 2.0.0: ordinals 13 to 21 ---- */

/* As VornikCaptureChild, but `child` lands at position `index` of `new_parent`'s
 * children (0: first; the number of children: last), counted after `child` was taken
 * out. `new_parent` may be `child`'s own parent: that reorders the siblings (positions
 * 0 to the number of children - 1; its own place answers 1 with nothing changed).
 * `index` is truncated toward zero as in VornikGetChild. Returns 1 when moved; 0 when
 * refused, with nothing changed: as VornikCaptureChild, and for an index that is
 * negative, NaN or past the end. */
VORNIK_API double VORNIK_CALL VornikCaptureChildAt(double new_parent, double child, double index);

/* Copies `node` with its value and its whole subtree, and appends the copy as the last
 * child of `new_parent` (0: the root). `new_parent` may lie inside the copied subtree:
 * the copy is of the subtree as it stood before the call. Returns the copy's handle; 0,
 * with nothing made, when `node` is 0 or names no live node, `new_parent` names no live
 * node, or memory ran out. */
VORNIK_API double VORNIK_CALL VornikCopyNode(double node, double new_parent);

/* The position of `node` among its siblings (0: first); -1 for the handle 0 and for a
 * handle that names no live node. Asking for the positions of siblings in order costs
 * constant time per call. */
VORNIK_API double VORNIK_CALL VornikGetIndex(double node);

/* The handle of the sibling after `node`; 0 for the last child, for the handle 0 and
 * for a handle that names no live node. */
VORNIK_API double VORNIK_CALL VornikGetNext(double node);

/* The handle of the sibling before `node`; 0 for the first child, for the handle 0 and
 * for a handle that names no live node. */
VORNIK_API double VORNIK_CALL VornikGetPrevious(double node);

/* The version of the loaded library: major * 10000 + minor * 100 + patch, equal to
 * VORNIK_VERSION_MAJOR, _MINOR and _PATCH of the header it was built with. */
VORNIK_API double VORNIK_CALL VornikGetVersion(void);

/* Inserts a new node, holding the real 0, at position `index` of `parent`'s children
 * (0: first; the number of children: last, as VornikCreate). `index` is truncated
 * toward zero as in VornikGetChild. Returns the new node's handle; 0, with nothing
 * made, when `parent` names no live node, the index is negative, NaN or past the
 * end, or memory ran out. */
VORNIK_API double VORNIK_CALL VornikInsertChild(double parent, double index);

/* Loads a node with its subtree from `text`, in the format VornikSave writes (JSON:
 * docs/api.md gives the grammar), and appends it as the last child of `parent` (0: the
 * root); a top node whose value is null (a saved whole tree) has its children
 * appended instead, so VornikFree(0) then VornikLoad(0, saved) restores a saved tree;
 * null below the top is a node of kind 3. The loaded nodes get new handles. The text
 * is read only during the call. Returns 1 when loaded; 0, with nothing changed, when
 * `parent` names no live node, `text` is null or is not one such node, or memory ran
 * out. */
VORNIK_API double VORNIK_CALL VornikLoad(double parent, const char* text);

/* The subtree of `node` as text (0: the whole tree, written with the value null), in
 * the format VornikLoad reads: NUL-terminated, no whitespace, every real in the
 * shortest form that reads back to the same bits. Every subtree loads back as itself
 * but one whose top node holds null, which loads as its children (as a saved whole tree
 * does). The library owns the text; it stays valid until the next VornikSave or unload.
 * Returns null when `node` names no live node or memory ran out; the text lent before
 * then stays valid. */
VORNIK_API const char* VORNIK_CALL VornikSave(double node);

/* ---- Since 2.1.0: ordinals 22 to 24 ---- */

/* The handle of the first child of `parent` (0: the root) at a position from `from` on
 * whose value is a text with exactly the bytes of `text` (compared up to its NUL; the
 * empty text finds the children whose text is empty; a value of any other kind never
 * matches: in an object, it finds a member by its key). `from` is
 * truncated toward zero as in VornikGetChild; `from` equal to the number of children
 * finds nothing. Returns 0 when no child from `from` on matches, and, with nothing
 * changed, when refused: `parent` names no live node, `text` is null, or `from` is
 * negative, NaN, an infinity, 2^32 or more, or greater than the number of children.
 * The list remembers the found child's position: VornikGetIndex of it costs constant
 * time, and walking every match (each time from its index + 1) costs the children
 * scanned. The text is read only during the call. */
VORNIK_API double VORNIK_CALL VornikFindChild(double parent, const char* text, double from);

/* Why the most recent call (of any function but this one) did not do what it was
 * asked: one short English sentence naming the argument and the cause ("the parent
 * argument names no node", "memory ran out"; for VornikLoad the first fault's byte
 * offset, counted from 0, its line and column, counted from 1 in bytes, and what was
 * expected there: "byte 1734 (line 1, column 1735): expected ',' or ']'"); the empty
 * text when it did what it was asked. Never null. The library owns the text, which it
 * holds in memory of its own, never allocated; it stays valid until the next call of
 * any function but this one. Calling this changes nothing. */
VORNIK_API const char* VORNIK_CALL VornikGetError(void);

/* Sorts the children of `parent` (0: the root) by their keys, stably: children with
 * equal keys keep their order. `order` 1 sorts ascending; -1 descending, the exact
 * reverse of the ascending order of keys (equal keys still keep their order). `by` -1:
 * each child's key is its own value; `by` a whole number k from 0: the value of each
 * child's child at position k (records sorted by a field), and a child without one has
 * the smallest key, so it comes first ascending and last descending. Keys order as: no
 * key; null; false; true; then reals by value, -0 before 0, NaN after every other real
 * (NaNs equal); then texts by their bytes, compared as unsigned; then arrays, then
 * objects (two arrays, or two objects, are equal keys). Every handle and text pointer
 * stays valid; positions are the new ones at once. Costs O(n log n) in the number n of
 * children (plus finding each child's k-th child once), needs no memory. Returns 1 when
 * sorted; 0, with nothing changed, when `parent` names no live node, `order` is not 1
 * or -1, or `by` is neither -1 nor a whole number from 0 to 2^32 - 1. */
VORNIK_API double VORNIK_CALL VornikSortChildren(double parent, double order, double by);

/* ---- Since 2.2.0: ordinals 25 to 30 ---- */

/* Gives `node` the kind `kind`, a kind of value that carries nothing but itself:
 * 3 null, 4 false, 5 true, 6 an array, 7 an object (VornikGetType answers it). The old
 * value is released (a text pointer lent for it dies, as with VornikSetReal); the
 * node keeps its children and its place; needs no memory. An array's children are its
 * elements; an object's are its members, each a node holding its key as a text whose
 * first child is the member's value (VornikFindChild on the object finds a member by
 * its key). Returns 1; 0, with nothing changed, for the handle 0 (the root holds no
 * value), a handle that names no live node, and a `kind` that is not a whole number
 * from 3 to 7 (1 and 2 carry a value: use VornikSetReal or VornikSetString). */
VORNIK_API double VORNIK_CALL VornikSetKind(double node, double kind);

/* The handle of the node that `path` names below `from` (0: the root), with the syntax
 * and escapes of JSON Pointer (RFC 6901; its URI fragment form is not read): "" names
 * `from`; otherwise `path` is segments, each after a '/', in which "~1" stands for '/'
 * and "~0" for '~'. At an Object node a segment is a key: the path goes on at the first
 * child of the first member whose text is the segment's bytes exactly (only that first
 * member counts, even when it has no child and a later one does). At a node of any
 * other kind (an Array, a record by position, the root) a segment is a position, "0"
 * or a decimal without leading zeros below 2^32, and the path goes on at that child;
 * "-" is no position. Returns 0, with the empty sentence, when nothing matches: a
 * missing key or position, a member without a child, a segment that is no position
 * where one is needed. Refused with 0 and nothing changed: `from` names no live node,
 * `path` is null, not empty and not starting with '/', or has a '~' followed by neither
 * '0' nor '1' (VornikGetError names its byte, from 0). The whole path is checked
 * before the walk, so whether it is refused does not depend on the tree. Costs the
 * path's bytes, plus at each segment the members compared or the position found as
 * VornikGetChild finds it; any length of path; takes no memory but a list's cursor and
 * index, as VornikGetChild does. The path is read only during the call. */
VORNIK_API double VORNIK_CALL VornikFindPath(double from, const char* path);

/* A handle of the root: the real 4503599627370495 (2^52 - 1), the same in every load
 * and every version, which no other node ever has. Every function that accepts 0 for
 * the root accepts it, in either setting of VornikSetZeroIsRoot, and every function
 * that refuses the root refuses it (the root cannot be destroyed, moved, copied or
 * given a value). Never refused. */
VORNIK_API double VORNIK_CALL VornikGetRoot(void);

/* Whether the handle 0 (and -0) names the root: `yes` 1, the setting at every load,
 * keeps the rule that 0 names the root; 0 makes 0 name no node for every call from
 * then on, until it is set again or the library is unloaded: every argument that took
 * 0 for the root refuses it, and a result that names the root (VornikGetParent of a
 * top-level node) is VornikGetRoot's handle. A lookup that finds nothing still answers
 * 0, which then names nothing anywhere. The setting is the process's, shared by every
 * user of the loaded library: change it only from the component that owns the process.
 * Returns 1; 0, with nothing changed, when `yes` is neither 0 nor 1. */
VORNIK_API double VORNIK_CALL VornikSetZeroIsRoot(double yes);

/* Reads one JSON value (RFC 8259) from `text` and appends it, as one node with its
 * subtree, as the last child of `parent` (0: the root). A number becomes a real,
 * correctly rounded from any number of digits (12345678901234567890 reads as the nearest
 * real, as JavaScript reads it); a string a text (every escape decoded); true, false
 * and null the kinds 5, 4 and 3; an array an array node (kind 6) whose children are its
 * elements; an object an object node (kind 7) with one member per key, in the text's
 * order, a repeated key kept each time: a member is a text node holding the key whose
 * one child is the value. Strict by default: whitespace as the standard has it (space,
 * tab, line feed, carriage return), any value at the top, well-formed UTF-8 in strings,
 * nothing after the value but whitespace; one UTF-8 byte-order mark at the start is
 * skipped. `flags` 1 also takes comments (`//` to a line feed or carriage return, and
 * C's block comments) wherever whitespace may be and one comma before `]` or `}`; 2
 * also takes NaN, Infinity and -Infinity as reals; 3 both. Refused as well, though
 * the standard allows them: \u0000 and lone surrogates (a text holds no NUL), and a
 * number too large for a real (1e400, with any flags). Any depth that memory allows.
 * Returns the new node's handle; 0, with nothing changed and no memory kept, when
 * `parent` names no live node, `text` is null or is not one such value, `flags` is not
 * 0, 1, 2 or 3, or memory ran out. A refused text tells through VornikGetError the byte,
 * line and column where reading stopped and what was expected there, as VornikLoad
 * does. The text is read only during the call. */
VORNIK_API double VORNIK_CALL VornikLoadJSON(double parent, const char* text, double flags);

/* The subtree of `node` as ordinary JSON text (RFC 8259), NUL-terminated, laid out as
 * JavaScript's JSON.stringify(value, null, indent) lays it out: `indent` 0 writes no
 * whitespace; 1 to 8 write each element and member on a line of its own, indented by
 * that many spaces a level, with ": " after a key (an empty array or object stays "[]"
 * or "{}"). A Real is written as VornikSave writes it (JavaScript's form, but -0 as
 * "-0"), a String as a string escaped as JSON.stringify escapes it, Null, False and
 * True as null, false and true, an Array as an array of its children, an Object as an
 * object of its children, each a member: a text, its key, with exactly one child, its
 * value. The root (0) is written as an array of its children. Returns null, and the
 * sentence of VornikGetError names the first node at fault in the order of the text by
 * its path from `node` (as VornikFindPath reads it) and says why, when the subtree has
 * no JSON form: a NaN or an infinity; a text that is not well-formed UTF-8; a node that
 * is not a member of an Object and has children while it holds a real, a text, null,
 * false or true (so a member passed as `node` is refused); a child of an Object that is
 * not a text with exactly one child. Returns null too when `node` names no live node,
 * `indent` is not a whole number from 0 to 8, or memory ran out. The library owns the
 * text, which is not VornikSave's: it stays valid until the next VornikSaveJSON that
 * returns a text, or unload; a refused call leaves the text lent before valid. */
VORNIK_API const char* VORNIK_CALL VornikSaveJSON(double node, double indent);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_H */

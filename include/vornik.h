/*
 * Vornik: one ordered tree of values, kept in memory for a host program.
 *
 * Every node holds one value, a 64-bit real or a text, knows its parent and keeps its
 * children in order. Nodes are named by handles: reals that the library hands out. The
 * handle 0 names the root node, which exists from load to unload, holds no value and is
 * never handed out; where a function does not accept the root, 0 is refused.
 *
 * Handles: every nonzero handle is checked. A real names a node only when it is the
 * handle of a live node; any other real gets the function's refusal result and changes
 * nothing. So these are refused: a real that is not a whole number from 1 to 2^32 - 1
 * (32-bit builds) or 2^53 - 1 (64-bit builds); the address of anything but a live node
 * (the root, the inside of a node, a text, the host's own memory); and the handle of a
 * removed node (VornikDestroy of it or of an ancestor, VornikFree of an ancestor). The
 * check reads only the library's own memory.
 *
 * What stays the caller's to avoid: the memory of a removed node is not used for a new
 * node before 1024 more nodes have been created, unless the system has no memory left
 * for a new node; it may be afterwards, and the old handle then names the new node.
 * Memory goes back to the system at unload, so a
 * handle kept across an unload and a new load may name a node of the new load. A text
 * pointer from VornikGetString must not be read after its node's value was set again
 * or the node was removed.
 *
 * Results: an acknowledgement is 1 (done) or 0 (refused); a handle result is 0 when
 * there is no such node; no function reports anything else. When memory runs out a
 * function returns its refusal result and leaves the tree exactly as it was; only
 * VornikCreate and VornikSetString ever need memory.
 *
 * Calls must not overlap: call from one thread at a time.
 */
#ifndef VORNIK_H
#define VORNIK_H

#define VORNIK_VERSION_MAJOR 1
#define VORNIK_VERSION_MINOR 1
#define VORNIK_VERSION_PATCH 0
#define VORNIK_VERSION_STRING "1.1.0"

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
 * truncated toward zero (1.99 names position 1). Returns 0 when the index is negative,
 * NaN, 2^32 or more, or past the last child, and when `node` names no live node.
 * Reading children by increasing or decreasing index costs constant time per call. */
VORNIK_API double VORNIK_CALL VornikGetChild(double node, double index);

/* The handle of `node`'s parent; 0 when the parent is the root, for the handle 0 and
 * for a handle that names no live node. */
VORNIK_API double VORNIK_CALL VornikGetParent(double node);

/* The real stored in `node`, unchanged (negative zero, infinities and NaN included;
 * on 32-bit Windows the result travels on the x87 stack, which turns a signalling NaN
 * into the quiet NaN with the same payload); 0 when the node holds a text, for the
 * handle 0 and for a handle that names no live node. */
VORNIK_API double VORNIK_CALL VornikGetReal(double node);

/* The text stored in `node`, NUL-terminated; null when the node holds a real, for the
 * handle 0 and for a handle that names no live node. The library owns the text: read
 * it, copy it, never free or write it.
 * The pointer stays valid, and is returned again, until this node's value is next set
 * (VornikSetReal, VornikSetString) or the node is removed or the library unloaded;
 * calls on other nodes and moves leave it valid. */
VORNIK_API const char* VORNIK_CALL VornikGetString(double node);

/* The kind of `node`'s value: 1 for a real, 2 for a text; 0 for the handle 0 and for
 * a handle that names no live node. */
VORNIK_API double VORNIK_CALL VornikGetType(double node);

/* Replaces `node`'s value by the real `value`, stored unchanged; needs no memory.
 * Returns 1; 0, with nothing changed, for the handle 0 and for a handle that names no
 * live node. */
VORNIK_API double VORNIK_CALL VornikSetReal(double node, double value);

/* Replaces `node`'s value by a copy of `text`, up to its first NUL byte; bytes are
 * stored as they are, with no encoding assumed. A null `text` stores the empty text.
 * The text is read only during the call: the caller may change or free its buffer
 * afterwards, and may pass a pointer it got from VornikGetString for this very node.
 * Returns 1; 0, with the old value kept, for the handle 0 and for a handle that names
 * no live node (the text is then not read), or when memory ran out. */
VORNIK_API double VORNIK_CALL VornikSetString(double node, const char* text);

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_H */

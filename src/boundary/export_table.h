/*
 * The exports, once: every list of them is made from this table or checked against it.
 *
 * VORNIK_EXPORT_TABLE(X, A) expands X once per export, in ordinal order:
 *
 *   X(ordinal, name, result, RESULT_KIND, parameters, arguments)
 *
 *   ordinal      its number in the Windows export table; 1 to 12 never change, and a
 *                new export takes the next free number
 *   name         without the "Vornik" prefix
 *   result       its C result type
 *   RESULT_KIND  what the result is, and so its refusal value (vornik_result_kind)
 *   parameters   its C parameter list, as vornik.h declares it
 *   arguments    A(KIND, name, root) for each argument, in order, with nothing between
 *                them: what each argument may be (vornik_arg_kind), its C name, and for a
 *                NODE argument what the root is not or has not, which is why it is refused
 *                ("holds no value": the sentence "the node argument is 0, the root, which
 *                holds no value"); "" for every other kind
 *
 * Users define X and A and expand the table; `A` may expand to nothing. Each row is one
 * line, so that scripts (the .def and version-script generator, the documentation
 * check) can read it with a pattern:
 *
 *   #define FIELD(ordinal, name, result, kind, parameters, arguments) \
 *     result(VORNIK_CALL* name) parameters;
 *   struct exports { VORNIK_EXPORT_TABLE(FIELD, VORNIK_ARG_NONE) };
 *
 * The compiler checks every row against the definition of its export (exports.cpp),
 * and the bad-argument test passes every bad value of each argument's kind, and the
 * good values at its edges, to every export; a kind that does not say what the export
 * does fails it. Plain C, for the C host checks too.
 */
#ifndef VORNIK_EXPORT_TABLE_H
#define VORNIK_EXPORT_TABLE_H

/* What an argument may be. */
typedef enum vornik_arg_kind {
  VORNIK_ARG_NODE_OR_ROOT,    /* a live node's handle, or the root's: VornikGetRoot's handle,
                                 and +-0 while 0 is the root (VornikSetZeroIsRoot) */
  VORNIK_ARG_NODE,            /* a live node's handle; the root's handles are refused */
  VORNIK_ARG_CHILD_POSITION,  /* a position among the children of the node argument
                                 before it: 0 to count - 1, truncated toward zero */
  VORNIK_ARG_INSERT_POSITION, /* a place among those children: 0 to count */
  VORNIK_ARG_MOVE_POSITION,   /* where a child lands among the new parent's children, counted
                                 after it was taken out: 0 to count, or 0 to count - 1 when
                                 it is already one of them */
  VORNIK_ARG_FROM_POSITION,   /* where a search among those children starts: 0 to count,
                                 truncated toward zero; count finds nothing */
  VORNIK_ARG_ORDER,           /* 1 ascending, -1 descending */
  VORNIK_ARG_FIELD,           /* -1: each child's own value; a whole number k >= 0: the
                                 value of each child's child at position k */
  VORNIK_ARG_VALUE_KIND,      /* a kind of value with no payload: a whole number from 3 to 7 */
  VORNIK_ARG_REAL,            /* any real, NaN and the infinities included */
  VORNIK_ARG_STORED_TEXT,     /* a text to keep; null stores the empty text */
  VORNIK_ARG_READ_TEXT,       /* a text to read, any bytes; null is refused */
  VORNIK_ARG_TREE_TEXT,       /* a text in the saved format; null and any other text are refused */
  VORNIK_ARG_PATH,            /* a text read as a JSON Pointer: "" or '/'-separated segments, '~'
                                 only in "~0" and "~1"; null and any other text are refused */
  VORNIK_ARG_SWITCH,          /* 0 off or 1 on (-0 is 0) */
  VORNIK_ARG_JSON_TEXT,       /* one JSON value as text; null and any other text are refused */
  VORNIK_ARG_JSON_FLAGS,      /* what a JSON read takes beyond the standard: 0, 1, 2 or 3 */
  VORNIK_ARG_INDENT           /* spaces a level of a JSON text's layout: a whole number from 0 to 8 */
} vornik_arg_kind;

/* What a result is, and what it is when the call is refused. */
typedef enum vornik_result_kind {
  VORNIK_RESULT_DONE,     /* 1 done; refused: 0 */
  VORNIK_RESULT_HANDLE,   /* a node's handle, 0 for none; refused: 0 */
  VORNIK_RESULT_COUNT,    /* a count; refused: 0 */
  VORNIK_RESULT_POSITION, /* a position; refused: -1 */
  VORNIK_RESULT_DATUM,    /* a value kind or a real; refused: 0 */
  VORNIK_RESULT_TEXT,     /* a lent text; refused: null */
  VORNIK_RESULT_CONSTANT, /* a real; never refused */
  VORNIK_RESULT_SENTENCE  /* a lent text; never refused */
} vornik_result_kind;

/* Whether an argument of the kind `kind` is a text pointer; every other kind is a real. */
#define VORNIK_ARG_IS_TEXT(kind) \
  ((kind) == VORNIK_ARG_STORED_TEXT || (kind) == VORNIK_ARG_READ_TEXT || (kind) == VORNIK_ARG_TREE_TEXT || \
   (kind) == VORNIK_ARG_PATH || (kind) == VORNIK_ARG_JSON_TEXT)

/* An A for users that need no arguments. */
#define VORNIK_ARG_NONE(kind, name, root)

/* clang-format off */
#define VORNIK_EXPORT_TABLE(X, A) \
  X(1, CaptureChild, double, VORNIK_RESULT_DONE, (double new_parent, double child), A(NODE_OR_ROOT, new_parent, "") A(NODE, child, "cannot be moved")) \
  X(2, Childs, double, VORNIK_RESULT_COUNT, (double node), A(NODE_OR_ROOT, node, "")) \
  X(3, Create, double, VORNIK_RESULT_HANDLE, (double parent), A(NODE_OR_ROOT, parent, "")) \
  X(4, Destroy, double, VORNIK_RESULT_DONE, (double node), A(NODE, node, "cannot be destroyed")) \
  X(5, Free, double, VORNIK_RESULT_DONE, (double node), A(NODE_OR_ROOT, node, "")) \
  X(6, GetChild, double, VORNIK_RESULT_HANDLE, (double node, double index), A(NODE_OR_ROOT, node, "") A(CHILD_POSITION, index, "")) \
  X(7, GetParent, double, VORNIK_RESULT_HANDLE, (double node), A(NODE, node, "has no parent")) \
  X(8, GetReal, double, VORNIK_RESULT_DATUM, (double node), A(NODE, node, "holds no value")) \
  X(9, GetString, const char*, VORNIK_RESULT_TEXT, (double node), A(NODE, node, "holds no value")) \
  X(10, GetType, double, VORNIK_RESULT_DATUM, (double node), A(NODE, node, "holds no value")) \
  X(11, SetReal, double, VORNIK_RESULT_DONE, (double node, double value), A(NODE, node, "holds no value") A(REAL, value, "")) \
  X(12, SetString, double, VORNIK_RESULT_DONE, (double node, const char* text), A(NODE, node, "holds no value") A(STORED_TEXT, text, "")) \
  X(13, CaptureChildAt, double, VORNIK_RESULT_DONE, (double new_parent, double child, double index), A(NODE_OR_ROOT, new_parent, "") A(NODE, child, "cannot be moved") A(MOVE_POSITION, index, "")) \
  X(14, CopyNode, double, VORNIK_RESULT_HANDLE, (double node, double new_parent), A(NODE, node, "cannot be copied") A(NODE_OR_ROOT, new_parent, "")) \
  X(15, GetIndex, double, VORNIK_RESULT_POSITION, (double node), A(NODE, node, "has no siblings")) \
  X(16, GetNext, double, VORNIK_RESULT_HANDLE, (double node), A(NODE, node, "has no siblings")) \
  X(17, GetPrevious, double, VORNIK_RESULT_HANDLE, (double node), A(NODE, node, "has no siblings")) \
  X(18, GetVersion, double, VORNIK_RESULT_CONSTANT, (void), ) \
  X(19, InsertChild, double, VORNIK_RESULT_HANDLE, (double parent, double index), A(NODE_OR_ROOT, parent, "") A(INSERT_POSITION, index, "")) \
  X(20, Load, double, VORNIK_RESULT_DONE, (double parent, const char* text), A(NODE_OR_ROOT, parent, "") A(TREE_TEXT, text, "")) \
  X(21, Save, const char*, VORNIK_RESULT_TEXT, (double node), A(NODE_OR_ROOT, node, "")) \
  X(22, FindChild, double, VORNIK_RESULT_HANDLE, (double parent, const char* text, double from), A(NODE_OR_ROOT, parent, "") A(READ_TEXT, text, "") A(FROM_POSITION, from, "")) \
  X(23, GetError, const char*, VORNIK_RESULT_SENTENCE, (void), ) \
  X(24, SortChildren, double, VORNIK_RESULT_DONE, (double parent, double order, double by), A(NODE_OR_ROOT, parent, "") A(ORDER, order, "") A(FIELD, by, "")) \
  X(25, SetKind, double, VORNIK_RESULT_DONE, (double node, double kind), A(NODE, node, "holds no value") A(VALUE_KIND, kind, "")) \
  X(26, FindPath, double, VORNIK_RESULT_HANDLE, (double from, const char* path), A(NODE_OR_ROOT, from, "") A(PATH, path, "")) \
  X(27, GetRoot, double, VORNIK_RESULT_CONSTANT, (void), ) \
  X(28, SetZeroIsRoot, double, VORNIK_RESULT_DONE, (double yes), A(SWITCH, yes, "")) \
  X(29, LoadJSON, double, VORNIK_RESULT_HANDLE, (double parent, const char* text, double flags), A(NODE_OR_ROOT, parent, "") A(JSON_TEXT, text, "") A(JSON_FLAGS, flags, "")) \
  X(30, SaveJSON, const char*, VORNIK_RESULT_TEXT, (double node, double indent), A(NODE_OR_ROOT, node, "") A(INDENT, indent, ""))
/* clang-format on */

/* How many exports there are: the highest ordinal. */
#define VORNIK_EXPORT_PLUS_ONE(ordinal, name, result, kind, parameters, arguments) +1
enum { VORNIK_EXPORT_COUNT = 0 VORNIK_EXPORT_TABLE(VORNIK_EXPORT_PLUS_ONE, VORNIK_ARG_NONE) };

/* A struct member (or variable) `name` pointing at the export: an X for the table. */
#define VORNIK_EXPORT_POINTER(ordinal, name, result, kind, parameters, arguments) \
  result(VORNIK_CALL* name) parameters;

#endif

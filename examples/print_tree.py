#!/usr/bin/env python3
"""A script host: loads the Vornik library through ctypes, builds a little tree, moves
and removes a node, and prints the tree and the text VornikSave makes of it, as
examples/print_tree.c does.

Usage: print_tree.py PATH-TO-LIBRARY   (libvornik.so on Linux)

Every argument and result is a C double, except the text argument of VornikSetString
and the result of VornikGetString, which are pointers to NUL-terminated bytes. The
declarations below must be made before the first call: without them ctypes would pass
and read ints. A text read back is copied into a Python bytes object at once (c_char_p
does that), so the script never holds on to the library's own text.
"""
import ctypes
import sys

# (name, result type, argument types) of the functions this script calls.
SIGNATURES = [
    ("VornikCreate", ctypes.c_double, [ctypes.c_double]),
    ("VornikChilds", ctypes.c_double, [ctypes.c_double]),
    ("VornikGetChild", ctypes.c_double, [ctypes.c_double, ctypes.c_double]),
    ("VornikGetType", ctypes.c_double, [ctypes.c_double]),
    ("VornikGetReal", ctypes.c_double, [ctypes.c_double]),
    ("VornikGetString", ctypes.c_char_p, [ctypes.c_double]),
    ("VornikSetReal", ctypes.c_double, [ctypes.c_double, ctypes.c_double]),
    ("VornikSetString", ctypes.c_double, [ctypes.c_double, ctypes.c_char_p]),
    ("VornikCaptureChild", ctypes.c_double, [ctypes.c_double, ctypes.c_double]),
    ("VornikDestroy", ctypes.c_double, [ctypes.c_double]),
    ("VornikSave", ctypes.c_char_p, [ctypes.c_double]),
    ("VornikSetKind", ctypes.c_double, [ctypes.c_double, ctypes.c_double]),
]

REAL, TEXT, TRUE = 1, 2, 5
# The kinds 3 to 7 carry no value: each is printed as its literal.
LITERALS = {3: "null", 4: "false", 5: "true", 6: "[]", 7: "{}"}


def load(path):
    lib = ctypes.CDLL(path)
    for name, result, arguments in SIGNATURES:
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


def print_tree(lib, node, depth=0):
    for i in range(int(lib.VornikChilds(node))):
        child = lib.VornikGetChild(node, i)
        kind = int(lib.VornikGetType(child))
        if kind == TEXT:
            # Bytes are stored as they are; this tree's texts are UTF-8.
            shown = '"%s"' % lib.VornikGetString(child).decode("utf-8", "replace")
        elif kind == REAL:
            shown = "%g" % lib.VornikGetReal(child)
        else:
            shown = LITERALS[kind]
        print("%s- %s" % ("  " * depth, shown))
        print_tree(lib, child, depth + 1)


def main(argv):
    if len(argv) != 2:
        print("usage: %s LIBRARY" % argv[0], file=sys.stderr)
        return 2
    lib = load(argv[1])

    def text(parent, s):
        node = lib.VornikCreate(parent)
        lib.VornikSetString(node, s.encode("utf-8"))
        return node

    fruit = text(0, "fruit")
    veg = text(0, "vegetables")
    apple = text(fruit, "apple")
    lib.VornikSetReal(lib.VornikCreate(apple), 3)
    ripe = text(text(fruit, "pear"), "ripe")
    lib.VornikSetKind(lib.VornikCreate(ripe), TRUE)
    potato = text(fruit, "potato")  # filed under the wrong parent ...
    lib.VornikCaptureChild(veg, potato)  # ... and moved, keeping its handle
    lib.VornikSetReal(lib.VornikCreate(potato), 12.5)
    lib.VornikDestroy(text(veg, "mistake"))

    print_tree(lib, 0)
    # The whole tree as text; c_char_p copies it before the next VornikSave reuses it.
    print("saved: %s" % lib.VornikSave(0).decode("utf-8", "replace"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

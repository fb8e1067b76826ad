"""What the package's tests share: a clean tree for each test, in either setting of
whether 0 names the root, and a stack too shallow for recursion.

The tests run against the installed package, or against python/ with VORNIK_LIBRARY
naming a build (see python/tests/run.sh).
"""
import contextlib
import sys
import unittest

import vornik


def set_zero_is_root(yes):
    if vornik._library.VornikSetZeroIsRoot(yes) != 1:
        raise AssertionError(vornik._library.VornikGetError())


class TreeTest(unittest.TestCase):
    """Each test starts with an empty tree and 0 naming the root, as after a load, and
    leaves the setting so. A subclass with `zero_is_root = 0` runs the same tests with
    0 naming no node: the package must behave the same in both."""

    zero_is_root = 1

    def setUp(self):
        if self.zero_is_root == 0:
            set_zero_is_root(0)
            self.addCleanup(set_zero_is_root, 1)
        self.root = vornik.root()
        self.root.free()
        self.addCleanup(self.root.free)

    def assertRefused(self, sentence, call, *arguments):
        """`call` raises vornik.Error with exactly `sentence`."""
        with self.assertRaises(vornik.Error) as caught:
            call(*arguments)
        self.assertEqual(caught.exception.sentence, sentence)
        self.assertEqual(str(caught.exception), sentence)

    def values(self, node):
        return [child.value for child in node]


def zero_is_no_node(test_class):
    """A copy of a TreeTest class whose tests run with 0 naming no node."""
    name = test_class.__name__ + "ZeroIsNoNode"
    return type(name, (test_class,), {"zero_is_root": 0, "__qualname__": name,
                                      "__module__": test_class.__module__})


@contextlib.contextmanager
def shallow_stack(frames=25):
    """Lets the code inside run only `frames` Python frames deeper than here, so that a
    walk that recursed once per level of a deep tree would raise RecursionError."""
    depth = 0
    frame = sys._getframe()
    while frame is not None:
        depth += 1
        frame = frame.f_back
    old = sys.getrecursionlimit()
    sys.setrecursionlimit(depth + frames)
    try:
        yield
    finally:
        sys.setrecursionlimit(old)

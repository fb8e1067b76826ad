"""What a script may get wrong, from every state the library can be in: the first calls
after a load, after the whole tree was emptied, and after an unload and a new load
(with Nodes kept from the earlier one). Every call on a Node that names no node raises
vornik.Error with the library's sentence and changes nothing; a lookup that finds
nothing answers None, which no call takes for the root; an export the library lacks
raises vornik.Error naming it."""
import ctypes
import unittest

import vornik
from vornik import _lib

import helpers
from helpers import set_zero_is_root

# Reals that are no node's handle: fractions, negatives, the infinities, NaN, the
# largest handles and past them, a subnormal, the root's handle's neighbours.
FORGED = [1.0, 2.0, 1.5, -1.0, -2.0 ** 52 + 1, float("nan"), float("inf"), float("-inf"),
          2.0 ** 53, 2.0 ** 53 - 1, 2.0 ** 52 - 2, 2.0 ** 52, 1e300, 5e-324, 2.0 ** 32, 2.0 ** 32 + 1]

# (what is called, the call) on a Node that may name no node; `root` is vornik.root().
CALLS = [
    ("kind", lambda n, root: n.kind),
    ("value", lambda n, root: n.value),
    ("set a real", lambda n, root: setattr(n, "value", 1.0)),
    ("set a text", lambda n, root: setattr(n, "value", "x")),
    ("set null", lambda n, root: setattr(n, "value", None)),
    ("set true", lambda n, root: setattr(n, "value", True)),
    ("set a kind", lambda n, root: setattr(n, "kind", vornik.Kind.ARRAY)),
    ("len", lambda n, root: len(n)),
    ("iterate", lambda n, root: list(n)),
    ("index into", lambda n, root: n[0]),
    ("parent", lambda n, root: n.parent),
    ("next", lambda n, root: n.next),
    ("previous", lambda n, root: n.previous),
    ("index", lambda n, root: n.index),
    ("find", lambda n, root: n.find("x")),
    ("find a path", lambda n, root: n.find_path("/0")),
    ("create", lambda n, root: n.create()),
    ("insert", lambda n, root: n.create("x", 0)),
    ("destroy", lambda n, root: n.destroy()),
    ("free", lambda n, root: n.free()),
    ("sort", lambda n, root: n.sort()),
    ("copy it", lambda n, root: n.copy_to(root)),
    ("copy into it", lambda n, root: root[0].copy_to(n)),
    ("move it", lambda n, root: n.move_to(root)),
    ("move into it", lambda n, root: root[0].move_to(n)),
    ("move into it at 0", lambda n, root: root[0].move_to(n, 0)),
    ("load", lambda n, root: n.load("[1]")),
    ("save", lambda n, root: n.save()),
    ("load JSON", lambda n, root: n.load_json("[1]")),
    ("save JSON", lambda n, root: n.save_json(2)),
]


def stand_in(sentence):
    """Whether `sentence` is the package's for an export the library lacks."""
    return " has no Vornik" in sentence


class Untrusted(unittest.TestCase):
    """Each test goes through the three states; in each, the same table of calls."""

    def states(self):
        """Yields (name of the state, Nodes that name nothing) with a tree holding one
        text "kept", the state made just before."""
        vornik._reload()
        yield "the first calls after a load", [vornik.Node.from_handle(h) for h in FORGED]

        root = vornik.root()
        gone = [root.create("gone"), root.create("gone").create("its child")]
        gone[0].destroy()
        root.free()
        yield "after the whole tree was emptied", gone + [vornik.Node.from_handle(h) for h in FORGED]

        kept = [root.create("from the earlier load"), gone[1]]
        kept.append(kept[0].create())
        vornik._reload()
        yield "after an unload and a new load", kept + [vornik.Node.from_handle(h) for h in FORGED]

    def tearDown(self):
        vornik.root().free()

    def each_state(self, check):
        for state, nodes in self.states():
            with self.subTest(state=state):
                check(state, nodes)

    def test_calls_on_nodes_that_name_nothing_are_refused(self):
        def check(state, nodes):
            root = vornik.root()
            self.assertEqual(len(root), 0, "a new load starts with an empty tree")
            root.create("kept")
            for node in nodes:
                for name, call in CALLS:
                    with self.subTest(state=state, handle=node.handle, call=name):
                        with self.assertRaises(vornik.Error) as caught:
                            call(node, root)
                        sentence = caught.exception.sentence
                        self.assertTrue(sentence.endswith("names no node") or stand_in(sentence), sentence)
                        self.assertEqual(root.save(), '[null,["kept"]]')
            root.free()

        self.each_state(check)

    def test_positions_and_texts_the_library_refuses(self):
        # (call on a list of two children, what it raises)
        cases = [
            (lambda l: l[2], IndexError), (lambda l: l[-3], IndexError), (lambda l: l[2 ** 64], IndexError),
            (lambda l: l[0.0], TypeError), (lambda l: l["0"], TypeError),
            (lambda l: l.create(index=3), vornik.Error), (lambda l: l.create(index=-1), vornik.Error),
            (lambda l: l.create(index=float("nan")), vornik.Error), (lambda l: l.create(index=2 ** 200), vornik.Error),
            (lambda l: l.create(index=10 ** 400), vornik.Error), (lambda l: l.create(index="0"), TypeError),
            (lambda l: l.create(index=True), TypeError),
            (lambda l: l[0].move_to(l, 2), vornik.Error), (lambda l: l[0].move_to(l, float("-inf")), vornik.Error),
            (lambda l: l.find("a", 3), vornik.Error), (lambda l: l.find("a", -0.5), vornik.Error),
            (lambda l: l.sort(float("nan")), vornik.Error), (lambda l: l.sort(1, float("inf")), vornik.Error),
            (lambda l: l.sort(1, 10 ** 400), vornik.Error), (lambda l: l.sort("1"), TypeError),
            (lambda l: l.load(""), vornik.Error), (lambda l: l.load("[" * 100000), vornik.Error),
            (lambda l: l.load(b"[\"\xff\xff\" ,"), vornik.Error), (lambda l: l.load(None), TypeError),
            (lambda l: l.load(ctypes.c_char_p(b"[1]")), TypeError), (lambda l: l.load("[1]\0"), ValueError),
            (lambda l: l.find(None), TypeError), (lambda l: l.find(b"a" * 1000000), type(None)),
            (lambda l: l.find_path("no slash"), vornik.Error), (lambda l: l.find_path(b"/~\xff"), vornik.Error),
            (lambda l: l.load_json(""), vornik.Error), (lambda l: l.load_json(b"\xef\xbb\xbf\xff"), vornik.Error),
            (lambda l: l.load_json("[" * 100000), vornik.Error), (lambda l: l.load_json(None), TypeError),
            (lambda l: l.save_json(None), TypeError), (lambda l: l.save_json(9), vornik.Error),
        ]

        def check(state, nodes):
            root = vornik.root()
            list_ = root.create("list")
            list_.create("a")
            list_.create("b")
            saved = root.save()
            for i, (call, error) in enumerate(cases):
                with self.subTest(state=state, case=i):
                    try:
                        result = call(list_)
                    except (vornik.Error, IndexError, TypeError, ValueError) as caught:
                        self.assertIsInstance(caught, error)
                    else:
                        self.assertIsInstance(result, error)
                    self.assertEqual(root.save(), saved)
            root.free()

        self.each_state(check)


class MissesNeverNameTheRoot(helpers.TreeTest):
    def test_every_lookup_that_finds_nothing_answers_none(self):
        only = self.root.create("only")
        misses = [self.root.find("inventroy"), only.next, only.previous, self.root.parent,
                  self.root.find("only", 1), only.find("x")]
        misses += [self.root.find_path("/1"), only.find_path("/0"), self.root.find_path("/0/0")]
        self.assertEqual(misses, [None] * len(misses))
        for zero in [0, 0.0, -0.0]:
            with self.assertRaises(ValueError):
                vornik.Node(zero)
            self.assertIsNone(vornik.Node.from_handle(zero))
        for miss in misses:
            with self.assertRaises(TypeError):
                only.copy_to(miss)
            with self.assertRaises(TypeError):
                only.move_to(miss)
        self.assertEqual(self.root.save(), '[null,["only"]]')

    def test_the_roots_handle_is_the_librarys(self):
        self.assertEqual(self.root.handle, vornik._library.VornikGetRoot())
        self.assertNotEqual(self.root.handle, 0)
        self.assertIsNone(vornik.Node.from_handle(-0.0))

    def test_a_top_level_nodes_parent_is_the_root_in_either_setting(self):
        child = self.root.create()
        for setting in [1, 0, 1]:
            with self.subTest(setting=setting):
                set_zero_is_root(setting)
                self.assertTrue(child.parent.is_root())
                self.assertEqual([c for c in self.root], [child])
        set_zero_is_root(1)


class MissingExports(unittest.TestCase):
    def test_without_its_export_the_root_is_not_pretended(self):
        self.assertEqual(vornik.root().handle, vornik._library.VornikGetRoot())

    def test_a_missing_export_raises_error_naming_it(self):
        saved = _lib.SIGNATURES
        _lib.SIGNATURES = saved + [("VornikNoSuchExport", ctypes.c_double, [ctypes.c_double])]
        try:
            library = _lib.Library(vornik._library.path)
        finally:
            _lib.SIGNATURES = saved
        # The same file: a second reference, given back so that an unload unloads.
        self.addCleanup(library.close)
        self.assertIn("VornikNoSuchExport", library.missing)
        for name in library.missing:
            with self.subTest(name=name):
                with self.assertRaises(vornik.Error) as caught:
                    getattr(library, name)(0.0)
                self.assertIn("has no %s" % name, caught.exception.sentence)
                self.assertIn("version %d.%d.%d" % vornik.version(), caught.exception.sentence)


if __name__ == "__main__":
    unittest.main()

"""The package's nodes against the library: kinds and values, children, lookups, sorts,
copies and moves, and the sentences of what the library refuses."""
import math
import struct
import unittest

import vornik
from vornik import Kind

from helpers import TreeTest, zero_is_no_node


def bits(x):
    return struct.pack("<d", x)


class Values(TreeTest):
    def test_reals_and_texts_read_back_as_stored(self):
        # Reals bit for bit (the sign of zero, subnormals, infinities); texts as UTF-8,
        # bytes as they are, and bytes that are not UTF-8 back as themselves through a str.
        cases = [
            (0, 0.0, Kind.REAL), (-0.0, -0.0, Kind.REAL), (5e-324, 5e-324, Kind.REAL),
            (float("inf"), float("inf"), Kind.REAL), (2 ** 53 + 1, float(2 ** 53 + 1), Kind.REAL),
            (0.1, 0.1, Kind.REAL), ("", "", Kind.STRING), ("é€𝄞", "é€𝄞", Kind.STRING),
            (b"raw", "raw", Kind.STRING), (b"\xff\xfe", "\udcff\udcfe", Kind.STRING),
            ("\udcff", "\udcff", Kind.STRING),
        ]
        for given, expected, kind in cases:
            with self.subTest(given=given):
                node = self.root.create(given)
                self.assertEqual(node.kind, kind)
                value = node.value
                self.assertIs(type(value), type(expected))
                if kind == Kind.REAL:
                    self.assertEqual(bits(value), bits(expected))
                else:
                    self.assertEqual(value, expected)
                    # What was stored is the bytes the str stands for.
                    self.assertEqual(vornik._library.VornikGetString(node.handle),
                                     given if isinstance(given, bytes) else given.encode("utf-8", "surrogateescape"))

    def test_a_nan_reads_back_as_a_nan(self):
        self.assertTrue(math.isnan(self.root.create(float("nan")).value))

    def test_a_new_node_holds_the_real_zero(self):
        node = self.root.create()
        self.assertEqual((node.kind, node.value), (Kind.REAL, 0.0))

    def test_values_without_payload_set_the_kind(self):
        node = self.root.create("text")
        node.create(1)  # its children stay whatever the kind becomes
        for value, kind in [(None, Kind.NULL), (False, Kind.FALSE), (True, Kind.TRUE), (2.5, Kind.REAL),
                            ("x", Kind.STRING), (True, Kind.TRUE), (None, Kind.NULL)]:
            with self.subTest(value=value):
                node.value = value
                self.assertEqual(node.kind, kind)
                self.assertEqual((type(node.value), node.value), (type(value), value))
                self.assertEqual(self.values(node), [1.0])

    def test_arrays_and_objects_have_their_children_for_a_value(self):
        for kind, word in [(Kind.ARRAY, "an array"), (Kind.OBJECT, "an object")]:
            with self.subTest(kind=kind):
                node = self.root.create()
                node.kind = kind
                self.assertEqual(node.kind, kind)
                with self.assertRaises(TypeError) as caught:
                    node.value
                self.assertIn(word, str(caught.exception))

    def test_a_kind_with_a_payload_is_given_by_its_value(self):
        node = self.root.create("kept")
        for kind in [Kind.NONE, Kind.REAL, Kind.STRING, 8, 3.5, -1, 2 ** 80]:
            with self.subTest(kind=kind):
                with self.assertRaises(vornik.Error):
                    node.kind = kind
                self.assertEqual(node.value, "kept")

    def test_what_is_no_value_is_refused_before_the_call(self):
        node = self.root.create("kept")
        for value, error in [([1], TypeError), ({}, TypeError), (object(), TypeError),
                             ("a\0b", ValueError), (b"\0", ValueError)]:
            with self.subTest(value=value):
                with self.assertRaises(error):
                    node.value = value
                self.assertEqual(node.value, "kept")
                with self.assertRaises(error):
                    self.root.create(value)
                self.assertEqual(len(self.root), 1)  # the node made for it went again

    def test_the_root_holds_no_value_and_takes_none(self):
        self.assertEqual(self.root.kind, Kind.NONE)
        self.assertIsNone(self.root.value)
        for value in [1.0, "x"]:
            with self.subTest(value=value):
                self.assertRefused("the node argument is the root, which holds no value",
                                   setattr, self.root, "value", value)


class Children(TreeTest):
    def test_len_indexing_and_iteration_agree(self):
        for i in range(5):
            self.root.create(float(i))
        self.assertEqual(len(self.root), 5)
        self.assertEqual(self.values(self.root), [0.0, 1.0, 2.0, 3.0, 4.0])
        self.assertEqual([self.root[i].value for i in range(-5, 5)], [0.0, 1.0, 2.0, 3.0, 4.0] * 2)
        for index in [5, -6, 2 ** 32, 2 ** 70, -2 ** 70]:
            with self.subTest(index=index):
                with self.assertRaises(IndexError):
                    self.root[index]
        for index in [1.0, "0", None]:
            with self.subTest(index=index):
                with self.assertRaises(TypeError):
                    self.root[index]

    def test_neighbours(self):
        a, b = self.root.create("a"), self.root.create("b")
        c = b.create("c")
        self.assertEqual((a.next, b.previous, a.previous, b.next), (b, a, None, None))
        self.assertEqual((a.index, b.index, c.index, self.root.index), (0, 1, 0, None))
        self.assertEqual((c.parent, b.parent, self.root.parent), (b, self.root, None))
        self.assertTrue(b.parent.is_root())

    def test_a_node_is_true_whatever_its_children(self):
        self.assertTrue(self.root.create())
        self.assertTrue(self.root)

    def test_nodes_compare_by_what_they_name(self):
        a = self.root.create()
        self.assertEqual(a, self.root[0])
        self.assertEqual(hash(a), hash(self.root[0]))
        self.assertEqual(vornik.root(), self.root)
        self.assertNotEqual(a, self.root)
        self.assertEqual(len({a, self.root[0], self.root}), 2)
        self.assertEqual(vornik.Node.from_handle(a.handle), a)
        self.assertIsNone(vornik.Node.from_handle(0))

    def test_create_at_a_position(self):
        self.root.create("b")
        self.root.create("a", index=0)
        self.root.create("c", index=2)
        self.assertEqual(self.values(self.root), ["a", "b", "c"])
        self.assertRefused("the index is greater than the number of children", self.root.create, "x", 4)
        self.assertEqual(len(self.root), 3)

    def test_the_loop_body_may_change_the_list(self):
        # (what the body does to the list [0..5] at the child handed, values handed, list after)
        def destroy_it(list_, child):
            if child.value in (1.0, 2.0):
                child.destroy()

        def destroy_next(list_, child):
            if child.value == 1.0:
                child.next.destroy()

        def move_it_away(list_, child):
            if child.value % 2 == 0:
                child.move_to(list_.parent)

        def move_it_first(list_, child):
            if child.value == 3.0:
                child.move_to(list_, 0)

        def add_one(list_, child):
            if child.value < 6:
                list_.create(child.value + 6)

        def destroy_it_and_next(list_, child):
            if child.value == 2.0:
                child.next.destroy()
                child.destroy()

        def destroy_first_two(list_, child):
            if child.value == 0.0:
                child.next.destroy()
                child.destroy()

        def destroy_all_three(list_, child):
            if child.value == 2.0:
                child.next.destroy()
                child.previous.destroy()
                child.destroy()

        def empty_it(list_, child):
            if child.value == 2.0:
                list_.free()

        cases = [
            (destroy_it, [0, 1, 2, 3, 4, 5], [0, 3, 4, 5]),
            (destroy_next, [0, 1, 3, 4, 5], [0, 1, 3, 4, 5]),
            (move_it_away, [0, 1, 2, 3, 4, 5], [1, 3, 5]),
            (move_it_first, [0, 1, 2, 3, 4, 5], [3, 0, 1, 2, 4, 5]),
            (add_one, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]),
            (destroy_it_and_next, [0, 1, 2, 4, 5], [0, 1, 4, 5]),
            (destroy_first_two, [0, 2, 3, 4, 5], [2, 3, 4, 5]),
            (destroy_all_three, [0, 1, 2], [0, 4, 5]),
            (empty_it, [0, 1, 2], []),
        ]
        for body, handed, after in cases:
            with self.subTest(body=body.__name__):
                list_ = self.root.create("list")
                for i in range(6):
                    list_.create(float(i))
                seen = []
                for child in list_:
                    seen.append(child.value)
                    body(list_, child)
                self.assertEqual(seen, handed)
                self.assertEqual(self.values(list_), after)
                self.root.free()

    def test_find_by_text_from_a_position(self):
        for value in ["a", 1.0, "b", "a", "1"]:
            self.root.create(value)
        self.assertEqual(self.root.find("a").index, 0)
        self.assertEqual(self.root.find("a", 1).index, 3)
        self.assertEqual(self.root.find(b"1").index, 4)  # a real never matches its digits
        for text, start in [("a", 4), ("c", 0), ("a", 5), ("", 0)]:
            with self.subTest(text=text, start=start):
                self.assertIsNone(self.root.find(text, start))
        for start, sentence in [(-1, "the from position is negative"),
                                (6, "the from position is greater than the number of children"),
                                (float("nan"), "the from position is NaN"),
                                (float("-inf"), "the from position is infinite"),
                                (2 ** 32, "the from position is 2^32 or more"),
                                (10 ** 400, "the from position is 2^32 or more"),
                                (-10 ** 400, "the from position is negative")]:
            with self.subTest(start=start):
                self.assertRefused(sentence, self.root.find, "a", start)
        for text, error in [("a\0", ValueError), (None, TypeError), (1, TypeError)]:
            with self.subTest(text=text):
                with self.assertRaises(error):
                    self.root.find(text)


class Changes(TreeTest):
    def test_sort_by_value_and_by_field(self):
        for value in ["b", 2.0, "a", -0.0, 0.0, 1.0]:
            self.root.create(value)
        self.root.sort()
        self.assertEqual([bits(v) if isinstance(v, float) else v for v in self.values(self.root)],
                         [bits(-0.0), bits(0.0), bits(1.0), bits(2.0), "a", "b"])
        self.root.sort(-1)
        self.assertEqual(self.values(self.root)[:2], ["b", "a"])
        self.root.free()
        for name, age in [("ada", 36), ("bob", 7), ("cy", 20)]:
            record = self.root.create(name)
            record.create(float(age))
        self.root.sort(1, 0)
        self.assertEqual(self.values(self.root), ["bob", "cy", "ada"])
        for order, by, sentence in [(2, -1, "the order argument is neither 1 nor -1"),
                                    (1, 1.5, "the by argument is not a whole number"),
                                    (1, -2, "the by argument is negative and not -1"),
                                    (1, 2 ** 32, "the by argument is 2^32 or more")]:
            with self.subTest(order=order, by=by):
                self.assertRefused(sentence, self.root.sort, order, by)
        self.assertEqual(self.values(self.root), ["bob", "cy", "ada"])

    def test_copy_makes_new_nodes_of_the_same_subtree(self):
        a = self.root.create("a")
        a.create(1.0).create("deep")
        b = self.root.create("b")
        copy = a.copy_to(b)
        self.assertEqual(copy.parent, b)
        self.assertNotEqual(copy, a)
        self.assertEqual(copy.save(), a.save())
        self.assertNotEqual(copy[0], a[0])
        inside = a.copy_to(a[0])  # into its own subtree: the subtree as it was
        self.assertEqual(inside.save(), '["a",[1,["deep"]]]')
        self.assertRefused("the node argument is the root, which cannot be copied", self.root.copy_to, a)

    def test_move_keeps_the_nodes(self):
        a, b = self.root.create("a"), self.root.create("b")
        child = a.create("child")
        child.move_to(b)
        self.assertEqual(child.parent, b)
        self.assertEqual(child.value, "child")
        a.move_to(b, 0)
        self.assertEqual(self.values(b), ["a", "child"])
        for call, sentence in [
                (lambda: self.root.move_to(a), "the child argument is the root, which cannot be moved"),
                (lambda: b.move_to(b), "the new parent argument is the child itself"),
                (lambda: a.move_to(b), "the child argument is already a child of the new parent"),
                (lambda: child.move_to(a, 1), "the index is greater than the number of children")]:
            with self.subTest(sentence=sentence):
                self.assertRefused(sentence, call)
        for bad in [None, 0, a.handle]:
            with self.subTest(parent=bad):
                with self.assertRaises(TypeError):
                    child.move_to(bad)
                with self.assertRaises(TypeError):
                    child.copy_to(bad)

    def test_destroy_and_free(self):
        a = self.root.create("a")
        a.create().create()
        a.free()
        self.assertEqual((len(a), a.value), (0, "a"))
        a.destroy()
        self.assertEqual(len(self.root), 0)
        self.assertRefused("the node argument names no node", a.destroy)
        self.assertRefused("the node argument is the root, which cannot be destroyed", self.root.destroy)


class Version(unittest.TestCase):
    def test_version_is_the_librarys(self):
        number = int(vornik._library.VornikGetVersion())
        self.assertEqual(vornik.version(), (number // 10000, number // 100 % 100, number % 100))


ValuesZeroIsNoNode = zero_is_no_node(Values)
ChildrenZeroIsNoNode = zero_is_no_node(Children)
ChangesZeroIsNoNode = zero_is_no_node(Changes)

if __name__ == "__main__":
    unittest.main()

"""Texts in and out: the tree format (load, save) and ordinary JSON (load_json,
save_json), paths (find_path), and how texts cross between Python and the library."""
import json
import unittest

import vornik
from vornik import Kind

from helpers import TreeTest, zero_is_no_node


class TreeFormat(TreeTest):
    def test_saved_trees_load_back_as_themselves(self):
        for text in ['[1.5,["a"],[2,[3]]]', '["é\\u0001\\"\\\\",[-0],[1e-300],[Infinity],[NaN]]',
                     '[1]', '["ÿ𝄞"]']:
            with self.subTest(text=text):
                self.root.load(text)
                self.assertEqual(self.root[-1].save(), text)
                saved = self.root.save()
                self.root.free()
                self.root.load(saved)  # a whole tree: its children come back
                self.assertEqual(self.root.save(), saved)
                self.root.free()

    def test_texts_that_are_not_utf8_save_and_load_as_their_bytes(self):
        self.root.create(b"\xff\x80ok")
        saved = self.root.save()
        self.assertEqual(saved, '[null,["\udcff\udc80ok"]]')
        self.root.free()
        self.root.load(saved)
        self.assertEqual(vornik._library.VornikGetString(self.root[0].handle), b"\xff\x80ok")

    def test_a_refused_text_tells_where_and_changes_nothing(self):
        self.root.create("kept")
        for text, sentence in [("[1", "byte 2 (line 1, column 3): expected ',' or ']'"),
                               ("{}", "byte 0 (line 1, column 1): expected '['"),
                               ("[1]\n x", "byte 5 (line 2, column 2): expected the end of the text"),
                               ("[1e400]", "byte 1 (line 1, column 2): the number is too large for a real"),
                               (b"[\"\xff\"] ]", "byte 6 (line 1, column 7): expected the end of the text")]:
            with self.subTest(text=text):
                self.assertRefused(sentence, self.root.load, text)
                self.assertEqual(self.root.save(), '[null,["kept"]]')

    def test_a_nul_inside_a_text_is_refused_before_the_library_would_cut_it(self):
        # Cut at the NUL, "[1]\0..." would load as "[1]".
        for call in [lambda: self.root.load("[1]\0garbage"), lambda: self.root.load_json("1\0x"),
                     lambda: self.root.find_path("/a\0"), lambda: self.root.find("\0")]:
            with self.assertRaises(ValueError):
                call()
        self.assertEqual(len(self.root), 0)

    def test_every_kind_at_every_place_saves_and_loads_back(self):
        values = [1.5, "t", None, False, True, Kind.ARRAY, Kind.OBJECT]

        def give(node, value):
            if isinstance(value, Kind):
                node.kind = value
            else:
                node.value = value

        for top in values:
            for child in values:
                with self.subTest(top=top, child=child):
                    # Held by a text, so that a NULL is not at the top of the saved text
                    # (which loads as its children).
                    node = self.root.create("holder").create()
                    give(node, top)
                    give(node.create(), child)
                    give(node[0].create(), top)
                    saved = node.parent.save()
                    kinds = [node.kind, node[0].kind, node[0][0].kind]
                    self.root.free()
                    self.root.load(saved)
                    self.assertEqual(self.root[0].save(), saved)
                    loaded = self.root[0][0]
                    self.assertEqual([loaded.kind, loaded[0].kind, loaded[0][0].kind], kinds)
                    self.root.free()


class OrdinaryJson(TreeTest):
    SETTINGS = '{"volume": 0.8, "fullscreen": true, "name": "Ada", "keys": {"jump": "space", "fire": null}, ' \
               '"recent": [1.5, "x", [], {}, false]}'

    def test_a_document_loads_as_kinds_and_saves_as_itself(self):
        self.root.create("before")
        doc = self.root.load_json(self.SETTINGS)
        self.assertEqual(doc, self.root[-1])
        self.assertEqual(doc.kind, Kind.OBJECT)
        self.assertEqual([member.value for member in doc], ["volume", "fullscreen", "name", "keys", "recent"])
        self.assertEqual([element.kind for element in doc[4][0]],
                         [Kind.REAL, Kind.STRING, Kind.ARRAY, Kind.OBJECT, Kind.FALSE])
        expected = json.loads(self.SETTINGS)
        for indent in range(9):
            with self.subTest(indent=indent):
                text = doc.save_json(indent)
                self.assertEqual(json.loads(text), expected)
                self.assertEqual(text, json.dumps(expected, indent=indent or None, ensure_ascii=False,
                                                  separators=(",", ": ") if indent else (",", ":")))

    def test_a_changed_setting_is_written_back(self):
        doc = self.root.load_json(self.SETTINGS)
        doc.find_path("/keys/jump").value = "w"
        doc.find_path("/keys/fire").value = "ctrl"
        doc.find_path("/volume").value = 0.25
        expected = json.loads(self.SETTINGS)
        expected["keys"].update(jump="w", fire="ctrl")
        expected["volume"] = 0.25
        self.assertEqual(json.loads(doc.save_json()), expected)

    def test_flags_take_more_than_strict_json(self):
        for text, flags, value in [("[1,]", vornik.ALLOW_COMMENTS, [1]), ("// c\n[1 /* c */]", 1, [1]),
                                   ("NaN", vornik.ALLOW_NAN, None), ("[-Infinity,]", 3, None)]:
            with self.subTest(text=text, flags=flags):
                with self.assertRaises(vornik.Error):
                    self.root.load_json(text)
                node = self.root.load_json(text, flags)
                if value is not None:
                    self.assertEqual(json.loads(node.save_json()), value)
        for flags in [4, -1, 0.5, float("nan"), 2 ** 80]:
            with self.subTest(flags=flags):
                with self.assertRaises(vornik.Error):
                    self.root.load_json("1", flags)

    def test_refusals_leave_the_tree_as_it_was(self):
        self.root.create("kept")
        for text in ["", "[1", "{\"a\" 1}", "tru", "1 2", "\"\\u0000\"", b"\"\xff\"", "1e400"]:
            with self.subTest(text=text):
                with self.assertRaises(vornik.Error) as caught:
                    self.root.load_json(text)
                self.assertTrue(caught.exception.sentence)
                self.assertEqual(self.root.save(), '[null,["kept"]]')
        for indent in [-1, 9, 1.5, float("inf")]:
            with self.subTest(indent=indent):
                with self.assertRaises(vornik.Error):
                    self.root.save_json(indent)

    def test_what_ordinary_json_cannot_hold_is_refused_by_name(self):
        node = self.root.load_json('{"a": [1, 2]}')
        node.find_path("/a/1").value = float("nan")
        with self.assertRaises(vornik.Error) as caught:
            node.save_json()
        self.assertIn("/a/1", caught.exception.sentence)

    def test_the_root_saves_as_an_array_of_its_children(self):
        self.root.load_json("1")
        self.root.load_json('"x"')
        self.assertEqual(self.root.save_json(), '[1,"x"]')


class Paths(TreeTest):
    def test_positions_below_records(self):
        a = self.root.create("a")
        b = a.create("b")
        c = b.create("c")
        cases = [("", self.root), ("/0", a), ("/0/0", b), ("/0/0/0", c), ("/1", None), ("/0/1", None),
                 ("/-", None), ("/00", None), ("/x", None), ("/0/0/0/0", None)]
        for path, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(self.root.find_path(path), expected)
        self.assertEqual(b.find_path(""), b)
        self.assertTrue(self.root.find_path("").is_root())

    def test_refused_paths(self):
        for path in ["x", "0", "/~2", "/~"]:
            with self.subTest(path=path):
                with self.assertRaises(vornik.Error) as caught:
                    self.root.find_path(path)
                self.assertTrue(caught.exception.sentence)
        for path, error in [(None, TypeError), (0, TypeError), ("/\0", ValueError)]:
            with self.subTest(path=path):
                with self.assertRaises(error):
                    self.root.find_path(path)

    def test_keys_of_an_object_with_escapes(self):
        doc = self.root.create()
        doc.kind = Kind.OBJECT
        for key, value in [("a/b", 1.0), ("m~n", 2.0), ("", 3.0), ("a/b", 4.0)]:
            doc.create(key).create(value)
        for path, value in [("/a~1b", 1.0), ("/m~0n", 2.0), ("/", 3.0)]:
            with self.subTest(path=path):
                self.assertEqual(doc.find_path(path).value, value)
        self.assertIsNone(doc.find_path("/a~1c"))
        self.assertEqual(doc.find("m~n").value, "m~n")


TreeFormatZeroIsNoNode = zero_is_no_node(TreeFormat)
OrdinaryJsonZeroIsNoNode = zero_is_no_node(OrdinaryJson)
PathsZeroIsNoNode = zero_is_no_node(Paths)

if __name__ == "__main__":
    unittest.main()

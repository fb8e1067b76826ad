"""A deep tree through the package: every walk it makes is a loop over the library's
links, so a chain far deeper than Python's stack saves, loads, copies, is walked and
freed with the package's code allowed only a few frames."""
import unittest

from helpers import TreeTest, shallow_stack

DEPTH = 100000


class DeepChain(TreeTest):
    def test_a_chain_deeper_than_any_stack(self):
        with shallow_stack():
            top = node = self.root.create("top")
            for _ in range(DEPTH):
                node = node.create(1.0)
            saved = top.save()
            self.assertEqual(saved, '["top"' + ",[1" * DEPTH + "]" * (DEPTH + 1))
            copy = top.copy_to(self.root)
            self.assertEqual(copy.save(), saved)
            copy.destroy()
            self.root.load(saved)
            loaded, depth = self.root[1], 0
            while len(loaded):
                loaded, depth = loaded[0], depth + 1
            self.assertEqual((depth, loaded.value), (DEPTH, 1.0))
            self.assertEqual([n.value for n in loaded.parent], [1.0])
            parents = 0
            while loaded.parent is not None:
                loaded, parents = loaded.parent, parents + 1
            self.assertEqual(parents, DEPTH + 1)
            self.assertEqual(top.find_path("/0" * DEPTH), node)
            nested = "[" * DEPTH + "]" * DEPTH
            self.assertEqual(self.root.load_json(nested).save_json(), nested)
            self.root.free()
            self.assertEqual(len(self.root), 0)


if __name__ == "__main__":
    unittest.main()

// A small C++ host: builds the same little tree as print_tree.c through vornik.hpp,
// linked with the library (no loading by path), moves and removes a node, and prints
// the tree and the text VornikSave makes of it.
// Usage: print_tree_cpp   (the library is found as any linked library is)
#include <cstdio>

#include "vornik.hpp"

namespace {

void print(const vornik::Node& node, int depth) {
  for (const vornik::Node child : node.children()) {
    std::printf("%*s- ", depth * 2, "");
    if (child.is_text())
      std::printf("\"%s\"\n", child.text());
    else if (child.is_real())
      std::printf("%g\n", child.real());
    else
      std::printf("%s\n", vornik::literal(child.kind()));
    print(child, depth + 1);
  }
}

vornik::Node text(const vornik::Node& parent, const char* s) {
  const vornik::Node node = parent.create();
  node.set(s);
  return node;
}

}  // namespace

int main() {
  try {
    const vornik::Node root = vornik::root();
    const vornik::Node fruit = text(root, "fruit");
    const vornik::Node veg = text(root, "vegetables");
    text(fruit, "apple").create().set(3);
    text(text(fruit, "pear"), "ripe").create().set_kind(vornik::kind::true_);
    text(fruit, "potato");  // filed under the wrong parent ...
    // ... found by its text and moved, keeping its handle. A lookup that finds nothing
    // is empty, never the root.
    if (const std::optional<vornik::Node> potato = fruit.find("potato")) {
      potato->move_to(veg);
      potato->create().set(12.5);
    }
    text(veg, "mistake").destroy();

    print(root, 0);
    std::printf("saved: %s\n", root.save().c_str());
  } catch (const vornik::error& e) {
    std::fprintf(stderr, "refused: %s\n", e.what());
    return 1;
  }
  return 0;
}

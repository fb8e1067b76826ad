// vornik.hpp used as a C++ program uses it, linked with the library: the root and "no
// node" kept apart, lookups that answer none, refusals thrown with the library's
// sentence, texts from every kind of string, and range-for loops whose body destroys
// or moves the child it was handed; each in both settings of VornikSetZeroIsRoot, the
// root being VornikGetRoot's handle in either. Built warning-free at -Wall -Wextra -pedantic by
// the check build's compiler and by GCC.
#include "vornik.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/check.h"

namespace {

// Runs `call`, which must throw vornik::error; returns its message ("" when it did not
// throw, which fails the check).
template <typename Call>
std::string Thrown(Call call, int line) {
  try {
    call();
  } catch (const vornik::error& e) {
    return e.what();
  }
  check::Check(false, "a vornik::error was thrown", __FILE__, line);
  return "";
}
#define THROWN(expression) Thrown([&] { expression; }, __LINE__)

std::vector<double> Handles(const vornik::Node& parent) {
  std::vector<double> out;
  for (vornik::Node child : parent.children()) out.push_back(child.handle());
  return out;
}

void TheRootAndNoNode() {
  const vornik::Node root = vornik::root();
  CHECK(root.is_root());
  CHECK(root.handle() == VornikGetRoot() && root.handle() == 4503599627370495.0);
  CHECK(!root.parent());
  CHECK(root.type() == 0);
  CHECK(root.index() == -1);
  CHECK(!root.destroy());
  CHECK(!vornik::Node::from_handle(0));
  CHECK(!vornik::Node::from_handle(-0.0));

  // A missing child is none, not the root: the C trap VornikFree(VornikGetChild(n, 5))
  // empties the whole tree.
  const vornik::Node a = root.create();
  a.create();
  const std::optional<vornik::Node> missing = a.child(5);
  CHECK(!missing);
  CHECK(root.count() == 1);
  CHECK(a.parent() == root);
  CHECK(a.create().parent() == a);
  CHECK(!a.next());
  CHECK(!a.previous());
  CHECK(root.child(0) == a);
  root.free();
}

void ValuesFromEveryKindOfString() {
  const vornik::Node n = vornik::root().create();
  CHECK(n.type() == 1);
  n.set(0);  // a real, not a null text
  CHECK(n.type() == 1 && n.real() == 0);
  n.set(2.5);
  CHECK(n.real() == 2.5);
  n.set(7u);
  CHECK(n.real() == 7);
  n.set("literal");
  CHECK(n.type() == 2 && std::string(n.text()) == "literal");
  n.set(std::string("a std::string"));
  CHECK(std::string(n.text()) == "a std::string");
  const std::string_view whole = "view, and what follows";
  n.set(whole.substr(0, 4));  // not NUL-terminated where it ends
  CHECK(std::string(n.text()) == "view");
  const std::string longText(1000, 'x');
  n.set(std::string_view(longText));
  CHECK(std::string(n.text()) == longText);
  CHECK(n.real() == 0);
  vornik::root().free();
}

void RefusalsThrowTheLibrarysSentence() {
  const vornik::Node root = vornik::root();
  const vornik::Node a = root.create();
  a.set("a");

  CHECK(THROWN(a.load("[1 2]")) == "byte 3 (line 1, column 4): expected ',' or ']'");
  CHECK(THROWN(a.load(std::string("[\"x\",\n[]]"))) ==
        "byte 7 (line 2, column 2): expected a number, a string, null, false, true, [] or {}");
  CHECK(THROWN(a.sort(0)) == "the order argument is neither 1 nor -1");
  CHECK(THROWN(a.sort(1, -2)) == "the by argument is negative and not -1");
  CHECK(!THROWN(a.move_to(a)).empty());         // a node under itself
  CHECK(!THROWN(root.set(1)).empty());          // the root holds no value
  CHECK(!THROWN(a.create(2)).empty());          // past the end
  CHECK(a.count() == 0 && std::string(a.text()) == "a");

  // A removed node names nothing: changes throw, lookups answer none, reads answer 0.
  const vornik::Node gone = a.create();
  CHECK(gone.destroy());
  CHECK(!gone.destroy());
  CHECK(!THROWN(gone.create()).empty());
  CHECK(!THROWN(gone.set("x")).empty());
  CHECK(!THROWN(gone.copy_to(root)).empty());
  CHECK(!gone.parent());
  CHECK(!gone.child(0));
  CHECK(!gone.find(""));
  CHECK(gone.type() == 0 && gone.index() == -1 && gone.text() == nullptr);
  CHECK(gone.save().empty());
  root.free();
}

void MovingCopyingLoadingSaving() {
  const vornik::Node root = vornik::root();
  const vornik::Node fruit = root.create(), veg = root.create();
  fruit.set("fruit");
  veg.set("vegetables");
  const vornik::Node potato = fruit.create();
  potato.set("potato");
  potato.move_to(veg);
  CHECK(potato.parent() == veg);
  const vornik::Node carrot = veg.create(0);
  carrot.set("carrot");
  potato.move_to(veg, 0);
  CHECK(potato.index() == 0 && carrot.index() == 1);
  const vornik::Node copy = veg.copy_to(fruit);
  CHECK(copy.save() == "[\"vegetables\",[\"potato\"],[\"carrot\"]]");
  veg.sort();
  CHECK(veg.child(0) == carrot && veg.child(1) == potato);
  veg.sort(-1);
  CHECK(veg.child(0) == potato);
  fruit.load(std::string_view("[1.5,[\"x\"]]"));
  CHECK(fruit.count() == 2 && fruit.child(1)->real() == 1.5);
  CHECK(root.save() ==
        "[null,[\"fruit\",[\"vegetables\",[\"potato\"],[\"carrot\"]],[1.5,[\"x\"]]],"
        "[\"vegetables\",[\"potato\"],[\"carrot\"]]]");
  // JSON has no place for a text's children: refused, naming the node.
  CHECK(THROWN(root.save_json()) == "the node at \"/0\" holds a text and has children, which JSON cannot write");
  CHECK(potato.save_json() == "\"potato\"");
  CHECK(fruit.child(1)->child(0)->save_json(2) == "\"x\"");
  root.free();
}

void FindWalksEveryMatch() {
  const vornik::Node list = vornik::root().create();
  std::vector<double> matches;
  for (int i = 0; i < 1000; ++i) {
    const vornik::Node child = list.create();
    if (i % 3 == 0) {
      child.set("match");
      matches.push_back(child.handle());
    } else {
      child.set(i);
    }
  }
  std::vector<double> found;
  for (std::optional<vornik::Node> at = list.find("match"); at;
       at = list.find(std::string("match"), static_cast<std::size_t>(at->index()) + 1))
    found.push_back(at->handle());
  CHECK(found == matches);
  CHECK(!list.find(std::string_view("matches").substr(0, 4)));  // "matc"
  CHECK(list.find(std::string_view("matches").substr(0, 5)) == vornik::Node::from_handle(matches[0]));
  vornik::root().free();
}

// find_path: positions down records, keys at an object, the node itself for "", the root
// from the root; none for a miss and from a removed node; a refused path throws its
// sentence.
//   root: [list: [0, 1: ["x"], {"a/b": ["x"]}]]
void FindPathFollowsAPath() {
  const vornik::Node root = vornik::root();
  const vornik::Node list = root.create();
  list.create().set(0);
  const vornik::Node one = list.create();
  one.set(1);
  const vornik::Node x = one.create();
  x.set("x");
  CHECK(root.find_path("/0/1/0") == x);
  CHECK(list.find_path(std::string("/1")) == one);
  CHECK(list.find_path(std::string_view("/1/0/9").substr(0, 4)) == x);  // "/1/0"
  CHECK(one.find_path("") == one);
  CHECK(root.find_path("") == root);
  CHECK(!root.find_path("/1"));
  CHECK(!list.find_path("/-"));
  // At an object a segment is a key: {"a/b": ["x"]} as the list's third child.
  const vornik::Node object = list.create();
  object.set_kind(vornik::kind::object);
  const vornik::Node member = object.create();
  member.set("a/b");
  const vornik::Node array = member.create();
  array.set_kind(vornik::kind::array);
  const vornik::Node element = array.create();
  element.set("x");
  CHECK(root.find_path("/0/2/a~1b/0") == element);
  CHECK(!object.find_path("/0"));
  CHECK(THROWN(list.find_path("1")) == "the path argument is not empty and does not start with '/'");
  CHECK(THROWN(root.find_path("/0/~2")) == "the path argument has '~' not followed by 0 or 1 at byte 3");
  const vornik::Node gone = list.create();
  CHECK(gone.destroy());
  CHECK(!gone.find_path(""));
  CHECK(!gone.find_path("x"));
  root.free();
}

// The body may destroy or move the child it was handed: the loop goes on with the
// child that followed it.
void LoopsThatChangeTheChildren() {
  const vornik::Node root = vornik::root();
  const vornik::Node list = root.create(), other = root.create();
  std::vector<double> made;
  for (int i = 0; i < 100; ++i) {
    const vornik::Node child = list.create();
    child.set(i);
    child.create();
    made.push_back(child.handle());
  }
  std::vector<double> seen;
  for (vornik::Node child : list.children()) {
    seen.push_back(child.handle());
    if (static_cast<int>(child.real()) % 2) child.move_to(other);  // the odd ones move
  }
  CHECK(seen == made);
  CHECK(list.count() == 50 && other.count() == 50);

  seen.clear();
  for (vornik::Node child : list.children()) {
    seen.push_back(child.handle());
    CHECK(child.destroy());
  }
  CHECK(seen.size() == 50 && list.count() == 0);

  // Removing the child that comes next as well ends the loop there, without harm.
  std::size_t steps = 0;
  for (vornik::Node child : other.children()) {
    ++steps;
    if (const std::optional<vornik::Node> next = child.next()) next->destroy();
    child.destroy();
  }
  CHECK(steps == 1 && other.count() == 48);
  root.free();
}

// A loop whose body changes the list, by the rule vornik.hpp states: each case's list
// holds the reals 0 to n - 1 (the root's list holds them too, in a case of its own),
// beside it lies `other` = [100 101], and the body acts on the handed child `child`, the
// list and `other` at each step. The children handed out, by their reals, are the
// case's; and for every case the loop ends, hands out no more than the list held, and
// hands out only children of the list.
struct LoopCase {
  const char* name;
  int size;
  void (*body)(const vornik::Node& child, const vornik::Node& list, const vornik::Node& other);
  std::vector<int> handed;
  bool inRoot = false;
};

int Real(const vornik::Node& node) { return static_cast<int>(node.real()); }

void LoopsByTheRule() {
  using vornik::Node;
  const LoopCase cases[] = {
      // The handed child moved to the end of its own list at every step: [0 1 2] turns
      // back into itself, and each child comes once.
      {"the handed child to the end of its list", 3,
       [](const Node& child, const Node& list, const Node&) { child.move_to(list, list.count() - 1); },
       {0, 1, 2}},
      {"the handed child to the front", 5, [](const Node& child, const Node& list, const Node&) { child.move_to(list, 0); },
       {0, 1, 2, 3, 4}},
      {"the handed child destroyed", 5, [](const Node& child, const Node&, const Node&) { child.destroy(); },
       {0, 1, 2, 3, 4}},
      {"the handed child moved under the last child", 5,
       [](const Node& child, const Node& list, const Node&) {
         const Node last = *list.child(list.count() - 1);
         if (last != child) child.move_to(last);
       },
       {0, 1, 2, 3, 4}},
      {"the handed child moved into another list", 5,
       [](const Node& child, const Node&, const Node& other) { child.move_to(other); }, {0, 1, 2, 3, 4}},
      // a = [0 1 2], 1 moved to other = [100 101] when 0 is handed: the walk stays in a.
      {"the following child moved into another list", 3,
       [](const Node& child, const Node&, const Node& other) {
         if (Real(child) == 0) child.next()->move_to(other);
       },
       {0, 2}},
      {"the following child moved to the front", 3,
       [](const Node& child, const Node& list, const Node&) {
         if (Real(child) == 0) child.next()->move_to(list, 0);
       },
       {0, 2}},
      {"the following child moved to the front, later on", 5,
       [](const Node& child, const Node& list, const Node&) {
         if (Real(child) == 2) child.next()->move_to(list, 0);
       },
       {0, 1, 2, 4}},
      {"the following child destroyed", 5,
       [](const Node& child, const Node&, const Node&) {
         if (const std::optional<Node> next = child.next()) next->destroy();
       },
       {0, 2, 4}},
      {"the following child moved under the handed one", 5,
       [](const Node& child, const Node&, const Node&) {
         if (const std::optional<Node> next = child.next()) next->move_to(child);
       },
       {0, 2, 4}},
      // Children made at each step, at the end or at the front, are not handed out: the
      // loop hands out no more than the list held.
      {"a child created at the end", 3, [](const Node&, const Node& list, const Node&) { list.create().set(10); },
       {0, 1, 2}},
      {"a child created at the front", 3, [](const Node&, const Node& list, const Node&) { list.create(0).set(10); },
       {0, 1, 2}},
      {"a child created after the last", 3,
       [](const Node& child, const Node& list, const Node&) {
         if (Real(child) == 2) list.create().set(10);
       },
       {0, 1, 2}},
      {"the list destroyed", 5,
       [](const Node& child, const Node& list, const Node&) {
         if (Real(child) == 1) list.destroy();
       },
       {0, 1}},
      {"the list emptied", 5,
       [](const Node& child, const Node& list, const Node&) {
         if (Real(child) == 1) list.free();
       },
       {0, 1}},
      // Sorted descending when 2 is handed: [4 3 2 1 0]. 3, which followed 2, now comes
      // just before it and is taken as moved: the walk goes on after 2, with 1 and 0
      // again, until the count ends it.
      {"the list sorted", 5,
       [](const Node& child, const Node& list, const Node&) {
         if (Real(child) == 2) list.sort(-1);
       },
       {0, 1, 2, 1, 0}},
      {"the root's children destroyed", 3, [](const Node& child, const Node&, const Node&) { child.destroy(); },
       {0, 1, 2}, true},
  };
  for (const LoopCase& c : cases) {
    const Node root = vornik::root();
    root.free();
    const Node list = c.inRoot ? root : root.create();
    for (int i = 0; i < c.size; ++i) list.create().set(i);
    // Beside the list, or below its first child when the list is the root's own.
    const Node other = c.inRoot ? list.child(0)->create() : root.create();
    other.create().set(100);
    other.create().set(101);
    std::vector<int> handed;
    for (Node child : list.children()) {
      if (handed.size() > 100) break;
      handed.push_back(Real(child));
      if (child.parent() != list) {
        std::fprintf(stderr, "hpp_test.cpp: %s: handed out %d, which is no child of the list\n", c.name, Real(child));
        ++check::failures;
      }
      c.body(child, list, other);
    }
    if (handed != c.handed || static_cast<int>(handed.size()) > c.size) {
      std::string got;
      for (int h : handed) got += " " + std::to_string(h);
      std::fprintf(stderr, "hpp_test.cpp: %s: handed out%s\n", c.name, got.c_str());
      ++check::failures;
    }
  }
  vornik::root().free();
}

// Bodies that change the list at random, a few thousand loops of them: whatever a body
// does, the loop ends, hands out only children of the list at that moment, and no more
// than the list held when it began. Each step of a body does one thing, chosen from a
// small seeded generator: destroy a child or the handed one, move a child to another
// place of the list, into another list or under another child, create a child, sort,
// empty the list, or nothing.
void LoopsWithRandomBodies() {
  using vornik::Node;
  unsigned long long state = 2029;
  const auto next = [&state](unsigned n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % n);
  };
  for (int loop = 0; loop < 3000; ++loop) {
    const Node root = vornik::root();
    root.free();
    const Node list = root.create(), other = root.create();
    const int size = static_cast<int>(next(9));
    for (int i = 0; i < size; ++i) list.create().set(i);
    other.create().set(100);
    int handed = 0;
    for (Node child : list.children()) {
      if (++handed > size || child.parent() != list) {
        std::fprintf(stderr, "hpp_test.cpp: random loop %d: child %d handed out wrongly\n", loop, handed);
        ++check::failures;
        break;
      }
      const std::size_t count = list.count();
      const auto any = [&] { return *list.child(next(static_cast<unsigned>(count))); };
      switch (next(10)) {
        case 0: child.destroy(); break;
        case 1: any().destroy(); break;
        case 2: any().move_to(list, next(static_cast<unsigned>(count))); break;
        case 3: any().move_to(other); break;
        case 4: {
          const Node a = any(), b = any();
          if (a != b) a.move_to(b);
          break;
        }
        case 5: list.create(next(static_cast<unsigned>(count + 1))).set(50); break;
        case 6: list.sort(next(2) ? 1 : -1); break;
        case 7:
          if (next(8) == 0) list.free();
          break;
        default: break;
      }
    }
  }
  vornik::root().free();
}

// The kinds: set_kind and every is_... agree with kind() and type(); set_kind refuses
// what carries a value; an object's members read as keys and optional values.
void KindsAndMembers() {
  const vornik::Node root = vornik::root();
  const vornik::Node n = root.create();
  CHECK(n.kind() == vornik::kind::real && n.is_real() && !n.is_text() && !n.is_null());
  struct Case {
    vornik::kind kind;
    bool (vornik::Node::*is)() const noexcept;
    const char* literal;
  };
  const Case cases[] = {{vornik::kind::null, &vornik::Node::is_null, "null"},
                        {vornik::kind::false_, &vornik::Node::is_false, "false"},
                        {vornik::kind::true_, &vornik::Node::is_true, "true"},
                        {vornik::kind::array, &vornik::Node::is_array, "[]"},
                        {vornik::kind::object, &vornik::Node::is_object, "{}"}};
  for (const Case& c : cases) {
    n.set_kind(c.kind);
    CHECK(n.kind() == c.kind && n.type() == static_cast<int>(c.kind));
    CHECK(std::string(vornik::literal(c.kind)) == c.literal);
    int answered = 0;
    for (const Case& other : cases) answered += (n.*other.is)();
    CHECK(answered == 1 && (n.*c.is)());
    CHECK(n.is_bool() == (c.kind == vornik::kind::false_ || c.kind == vornik::kind::true_));
    CHECK(!n.is_real() && !n.is_text() && n.text() == nullptr && n.real() == 0);
    CHECK(n.save() == std::string("[") + c.literal + "]");
  }
  CHECK(vornik::literal(vornik::kind::real) == nullptr && vornik::literal(vornik::kind::none) == nullptr);
  CHECK(THROWN(n.set_kind(vornik::kind::real)) == "the kind argument is 1, a real: use VornikSetReal");
  CHECK(THROWN(n.set_kind(vornik::kind::text)) == "the kind argument is 2, a text: use VornikSetString");
  CHECK(THROWN(n.set_kind(vornik::kind::none)) == "the kind argument is not a whole number from 3 to 7");
  CHECK(THROWN(root.set_kind(vornik::kind::null)) == "the node argument is the root, which holds no value");
  CHECK(n.is_object());
  CHECK(root.kind() == vornik::kind::none);

  // {"name": "Ada", "tags": [], "name": (no value), 5: false}
  n.load(std::string("[null,[\"name\",[\"Ada\"]],[\"tags\",[[]]],[\"name\"],[5,[false]]]"));
  std::vector<std::string> keys;
  std::vector<int> values;  // each value's type; -1: none
  for (auto [key, value] : n.members()) {
    keys.push_back(key.data() ? std::string(key) : std::string("(no text)"));
    values.push_back(value ? value->type() : -1);
  }
  CHECK((keys == std::vector<std::string>{"name", "tags", "name", "(no text)"}));
  CHECK((values == std::vector<int>{2, 6, -1, 4}));
  // A member whose key is the empty text has a key of no bytes, but one that is a text.
  n.create().set("");
  std::string_view last;
  for (auto member : n.members()) last = member.first;
  CHECK(last.data() != nullptr && last.empty());
  // The body may remove the member it was handed.
  for (auto member : n.members())
    if (member.first == "name") n.find("name")->destroy();
  CHECK(n.count() == 3 && std::string(n.child(0)->text()) == "tags");
  root.free();
}

void EqualityAndHashing() {
  const vornik::Node root = vornik::root();
  const vornik::Node a = root.create(), b = root.create();
  std::unordered_set<vornik::Node> set{a, b, root, *root.child(0)};
  CHECK(set.size() == 3);
  CHECK(set.count(*vornik::Node::from_handle(a.handle())) == 1);
  CHECK(a != b && a == *b.previous());
  CHECK(root == vornik::root());
  const std::vector<double> expected{a.handle(), b.handle()};
  CHECK(Handles(root) == expected);
  root.free();
}

}  // namespace

// load_json answers the new node, from each kind of string, and throws the reader's
// sentence for a text it refuses and for bad flags.
void LoadingJson() {
  const vornik::Node root = vornik::root();
  const vornik::Node settings = root.load_json("{\"volume\": 0.8, \"keys\": {\"jump\": \"space\"}}");
  CHECK(settings.type() == 7 && settings.count() == 2);
  CHECK(settings.find("volume")->child(0)->real() == 0.8);
  CHECK(std::string(settings.find("keys")->child(0)->find("jump")->child(0)->text()) == "space");
  const std::string list = "[1, 2, // two\n 3,]";
  CHECK(root.load_json(list, 1).count() == 3);
  CHECK(root.load_json(std::string_view("NaN"), 2).type() == 1);
  CHECK(root.count() == 3);
  CHECK(THROWN(root.load_json("[1, 2,]")) ==
        "byte 6 (line 1, column 7): expected a JSON value (a comma before ']' is read with flags 1)");
  CHECK(THROWN(root.load_json("1", 4)) == "the flags argument is not 0, 1, 2 or 3");
  CHECK(root.count() == 3);
  root.free();
}

int main() {
  for (const double zeroIsRoot : {1.0, 0.0}) {
    CHECK(VornikSetZeroIsRoot(zeroIsRoot) == 1);
    TheRootAndNoNode();
    ValuesFromEveryKindOfString();
    RefusalsThrowTheLibrarysSentence();
    MovingCopyingLoadingSaving();
    LoadingJson();
    FindWalksEveryMatch();
    FindPathFollowsAPath();
    LoopsThatChangeTheChildren();
    LoopsByTheRule();
    LoopsWithRandomBodies();
    EqualityAndHashing();
    KindsAndMembers();
  }
  VornikSetZeroIsRoot(1);
  if (check::failures == 0) std::printf("hpp_test: all checks passed\n");
  return check::Finish("hpp_test");
}

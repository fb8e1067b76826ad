/*
 * Vornik for C++17: the exports of vornik.h behind a small value type, header only.
 *
 * A vornik::Node names one node: a live node, or the root, which vornik::root() names
 * by VornikGetRoot's handle, so that it works in either setting of VornikSetZeroIsRoot.
 * "No node" is not a Node: a lookup that finds none (child, next, previous, parent,
 * find) answers an empty std::optional, so a missing node can never be passed on by
 * mistake as the handle 0, which the C functions read as the root unless
 * VornikSetZeroIsRoot(0) was called. (In C, VornikFree(VornikGetChild(node, 5)) on a node
 * with fewer children then empties the whole tree.) What changes the tree (create, set,
 * load, load_json, sort, copy_to, move_to) throws vornik::error, carrying
 * VornikGetError's sentence, when the library refuses, and so does save_json for a
 * subtree with no JSON form; the other calls answer as the functions do and throw
 * nothing.
 *
 * The functions are called as linked (a program links libvornik.so or Vornik.dll's
 * import library, as it does for vornik.h). No call allocates, except save() and
 * save_json(), which return a std::string, a thrown error's message, and a text argument given as a
 * std::string_view of 256 bytes or more, which is copied to get its NUL.
 *
 * A Node holds only the handle: copying one copies the name, not the node. A Node of a
 * removed node names nothing; every call checks it (see vornik.h), so using it is safe,
 * and lookups through it answer "none". Calls must not overlap: one thread at a time.
 */
#ifndef VORNIK_HPP
#define VORNIK_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vornik.h"

namespace vornik {

/* A refusal of the library: what() is VornikGetError's sentence for the refused call. */
class error : public std::runtime_error {
 public:
  explicit error(const std::string& what) : std::runtime_error(what) {}
};

class Node;
Node root() noexcept;

/* The kinds of value, as VornikGetType answers them. none: the root's, and a removed
 * node's; real and text carry a value (set(number), set(text)); the others are the
 * whole value (set_kind). An array's children are its elements; an object's are its
 * members, each a node holding its key as a text whose first child is the value. */
enum class kind : int { none = 0, real = 1, text = 2, null = 3, false_ = 4, true_ = 5, array = 6, object = 7 };

/* The text format's literal of a kind with no payload ("null", "false", "true", "[]",
 * "{}"); null for none, real and text, whose form is their value's. */
constexpr const char* literal(kind k) noexcept {
  switch (k) {
    case kind::null: return "null";
    case kind::false_: return "false";
    case kind::true_: return "true";
    case kind::array: return "[]";
    case kind::object: return "{}";
    case kind::none:
    case kind::real:
    case kind::text: break;
  }
  return nullptr;
}

namespace detail {

/* Throws the error the library gives for the call just refused (`function` names it,
 * for a library that gives no sentence). */
[[noreturn]] inline void refused(const char* function) {
  const char* why = VornikGetError();
  throw error(why && *why ? std::string(why) : std::string(function) + " refused the call");
}

/* Calls `call` with `text` as a NUL-terminated string: copied onto the stack when
 * short, else into a std::string. The library reads a text up to its first NUL. */
template <typename Call>
auto with_c_str(std::string_view text, Call call) {
  char small[256];
  if (text.size() < sizeof small) {
    if (!text.empty()) std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    return call(static_cast<const char*>(small));
  }
  const std::string copy(text);
  return call(copy.c_str());
}

/* Whether the call just made did what it was asked: a refused call has a sentence. */
inline bool done() noexcept {
  const char* why = VornikGetError();
  return !why || *why == '\0';
}

/* A whole count or position as the real the functions take. */
inline double real_of(std::size_t n) noexcept { return static_cast<double>(n); }

}  // namespace detail

class Node {
 public:
  /* The Node a handle names, or none for 0 (which the functions answer for "none"). A
   * nonzero handle that names no live node still makes a Node; calls through it are
   * refused or answer "none". */
  static std::optional<Node> from_handle(double handle) noexcept {
    if (handle == 0) return std::nullopt;
    return Node(handle);
  }

  /* The handle, as the C functions take it: VornikGetRoot's for the root. */
  double handle() const noexcept { return handle_; }
  bool is_root() const noexcept { return handle_ == VornikGetRoot(); }

  /* ---- Changing the tree: each throws vornik::error when refused ---- */

  /* A new node holding the real 0, appended as the last child (VornikCreate), or
   * inserted at `index` of the children, 0 first (VornikInsertChild). */
  Node create() const {
    const double made = VornikCreate(handle_);
    if (made == 0) detail::refused("VornikCreate");
    return Node(made);
  }
  Node create(std::size_t index) const {
    const double made = VornikInsertChild(handle_, detail::real_of(index));
    if (made == 0) detail::refused("VornikInsertChild");
    return Node(made);
  }

  /* Stores a real (any arithmetic value, converted to double) or a text. A text is
   * stored up to its first NUL byte; a std::string_view is copied to add its NUL. */
  template <typename Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
  void set(Number value) const {
    if (VornikSetReal(handle_, static_cast<double>(value)) == 0) detail::refused("VornikSetReal");
  }
  void set(const char* text) const {
    if (VornikSetString(handle_, text) == 0) detail::refused("VornikSetString");
  }
  void set(const std::string& text) const { set(text.c_str()); }
  void set(std::string_view text) const {
    detail::with_c_str(text, [this](const char* s) {
      set(s);
      return 0;
    });
  }

  /* Gives the node a kind with no payload, its old value released and its children
   * kept (VornikSetKind); kind::none, real and text are refused: set() gives a real or
   * a text. */
  void set_kind(vornik::kind k) const {
    if (VornikSetKind(handle_, static_cast<double>(static_cast<int>(k))) == 0) detail::refused("VornikSetKind");
  }

  /* Loads a node with its subtree from `text` (VornikLoad's format) as the last
   * child; a saved whole tree's children are appended instead. */
  void load(const char* text) const {
    if (VornikLoad(handle_, text) == 0) detail::refused("VornikLoad");
  }
  void load(const std::string& text) const { load(text.c_str()); }
  void load(std::string_view text) const {
    detail::with_c_str(text, [this](const char* s) {
      load(s);
      return 0;
    });
  }

  /* Reads one JSON value from `text` (VornikLoadJSON) as the last child, and answers
   * it: `flags` 0 strict RFC 8259, 1 comments and a comma before a close too, 2 NaN and
   * the infinities too, 3 both. */
  Node load_json(const char* text, int flags = 0) const {
    const double made = VornikLoadJSON(handle_, text, flags);
    if (made == 0) detail::refused("VornikLoadJSON");
    return Node(made);
  }
  Node load_json(const std::string& text, int flags = 0) const { return load_json(text.c_str(), flags); }
  Node load_json(std::string_view text, int flags = 0) const {
    return detail::with_c_str(text, [this, flags](const char* s) { return load_json(s, flags); });
  }

  /* Sorts the children stably: `order` 1 ascending, -1 descending; `by` -1 by each
   * child's own value, k >= 0 by the value of each child's child at position k (see
   * VornikSortChildren). */
  void sort(int order = 1, std::int64_t by = -1) const {
    if (VornikSortChildren(handle_, order, static_cast<double>(by)) == 0) detail::refused("VornikSortChildren");
  }

  /* A deep copy of this node, appended as the last child of `parent`. */
  Node copy_to(const Node& parent) const {
    const double copy = VornikCopyNode(handle_, parent.handle_);
    if (copy == 0) detail::refused("VornikCopyNode");
    return Node(copy);
  }

  /* Moves this node with its subtree to the end of `parent`'s children
   * (VornikCaptureChild: refused where it is already a child of `parent`), or to
   * position `index` of them (VornikCaptureChildAt, which also reorders siblings). */
  void move_to(const Node& parent) const {
    if (VornikCaptureChild(parent.handle_, handle_) == 0) detail::refused("VornikCaptureChild");
  }
  void move_to(const Node& parent, std::size_t index) const {
    if (VornikCaptureChildAt(parent.handle_, handle_, detail::real_of(index)) == 0)
      detail::refused("VornikCaptureChildAt");
  }

  /* Removes this node with its subtree (VornikDestroy), or all its children
   * (VornikFree). True when done; false when refused (the root, a removed node). */
  bool destroy() const noexcept { return VornikDestroy(handle_) == 1; }
  bool free() const noexcept { return VornikFree(handle_) == 1; }

  /* ---- Reading ---- */

  /* VornikGetType's number: 0 no value (the root, or a removed node), 1 a real, 2 a
   * text, 3 null, 4 false, 5 true, 6 an array, 7 an object (vornik::kind). */
  int type() const noexcept { return static_cast<int>(VornikGetType(handle_)); }
  /* The same as a vornik::kind. */
  vornik::kind kind() const noexcept { return static_cast<vornik::kind>(type()); }
  bool is_real() const noexcept { return kind() == vornik::kind::real; }
  bool is_text() const noexcept { return kind() == vornik::kind::text; }
  bool is_null() const noexcept { return kind() == vornik::kind::null; }
  bool is_false() const noexcept { return kind() == vornik::kind::false_; }
  bool is_true() const noexcept { return kind() == vornik::kind::true_; }
  bool is_bool() const noexcept { return is_false() || is_true(); }
  bool is_array() const noexcept { return kind() == vornik::kind::array; }
  bool is_object() const noexcept { return kind() == vornik::kind::object; }
  /* The real held; 0 when the node holds a text or names nothing. */
  double real() const noexcept { return VornikGetReal(handle_); }
  /* The text held, lent by the library until this node's value is next set or the node
   * is removed; null when it holds a real or names nothing. */
  const char* text() const noexcept { return VornikGetString(handle_); }
  /* The number of children; 0 for a removed node. */
  std::size_t count() const noexcept { return static_cast<std::size_t>(VornikChilds(handle_)); }
  /* The position among its siblings, 0 first; -1 for the root and a removed node. */
  std::int64_t index() const noexcept { return static_cast<std::int64_t>(VornikGetIndex(handle_)); }
  /* The saved text of the subtree (VornikSave); empty when refused. */
  std::string save() const {
    const char* saved = VornikSave(handle_);
    return saved ? std::string(saved) : std::string();
  }
  /* The subtree as ordinary JSON text (VornikSaveJSON), laid out as JavaScript's
   * JSON.stringify(value, null, indent) with `indent` spaces a level (0 to 8); throws
   * vornik::error naming the first node at fault when it has no JSON form. */
  std::string save_json(int indent = 0) const {
    const char* saved = VornikSaveJSON(handle_, indent);
    if (!saved) detail::refused("VornikSaveJSON");
    return std::string(saved);
  }

  /* ---- Lookups: empty when there is no such node ---- */

  /* The parent: root() for a child of the root; none for the root and a removed node. */
  std::optional<Node> parent() const noexcept {
    if (is_root()) return std::nullopt;
    const double up = VornikGetParent(handle_);
    if (up != 0) return Node(up);  // the root's own handle, while 0 is not the root
    // 0 is the answer for a child of the root, while 0 is the root, and for a refusal,
    // which has a sentence.
    if (detail::done()) return root();
    return std::nullopt;
  }
  std::optional<Node> child(std::size_t index) const noexcept {
    return from_handle(VornikGetChild(handle_, detail::real_of(index)));
  }
  std::optional<Node> next() const noexcept { return from_handle(VornikGetNext(handle_)); }
  std::optional<Node> previous() const noexcept { return from_handle(VornikGetPrevious(handle_)); }
  /* The first child at a position from `from` on whose text is exactly `text`. */
  std::optional<Node> find(const char* text, std::size_t from = 0) const noexcept {
    return from_handle(VornikFindChild(handle_, text, detail::real_of(from)));
  }
  std::optional<Node> find(const std::string& text, std::size_t from = 0) const noexcept {
    return find(text.c_str(), from);
  }
  std::optional<Node> find(std::string_view text, std::size_t from = 0) const {
    return detail::with_c_str(text, [this, from](const char* s) { return find(s, from); });
  }
  /* The node `path` names below this one, a JSON Pointer read as VornikFindPath reads
   * it (up to a NUL in `path`): "" is this node, "/0/name" the member "name" of an
   * object at position 0. None when nothing matches and for a removed node; throws
   * vornik::error for a path the library refuses (neither empty nor starting with '/',
   * or a '~' followed by neither '0' nor '1'). */
  std::optional<Node> find_path(std::string_view path) const {
    const double found = detail::with_c_str(path, [this](const char* s) { return VornikFindPath(handle_, s); });
    if (found != 0) return Node(found);
    if (detail::done()) {
      // "" from the root names the root, which a result of 0 can also be.
      if (path.empty() && is_root()) return root();
      return std::nullopt;
    }
    const std::string why = VornikGetError();
    if (!is_root() && VornikGetType(handle_) == 0) return std::nullopt;  // removed: none, as every lookup
    throw error(why);
  }

  /* The children, for a range-for whose body may change the list, with no memory of
   * its own. The loop always ends; it hands out only a node that is a child of the list
   * at that moment, and at most as many as the list had when the loop began; every
   * child the body leaves in place is handed out once, and a child is handed out twice
   * only if the body sorts the list or moves a child already passed to a later place
   * (and then the count bounds it).
   *
   * Before it hands out a child the loop notes the child's neighbours in the list. When
   * the body is done: if the child that followed has left the list, the walk goes on
   * from the handed child's next sibling if the handed child is still in the list, and
   * ends otherwise. If both are still in the list, it goes on with the child that
   * followed when that one still follows; else after the handed child when that one
   * stayed, with the child before it it had (or still first), or with the child that
   * followed now just before it (a child moved to just before the handed one is taken as
   * moved, and not handed out); else with the child that followed. If only the child that
   * followed is still in the list, it goes on with that one. After the last child it
   * goes on only past children added after it, if it stayed. So a body may destroy or
   * move the child it was handed, or the one after it, or add children. Each step costs
   * three calls (five in a list of the root's while 0 is the root). */
  class Children {
   public:
    class iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = Node;
      using difference_type = std::ptrdiff_t;
      using pointer = const Node*;
      using reference = Node;

      Node operator*() const noexcept { return Node(current_); }
      iterator& operator++() noexcept {
        const double previous = current_;
        const double next = left_ > 0 ? following() : 0;
        if (next == 0) {
          current_ = 0;
          return *this;
        }
        // The new child's neighbour before it is the old one when the walk went on
        // after it; else it is asked for.
        hand_out(next, next == after_ ? previous : VornikGetPrevious(next));
        return *this;
      }
      iterator operator++(int) noexcept {
        iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const iterator& other) const noexcept { return current_ == other.current_; }
      bool operator!=(const iterator& other) const noexcept { return current_ != other.current_; }

     private:
      friend class Children;
      // 0 ends the walk: no child is the root.
      iterator(double parent, double first, double count) noexcept
          : parent_(parent), current_(0), before_(0), next_(0), after_(0), left_(0) {
        if (first != 0) {
          left_ = count;
          hand_out(first, 0);
        }
      }

      void hand_out(double child, double before) noexcept {
        current_ = child;
        before_ = before;
        next_ = VornikGetNext(child);
        after_ = 0;
        --left_;
      }

      bool in_list(double child) const noexcept {
        if (child == 0) return false;
        const double parent = VornikGetParent(child);
        if (parent != 0) return parent == parent_;
        // 0 is the answer for a child of the root while 0 is the root, and for a node
        // that is gone, which is refused with a sentence.
        return detail::done() && parent_ == VornikGetRoot();
      }

      // The child to hand out after the current one, once the body is done; 0: none.
      // Sets after_ when that is the current child's next sibling.
      double following() noexcept {
        const double current = current_;
        if (next_ == 0)  // the last child: on past children added after it, if it stayed
          return in_list(current) && VornikGetPrevious(current) == before_ ? (after_ = VornikGetNext(current)) : 0;
        if (!in_list(next_)) return in_list(current) ? (after_ = VornikGetNext(current)) : 0;
        after_ = VornikGetNext(current);
        if (after_ == next_) return next_;  // nothing moved between the two
        if (in_list(current)) {
          const double before = VornikGetPrevious(current);
          if (before == before_ || before == next_) return after_;
        }
        after_ = 0;
        return next_;
      }

      double parent_;
      double current_;
      double before_;  // the current child's neighbours when it was handed out; 0: none
      double next_;
      double after_;   // the current child's next sibling, when the walk goes on there
      double left_;    // how many more children the loop may hand out
    };

    iterator begin() const noexcept {
      const double count = VornikChilds(parent_);
      return iterator(parent_, count > 0 ? VornikGetChild(parent_, 0) : 0, count);
    }
    iterator end() const noexcept { return iterator(parent_, 0, 0); }

   private:
    friend class Node;
    explicit Children(double parent) noexcept : parent_(parent) {}
    double parent_;
  };
  Children children() const noexcept { return Children(handle_); }

  /* An object's members, read as pairs of key and value: the key is the member's text
   * (lent as text() lends it; a member that holds no text has a key whose data() is
   * null), the value its first child, none for a member with no child. The walk is
   * children()'s, and the body may change the object as it may there. Any node's
   * children read so, an object's as its members. */
  class Members {
   public:
    using member = std::pair<std::string_view, std::optional<Node>>;
    class iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = member;
      using difference_type = std::ptrdiff_t;
      using pointer = const member*;
      using reference = member;

      member operator*() const noexcept {
        const Node node = *at_;
        const char* key = node.text();
        return {key ? std::string_view(key) : std::string_view(), node.child(0)};
      }
      iterator& operator++() noexcept {
        ++at_;
        return *this;
      }
      iterator operator++(int) noexcept {
        iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const iterator& other) const noexcept { return at_ == other.at_; }
      bool operator!=(const iterator& other) const noexcept { return at_ != other.at_; }

     private:
      friend class Members;
      explicit iterator(Children::iterator at) noexcept : at_(at) {}
      Children::iterator at_;
    };

    iterator begin() const noexcept { return iterator(children_.begin()); }
    iterator end() const noexcept { return iterator(children_.end()); }

   private:
    friend class Node;
    explicit Members(Children children) noexcept : children_(children) {}
    Children children_;
  };
  Members members() const noexcept { return Members(children()); }

  bool operator==(const Node& other) const noexcept { return handle_ == other.handle_; }
  bool operator!=(const Node& other) const noexcept { return handle_ != other.handle_; }

 private:
  friend Node root() noexcept;
  explicit Node(double handle) noexcept : handle_(handle == 0 ? 0.0 : handle) {}  // -0 is 0
  double handle_;
};

/* The root, by VornikGetRoot's handle: the only Node that names it. */
inline Node root() noexcept { return Node(VornikGetRoot()); }

}  // namespace vornik

namespace std {
template <>
struct hash<vornik::Node> {
  std::size_t operator()(const vornik::Node& node) const noexcept { return hash<double>()(node.handle()); }
};
}  // namespace std

#endif /* VORNIK_HPP */

/*
 * Vornik for C++17: the exports of vornik.h behind a small value type, header only.
 *
 * A vornik::Node names one node: a live node, or the root, which only vornik::root()
 * names. "No node" is not a Node: a lookup that finds none (child, next, previous,
 * parent, find) answers an empty std::optional, so a missing node can never be passed
 * on by mistake as the handle 0, which the C functions read as the root. (In C,
 * VornikFree(VornikGetChild(node, 5)) on a node with fewer children empties the whole
 * tree.) What changes the tree (create, set, load, sort, copy_to, move_to) throws
 * vornik::error, carrying VornikGetError's sentence, when the library refuses; the other
 * calls answer as the functions do and throw nothing.
 *
 * The functions are called as linked (a program links libvornik.so or Vornik.dll's
 * import library, as it does for vornik.h). No call allocates, except save(), which
 * returns a std::string, a thrown error's message, and a text argument given as a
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

#include "vornik.h"

namespace vornik {

/* A refusal of the library: what() is VornikGetError's sentence for the refused call. */
class error : public std::runtime_error {
 public:
  explicit error(const std::string& what) : std::runtime_error(what) {}
};

class Node;
Node root() noexcept;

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

  /* The handle, as the C functions take it: 0 for the root. */
  double handle() const noexcept { return handle_; }
  bool is_root() const noexcept { return handle_ == 0; }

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

  /* 0: no value (the root, or a removed node), 1: a real, 2: a text. */
  int type() const noexcept { return static_cast<int>(VornikGetType(handle_)); }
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

  /* ---- Lookups: empty when there is no such node ---- */

  /* The parent: root() for a child of the root; none for the root and a removed node. */
  std::optional<Node> parent() const noexcept {
    if (handle_ == 0) return std::nullopt;
    const double up = VornikGetParent(handle_);
    if (up != 0) return Node(up);
    // 0 is the answer for a child of the root and for a refusal: a live node has a value.
    if (VornikGetType(handle_) != 0) return root();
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

  /* The children, for a range-for. Each step reads the next sibling before it hands out
   * the current child, so the loop body may destroy or move the child it was handed;
   * the loop then goes on with the child that followed it. (A body that removes that
   * following child as well ends the loop there.) Each step costs one or two calls. */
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
        current_ = next_;
        if (current_ == 0) return *this;
        next_ = VornikGetNext(current_);
        // No next sibling: the last child, or one the body removed meanwhile, which
        // ends the walk.
        if (next_ == 0 && VornikGetType(current_) == 0) current_ = 0;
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
      iterator(double current, double next) noexcept : current_(current), next_(next) {}
      double current_;
      double next_;
    };

    iterator begin() const noexcept {
      const double first = VornikGetChild(parent_, 0);
      return iterator(first, first != 0 ? VornikGetNext(first) : 0);
    }
    iterator end() const noexcept { return iterator(0, 0); }

   private:
    friend class Node;
    explicit Children(double parent) noexcept : parent_(parent) {}
    double parent_;
  };
  Children children() const noexcept { return Children(handle_); }

  bool operator==(const Node& other) const noexcept { return handle_ == other.handle_; }
  bool operator!=(const Node& other) const noexcept { return handle_ != other.handle_; }

 private:
  friend Node root() noexcept;
  explicit Node(double handle) noexcept : handle_(handle == 0 ? 0.0 : handle) {}  // -0 is 0
  double handle_;
};

/* The root: the only Node that names it. */
inline Node root() noexcept { return Node(0.0); }

}  // namespace vornik

namespace std {
template <>
struct hash<vornik::Node> {
  std::size_t operator()(const vornik::Node& node) const noexcept { return hash<double>()(node.handle()); }
};
}  // namespace std

#endif /* VORNIK_HPP */

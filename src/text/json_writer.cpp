// The writer of ordinary JSON: a subtree as the JSON value it holds, into a block that
// grows as it is written and is then lent to the host, apart from the tree format's. It
// walks the tree by its own links, never by recursion, so any depth that fits in memory
// saves, and checks each node as it comes to it: the first node without a JSON form is
// the first at fault in the order of the text.
//
// Room is made once for each node before it is written, for every byte it can add: its
// lead (a comma, and with a layout a line feed and the line's spaces), a member's key and
// colon, or a value; and once for each container closed. The bytes themselves are stored
// with no check.
#include <cassert>
#include <cstring>

#include "../common/kinds.h"
#include "json.h"
#include "number.h"
#include "output.h"
#include "utf8.h"

namespace vornik {
namespace text {
namespace json_writing {

namespace {

// The JSON text lent to the host.
Lending lentJson;

// What writing a value did.
enum class Wrote { Whole, Opened, Refused };

bool Refuse(JsonFault* fault, const Node* node, JsonProblem problem) {
  fault->node = node;
  fault->problem = problem;
  fault->kind = node ? node->kind : ValueKind::None;
  fault->count = node ? node->count : 0;
  return false;
}

// A real's bits hold NaN or an infinity: all the exponent's bits set.
bool NotFinite(std::uint64_t bits) { return (bits >> 52 & 0x7FF) == 0x7FF; }

const char* SpellingOf(std::uint64_t bits) {
  if (bits << 12) return "NaN";
  return bits >> 63 ? "-Infinity" : "Infinity";
}

// The bytes of the lead before a value at a line of its own (`line`: 0 without a
// layout, else the line feed and the line's spaces), and a comma before it unless it is
// the first.
std::size_t LineAt(unsigned indent, std::size_t depth) { return indent ? 1 + depth * indent : 0; }

// The spaces of a line are stored eight at a time: up to seven bytes past them, within
// the room made for what follows or for these bytes besides.
constexpr std::size_t kSpacesReach = 7;

char* PutLead(char* o, bool comma, std::size_t line) {
  *o = ',';
  o += comma;
  if (line) {
    *o++ = '\n';
    for (std::size_t stored = 0; stored < line - 1; stored += 8) StoreLittle(o + stored, 0x2020202020202020u);
    o += line - 1;
  }
  return o;
}

// Writes the lead and the value of `node`: a number, a string or a literal whole, or the
// "[" or "{" of a container with children, which is then open. Refused, with `*fault`
// filled in, for a node with no JSON form or when memory runs out.
Wrote PutValue(Writer& out, const Node* node, bool comma, std::size_t line, JsonFault* fault) {
  const char* chars = nullptr;
  const char* end = nullptr;
  std::size_t most = 0;
  std::size_t bound = kinds::kLongestLiteral;
  const bool parent = node->first != nullptr;
  switch (node->kind) {
    case ValueKind::Real:
      if (VORNIK_RARELY(parent)) return Refuse(fault, node, JsonProblem::ChildrenOfAValue), Wrote::Refused;
      if (VORNIK_RARELY(NotFinite(node->Real()))) {
        Refuse(fault, node, JsonProblem::NotFinite);
        fault->value = SpellingOf(node->Real());
        return Wrote::Refused;
      }
      bound = kMaxRealChars;
      break;
    case ValueKind::String:
      if (VORNIK_RARELY(parent)) return Refuse(fault, node, JsonProblem::ChildrenOfAValue), Wrote::Refused;
      chars = node->payload.chars;
      most = node->TextCapacity() - 1;
      end = node->TextBlockEnd();
      // Its UTF-8 is checked as it is written (below), and before its room is refused.
      bound = StringRoom(chars, end);
      if (bound == 0) bound = ~std::size_t{0};  // refused with the room it cannot have
      break;
    case ValueKind::Null:
    case ValueKind::False:
    case ValueKind::True:
      if (VORNIK_RARELY(parent)) return Refuse(fault, node, JsonProblem::ChildrenOfAValue), Wrote::Refused;
      break;
    case ValueKind::Array:
    case ValueKind::Object: break;
    case ValueKind::None:
      // The root's, written as an array of its children; no other node is of no kind.
      if (node != &RootNode) return Refuse(fault, node, JsonProblem::NoValue), Wrote::Refused;
      break;
  }
  if (VORNIK_RARELY(bound > ~std::size_t{0} - 1 - kSpacesReach - line) || !out.Room(bound + 1 + kSpacesReach + line)) {
    if (node->kind == ValueKind::String && !WellFormed(chars, end))
      return Refuse(fault, node, JsonProblem::IllFormedText), Wrote::Refused;
    return Refuse(fault, node, JsonProblem::MemoryRanOut), Wrote::Refused;
  }
  char* o = PutLead(out.block.at, comma, line);
  switch (node->kind) {
    case ValueKind::Real: out.block.at = o + WriteRealInRoom(node->Real(), o); return Wrote::Whole;
    case ValueKind::String: {
      // Written into the room made, and taken (`at` moved past it) once well-formed: a
      // text of ASCII alone is, and only one with a byte from 0x80 up is checked.
      std::uint64_t high;
      char* const after = PutStringNoting<true>(o, chars, most, end, &high);
      if (high && !WellFormed(chars, end)) return Refuse(fault, node, JsonProblem::IllFormedText), Wrote::Refused;
      out.block.at = after;
      return Wrote::Whole;
    }
    case ValueKind::Null:
    case ValueKind::False:
    case ValueKind::True: {
      const std::size_t length = LiteralLength(node->kind);
      std::memcpy(o, FactsOf(node->kind).literal, length);
      out.block.at = o + length;
      return Wrote::Whole;
    }
    case ValueKind::Array:
    case ValueKind::Object:
    case ValueKind::None: {
      // "[]" and "{}" are the literals of an Array and an Object: with no children the
      // whole value, else its first byte opens it.
      const char* brackets = node->kind == ValueKind::Object ? "{}" : "[]";
      o[0] = brackets[0];
      o[1] = brackets[1];
      out.block.at = o + 2 - parent;
      return parent ? Wrote::Opened : Wrote::Whole;
    }
  }
  assert(false && "a node of no kind");
  return Wrote::Refused;
}

// Writes the lead, the key and the colon of a member of an Object (with a layout, ": ");
// false, with `*fault` filled in, for a child of an Object that is not a member: a text
// with exactly one child, its value.
bool PutMember(Writer& out, const Node* member, bool comma, std::size_t line, unsigned indent, JsonFault* fault) {
  if (VORNIK_RARELY(member->kind != ValueKind::String)) return Refuse(fault, member, JsonProblem::NotAKey);
  if (VORNIK_RARELY(member->count != 1)) return Refuse(fault, member, JsonProblem::MemberWithoutOne);
  const char* chars = member->payload.chars;
  const char* end = member->TextBlockEnd();
  // The key's UTF-8 is checked as for a value's text (PutValue).
  const std::size_t bound = StringRoom(chars, end);
  if (bound == 0 || bound > ~std::size_t{0} - 3 - kSpacesReach - line || !out.Room(bound + 3 + kSpacesReach + line)) {
    if (!WellFormed(chars, end)) return Refuse(fault, member, JsonProblem::IllFormedKey);
    return Refuse(fault, member, JsonProblem::MemoryRanOut);
  }
  char* o = PutLead(out.block.at, comma, line);
  std::uint64_t high;
  o = PutStringNoting<true>(o, chars, member->TextCapacity() - 1, end, &high);
  if (high && !WellFormed(chars, end)) return Refuse(fault, member, JsonProblem::IllFormedKey);
  o[0] = ':';
  o[1] = ' ';
  out.block.at = o + 1 + (indent != 0);
  return true;
}

// Writes the end of an open container: with a layout on a line of its own.
bool PutClose(Writer& out, char bracket, std::size_t line) {
  if (!out.Room(line + 1 + kSpacesReach)) return false;
  char* o = PutLead(out.block.at, false, line);
  *o = bracket;
  out.block.at = o + 1;
  return true;
}

// The member that holds `node` as its value, or null where `node` is no member's value;
// `node` lies below `top`. Every member above the node at fault is one, with its one
// child: it was written before the fault was found.
const Node* MemberOf(const Node* node, const Node* top) {
  const Node* holder = node->parent;
  if (holder == top || holder->kind != ValueKind::String) return nullptr;
  return holder->parent->kind == ValueKind::Object ? holder : nullptr;
}

// Whether no member before `member` in its Object holds the same key, so that a path
// through the key leads to its value.
bool FirstWithItsKey(const Node* member) {
  for (const ChildElement* e = member->parent->first; &e->node != member; e = e->next)
    if (e->node.kind == ValueKind::String && std::strcmp(e->node.Chars(), member->Chars()) == 0) return false;
  return true;
}

// A child's position among its parent's children, counted back to the first.
std::uint32_t PositionAmongSiblings(const Node* node) {
  std::uint32_t position = 0;
  for (const ChildElement* e = ElementOf(node); e != node->parent->first; e = e->prev) ++position;
  return position;
}

// A text written from its end toward its start into a buffer: each piece goes before
// the last. A piece that does not fit is cut, its end kept, and nothing goes before it.
class Backwards {
 public:
  Backwards(char* start, std::size_t room) : start_(start), at_(start + room), end_(start + room) {}

  void Put(const char* bytes, std::size_t n) {
    for (std::size_t i = n; i-- > 0 && !cut_;) PutByte(bytes[i]);
  }
  void PutByte(char c) {
    if (at_ == start_) cut_ = true;
    if (!cut_) *--at_ = c;
  }
  // A key's segment: "~0" for '~' and "~1" for '/', each escape kept whole or cut before.
  void PutKey(const char* key) {
    for (std::size_t i = std::strlen(key); i-- > 0 && !cut_;) {
      if (key[i] != '~' && key[i] != '/') {
        PutByte(key[i]);
      } else if (at_ - start_ >= 2) {
        *--at_ = key[i] == '~' ? '0' : '1';
        *--at_ = '~';
      } else {
        cut_ = true;
      }
    }
    PutByte('/');
  }
  void PutNumber(std::uint32_t n) {
    do {
      PutByte(static_cast<char>('0' + n % 10));
      n /= 10;
    } while (n && !cut_);
  }

  bool Cut() const { return cut_; }
  // The text written, a cut one from its first whole character.
  const char* Text() const {
    const char* text = at_;
    if (cut_)
      while (text < end_ && (static_cast<unsigned char>(*text) & 0xC0) == 0x80) ++text;
    return text;
  }
  std::size_t Length() const { return static_cast<std::size_t>(end_ - Text()); }

 private:
  char* start_;
  char* at_;
  char* end_;
  bool cut_ = false;
};

// Appends `n` bytes at `bytes` to the text at `*o`, which ends at `end`, as many as fit.
void Append(char** o, const char* end, const char* bytes, std::size_t n) {
  if (n > static_cast<std::size_t>(end - *o)) n = static_cast<std::size_t>(end - *o);
  std::memcpy(*o, bytes, n);
  *o += n;
}
void Append(char** o, const char* end, const char* words) { Append(o, end, words, std::strlen(words)); }

}  // namespace
}  // namespace json_writing

const char* SaveJSON(const Node* top, unsigned indent, JsonFault* fault) noexcept {
  using namespace json_writing;
  assert(indent <= kMostIndent && "a layout of at most eight spaces a level");
  fault->top = top;
  Writer out(lentJson.Take());
  // Invariant: every node before `at` in the order of the text is written, and each of
  // the `depth` containers that hold `at` is open: its "[" or "{" written, its end not.
  // `comma` and `line` are the lead `at` is written with: none for the top and for a
  // member's value, whose key and colon come before it.
  const Node* at = top;
  std::size_t depth = 0;
  bool comma = false;
  std::size_t line = 0;
  bool written = true;
  for (;;) {
    const Wrote wrote = PutValue(out, at, comma, line, fault);
    if (wrote == Wrote::Refused) {
      written = false;
      break;
    }
    if (wrote == Wrote::Opened) {
      ++depth;
      const Node* child = &at->first->node;
      line = LineAt(indent, depth);
      comma = false;
      if (at->kind == ValueKind::Object) {
        if (!PutMember(out, child, false, line, indent, fault)) {
          written = false;
          break;
        }
        child = &child->first->node;
        line = 0;
      }
      at = child;
      continue;
    }
    // `at` is written whole: go on at the next child of the container that holds it (a
    // member's value: at the next member), closing each container it ends.
    bool more = false;
    while (at != top) {
      const Node* member = MemberOf(at, top);
      const Node* item = member ? member : at;
      const Node* container = item->parent;
      if (ChildElement* next = ElementOf(item)->next) {
        line = LineAt(indent, depth);
        if (member) {
          if (!PutMember(out, &next->node, true, line, indent, fault)) {
            written = false;
            break;
          }
          at = &next->node.first->node;
          comma = false;
          line = 0;
        } else {
          at = &next->node;
          comma = true;
        }
        more = true;
        break;
      }
      --depth;
      if (!PutClose(out, container->kind == ValueKind::Object ? '}' : ']', LineAt(indent, depth))) {
        Refuse(fault, container, JsonProblem::MemoryRanOut);
        written = false;
        break;
      }
      at = container;
    }
    if (!written || !more) break;
  }
  if (!written) {
    memory::Release(out.block.start);
    return nullptr;
  }
  fault->problem = JsonProblem::None;
  return lentJson.Lend(out.block);
}

std::size_t NameFault(const JsonFault& fault, char* out, std::size_t room) noexcept {
  using namespace json_writing;
  const Node* const top = fault.top;
  const Node* const node = fault.node;
  // The deepest node on the way from `node` up to `top` that its path leads to: above
  // it every step is one the path takes back down (a position at a node that is no
  // Object, a key at an Object that no earlier member holds), and below it the node is
  // named by positions.
  const Node* reached = node;
  for (const Node* x = node; x != top;) {
    const Node* member = MemberOf(x, top);
    const Node* from = member ? member->parent : x->parent;
    const bool taken = member ? FirstWithItsKey(member) : from->kind != ValueKind::Object;
    if (!taken) reached = from;
    x = from;
  }
  char positionsRoom[40];
  Backwards positions(positionsRoom, sizeof positionsRoom);
  for (const Node* x = node; x != reached && !positions.Cut(); x = x->parent) {
    positions.PutNumber(PositionAmongSiblings(x));
    if (x->parent != reached) positions.PutByte('/');
  }
  char pathRoom[136];
  Backwards path(pathRoom, sizeof pathRoom);
  for (const Node* x = reached; x != top && !path.Cut();) {
    if (const Node* member = MemberOf(x, top)) {
      path.PutKey(member->Chars());
      x = member->parent;
    } else {
      path.PutNumber(PositionAmongSiblings(x));
      path.PutByte('/');
      x = x->parent;
    }
  }
  char* o = out;
  const char* end = out + room - 1;
  if (reached != node) {
    Append(&o, end, "child ");
    if (positions.Cut()) Append(&o, end, "...");
    Append(&o, end, positions.Text(), positions.Length());
    Append(&o, end, " of ");
  }
  Append(&o, end, "the node at \"");
  if (path.Cut()) Append(&o, end, "...");
  Append(&o, end, path.Text(), path.Length());
  Append(&o, end, "\"");
  *o = '\0';
  return static_cast<std::size_t>(o - out);
}

void ReleaseSavedJSON() noexcept { json_writing::lentJson.Release(); }

}  // namespace text
}  // namespace vornik

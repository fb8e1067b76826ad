// The writer of the text format: a whole subtree as JSON, with no whitespace, into a
// block that grows as it is written and is then lent to the host. It walks the tree by
// its own links, never by recursion, so any depth that fits in memory saves.
//
// Room is made before each node is written for every byte the node can add, so the
// bytes themselves are stored with no check; the block keeps a byte for the "]" of
// every node still open.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "../common/hints.h"
#include "../common/kinds.h"
#include "../store/memory.h"
#include "format.h"
#include "number.h"
#include "output.h"

namespace vornik {
namespace text {

namespace {

// The tree format's lent text.
Lending saved;

// Past the last of a switch over a node's kind whose every case returns: a node holds no
// other kind (none is ever stored), so no path is laid out for one. A new kind makes the
// compiler name each such switch, for a case of its own.
[[noreturn]] void NoOtherKind() {
  assert(false && "a node of no kind");
#if defined(__GNUC__)
  __builtin_unreachable();
#else
  std::abort();
#endif
}

// Writes the literal of a kind with no payload at `o`, which has room for the longest;
// returns its end. Kept apart from Open, whose hot cases are a real and a text.
VORNIK_COLD char* PutLiteral(char* o, ValueKind kind) {
  const std::size_t length = LiteralLength(kind);
  std::memcpy(o, FactsOf(kind).literal, length);
  return o + length;
}

// Writes `lead` (a ',' before a sibling; nothing for the top node), "[" and the node's
// value, and keeps a byte for the "]" that closes the node later (Close); false when out
// of memory.
bool Open(Writer& out, const Node* node, bool lead) {
  // A text's block is read once: a byte stored through `o` might, for all the compiler
  // knows, change its header.
  const char* chars = nullptr;
  const char* end = nullptr;
  std::size_t most = 0;
  std::size_t bound = kinds::kLongestLiteral;
  switch (node->kind) {
    case ValueKind::Real: bound = kMaxRealChars; break;
    case ValueKind::String:
      chars = node->payload.chars;
      most = node->TextCapacity() - 1;
      end = node->TextBlockEnd();
      bound = StringRoom(chars, end);
      if (bound == 0) return false;
      break;
    case ValueKind::None:
    case ValueKind::Null:
    case ValueKind::False:
    case ValueKind::True:
    case ValueKind::Array:
    case ValueKind::Object: break;
  }
  if (!out.Room(bound + 3)) return false;
  --out.limit;
  char* o = out.block.at;
  *o = ',';
  o += lead;
  *o++ = '[';
  switch (node->kind) {
    case ValueKind::Real:
      out.block.at = o + WriteRealInRoom(node->Real(), o);
      return true;
    case ValueKind::String:
      out.block.at = PutString(o, chars, most, end);
      return true;
    case ValueKind::None:
    case ValueKind::Null:
    case ValueKind::False:
    case ValueKind::True:
    case ValueKind::Array:
    case ValueKind::Object:
      out.block.at = PutLiteral(o, node->kind);
      return true;
  }
  NoOtherKind();
}

void Close(Writer& out) {
  ++out.limit;
  *out.block.at++ = ']';
}

}  // namespace

const char* Save(const Node* node) noexcept {
  Writer out(saved.Take());
  // Invariant: every node before `at` in depth-first order is written, and `at` is
  // open: its "[" and value written, its children and "]" not yet. Below the top node
  // every node lies in an element, whose links are followed directly.
  const Node* at = node;
  bool written = Open(out, at, false);
  bool closed = false;
  while (written && !closed) {
    if (ChildElement* firstChild = at->first) {
      at = &firstChild->node;
      written = Open(out, at, true);
      continue;
    }
    // `at` has nothing left to write: close it, and each ancestor it was the last of.
    for (;;) {
      Close(out);
      if (at == node) {
        closed = true;
        break;
      }
      if (ChildElement* next = ElementOf(at)->next) {
        at = &next->node;
        written = Open(out, at, true);
        break;
      }
      at = at->parent;
    }
  }
  if (!written) {
    memory::Release(out.block.start);
    return nullptr;
  }
  return saved.Lend(out.block);
}

void ReleaseSaved() noexcept { saved.Release(); }

}  // namespace text
}  // namespace vornik

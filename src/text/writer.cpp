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

// The literal of each kind with no payload, padded with NULs to eight bytes so that it
// is stored with one store of a word, and its length; the other kinds' are empty.
struct Literals {
  char bytes[kinds::kCount][8] = {};
  std::uint8_t length[kinds::kCount] = {};
  constexpr Literals() {
    for (unsigned kind = 0; kind < kinds::kCount; ++kind) {
      const char* literal = kinds::kFacts[kind].literal;
      for (unsigned at = 0; literal && literal[at]; ++at) bytes[kind][at] = literal[at];
      length[kind] = static_cast<std::uint8_t>(LiteralLength(static_cast<ValueKind>(kind)));
    }
  }
};
constexpr Literals kLiterals;
static_assert(kinds::kLongestLiteral <= sizeof kLiterals.bytes[0], "each literal fits a word");

// Writes `lead` (a ',' before a sibling; nothing for the top node), "[" and the node's
// value, and keeps a byte for the "]" that closes the node later (Close); false when out
// of memory.
bool Open(Writer& out, const Node* node, bool lead) {
  // A text's block is read once: a byte stored through `o` might, for all the compiler
  // knows, change its header.
  const char* chars = nullptr;
  const char* end = nullptr;
  std::size_t most = 0;
  std::size_t bound = sizeof kLiterals.bytes[0];  // a literal's word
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
    case ValueKind::Object: {
      const unsigned kind = static_cast<unsigned>(node->kind);
      std::memcpy(o, kLiterals.bytes[kind], sizeof kLiterals.bytes[kind]);
      out.block.at = o + kLiterals.length[kind];
      return true;
    }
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

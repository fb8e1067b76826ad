// The reader of the text format: one pass over the text with a pointer, building the
// new nodes as it goes. It walks down and up by the new nodes' own links, never by
// recursion, so any depth that fits in memory loads.
//
// It accepts exactly this grammar (JSON's, narrowed), with JSON whitespace (space, tab,
// line feed, carriage return) allowed before and after every token:
//
//   text     = top-node
//   top-node = "[" ( "null" | value ) { "," node } "]"
//   node     = "[" value { "," node } "]"
//   value    = number | string
//   number   = JSON number | "NaN" | "Infinity" | "-Infinity"
//   string   = '"' { byte 0x20-0xFF but '"' and '\' | escape } '"'
//   escape   = '\' ( '"' | '\' | '/' | 'b' | 'f' | 'n' | 'r' | 't' | 'u' 4 hex digits )
//
// A \u escape names a code point written as UTF-8; a surrogate pair names one code point
// above U+FFFF. \u0000 and lone surrogates are refused (a text holds no NUL). A number
// too large for a real is refused. Nothing may follow the top node.
//
// The new nodes are built detached, under a holder of the reader's own, and linked to the
// parent only once the whole text has read well: a refusal has nothing to undo but
// detached nodes to release. Each place where reading stops says there what it expected
// or what is wrong, with the byte (Reading::Refuse); the line and column of that byte
// are counted only once reading has failed.
#include <cassert>
#include <cstring>

#include "../common/hints.h"
#include "../common/kinds.h"
#include "../store/memory.h"
#include "format.h"
#include "number.h"
#include "reading.h"

namespace vornik {
namespace text {

namespace {

// What the reader said at the byte where it stopped, beside the sentences it shares with
// JSON's reader (reading.h).
const char kExpectedOpen[] = "expected '['";
const char kExpectedValue[] = "expected a number or a string";
const char kExpectedTopValue[] = "expected a number, a string or null";

// A load's state: the readers' shared state, and whether a number refused was the top
// node's value.
struct TreeReading : Reading {
  bool top = false;
};

// Reads a node's value at `p` and makes the next child of `holder` with it, in `*made`;
// the position past the value, or null. A number refused is told in `reading.number`.
const char* ReadValue(const char* p, Node* holder, TreeReading& reading, Node** made) {
  // The forms read: a Real's number, a String's string, and None's literal at the top
  // (ReadAll). A kind added to common/kinds.h has its form read here.
  static_assert(kinds::kCount == 8, "the reader reads the form of every kind of value");
  if (*p == '"') return ReadString<false>(p, holder, reading, made);
  std::uint64_t real;
  const char* after = ReadReal(p, &real, &reading.number);
  if (!after) return nullptr;
  *made = holder->CreateChild(real);
  return *made ? after : nullptr;
}

// Reads the text's nodes under `holder`; false when the text is malformed or memory ran
// out, with whatever was read left under `holder` and `reading` saying which.
bool ReadAll(const char* p, Node* holder, TreeReading& reading) {
  p = SkipSpace(p);
  if (*p != '[') return reading.Refused(p, kExpectedOpen);
  p = SkipSpace(p + 1);
  Node* top = holder;  // the node whose "]" ends the text
  // The top node's value may be none's literal: the saved root's, whose children are
  // appended to `holder`.
  constexpr std::size_t kNoValueLength = LiteralLength(ValueKind::None);
  if (std::strncmp(p, FactsOf(ValueKind::None).literal, kNoValueLength) == 0) {
    p += kNoValueLength;
  } else if (!(p = ReadValue(p, holder, reading, &top))) {
    reading.top = true;  // where null was allowed too
    return false;
  }
  // Invariant: `at` is the innermost open node, its value read; next comes "," and a
  // child, or "]".
  Node* at = top;
  for (;;) {
    p = SkipSpace(p);
    if (*p == ',') {
      p = SkipSpace(p + 1);
      if (*p != '[') return reading.Refused(p, kExpectedOpen);
      if (!(p = ReadValue(SkipSpace(p + 1), at, reading, &at))) return false;
    } else if (*p == ']') {
      ++p;
      if (at == top) break;
      at = at->parent;
    } else {
      return reading.Refused(p, kExpectedCommaOrClose);
    }
  }
  p = SkipSpace(p);
  return *p == '\0' || reading.Refused(p, kExpectedEnd);
}

// The fault told by where reading of `text` stopped.
VORNIK_COLD LoadFault FaultFrom(const char* text, const TreeReading& reading) {
  if (reading.at) return FaultAt(text, reading.at, reading.what);
  if (reading.number.at) return FaultAt(text, reading.number.at, NumberWords(reading.number.fault, reading.top ? kExpectedTopValue : kExpectedValue, kExpectedCommaOrClose));
  LoadFault fault;
  fault.outOfMemory = true;
  return fault;
}

}  // namespace

bool Load(Node* parent, const char* text, LoadFault* fault) noexcept {
  Node holder;
  TreeReading reading;
  const SlabsHeld held = SlabsHeldNow();
  const bool read = ReadAll(text, &holder, reading);
  memory::Release(reading.scratch);
  if (!read) {
    holder.ReleaseChildren();
    GiveBackSlabsTo(held);
    *fault = FaultFrom(text, reading);
    return false;
  }
  holder.MoveChildrenTo(parent);
  return true;
}

}  // namespace text
}  // namespace vornik

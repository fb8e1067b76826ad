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
//   value    = number | string | "null" | "false" | "true" | "[" "]" | "{" "}"
//   number   = JSON number | "NaN" | "Infinity" | "-Infinity"
//   string   = '"' { byte 0x20-0xFF but '"' and '\' | escape } '"'
//   escape   = '\' ( '"' | '\' | '/' | 'b' | 'f' | 'n' | 'r' | 't' | 'u' 4 hex digits )
//
// A \u escape names a code point written as UTF-8; a surrogate pair names one code point
// above U+FFFF. \u0000 and lone surrogates are refused (a text holds no NUL). A number
// too large for a real is refused. Nothing may follow the top node. A top node whose
// value is "null" is no node: it stands for the saved root, whose children it holds;
// "null" anywhere else is a node of the kind Null. "[" "]" is an Array's value and
// "{" "}" an Object's, with nothing but whitespace inside: their elements and members
// are the node's children.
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
const char kExpectedValue[] = "expected a number, a string, null, false, true, [] or {}";
const char kExpectedArrayEnd[] = "expected ']': an array's elements are its node's children";
const char kExpectedObjectEnd[] = "expected '}': an object's members are its node's children";

// "expected 'null'": what a reader of each kind's literal says at a byte that differs.
struct LiteralWords {
  char text[kinds::kCount][12 + 8] = {};
  constexpr LiteralWords() {
    for (unsigned kind = 0; kind < kinds::kCount; ++kind) {
      const char* literal = kinds::kFacts[kind].literal;
      if (!literal) continue;
      unsigned at = 0;
      for (const char* part = "expected '"; *part; ++part) text[kind][at++] = *part;
      for (; *literal; ++literal) text[kind][at++] = *literal;
      text[kind][at++] = '\'';
    }
  }
};
constexpr LiteralWords kLiteralWords;
static_assert(kinds::kLongestLiteral + 12 < sizeof kLiteralWords.text[0], "room for each literal's words");

// A literal read: the position past it and the node made, or a null position.
struct LiteralRead {
  const char* end;
  Node* made;
};

// Reads the literal of a kind with no payload where ReadValue found no value, at the
// byte ReadReal's fault names when it found no number there, and makes the next child of
// `holder` of that kind. Called only once ReadValue failed, so that it costs nothing
// while texts hold numbers and strings; the node comes back in the result, so that the
// reader's own node pointers never have their address taken. A null position when
// ReadValue failed for another reason, which then stands, and when no literal is there,
// which leaves ReadReal's fault to tell it.
VORNIK_COLD LiteralRead ReadLiteral(Node* holder, Reading& reading) {
  const char* const p = reading.number.at;
  if (!p || reading.number.fault != NumberFault::NoNumber) return {nullptr, nullptr};
  ValueKind kind;
  switch (*p) {
    case 'n': kind = ValueKind::Null; break;
    case 'f': kind = ValueKind::False; break;
    case 't': kind = ValueKind::True; break;
    case '[': kind = ValueKind::Array; break;
    case '{': kind = ValueKind::Object; break;
    default: return {nullptr, nullptr};
  }
  reading.number = NumberStop();
  const char* literal = FactsOf(kind).literal;
  const char* q = p + 1;
  if (kind == ValueKind::Array || kind == ValueKind::Object) {
    // Two tokens, whitespace allowed between them.
    q = SkipSpace(q);
    if (*q != literal[1])
      return {reading.Refuse(q, kind == ValueKind::Array ? kExpectedArrayEnd : kExpectedObjectEnd), nullptr};
    ++q;
  } else {
    // A NUL differs from every byte of a literal: no byte past the text's end is read.
    for (const char* l = literal + 1; *l; ++l, ++q)
      if (*q != *l) return {reading.Refuse(q, kLiteralWords.text[static_cast<unsigned>(kind)]), nullptr};
  }
  Node* node = holder->CreateChild(std::uint64_t{0});
  if (!node) return {nullptr, nullptr};
  node->SetKind(kind);
  return {q, node};
}

// Reads a node's value at `p` and makes the next child of `holder` with it, in `*made`;
// the position past the value, or null. A number refused is told in `reading.number`.
// A kind with no payload's literal is read once this fails (ReadLiteral).
const char* ReadValue(const char* p, Node* holder, Reading& reading, Node** made) {
  // The forms read: a Real's number, a String's string, the literals of the kinds with
  // no payload (ReadLiteral, after this), and None's at the top (ReadAll). A kind added
  // to common/kinds.h has its form read here.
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
bool ReadAll(const char* p, Node* holder, Reading& reading) {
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
    const LiteralRead literal = ReadLiteral(holder, reading);
    if (!literal.end) return false;
    p = literal.end;
    top = literal.made;
  }
  // Invariant: `at` is the innermost open node, its value read; next comes "," and a
  // child, or "]".
  Node* at = top;
  for (;;) {
    p = SkipSpace(p);
    if (*p == ',') {
      p = SkipSpace(p + 1);
      if (*p != '[') return reading.Refused(p, kExpectedOpen);
      if (!(p = ReadValue(SkipSpace(p + 1), at, reading, &at))) {
        const LiteralRead literal = ReadLiteral(at, reading);  // `at` is still the parent
        if (!literal.end) return false;
        p = literal.end;
        at = literal.made;
      }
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
VORNIK_COLD LoadFault FaultFrom(const char* text, const Reading& reading) {
  if (reading.at) return FaultAt(text, reading.at, reading.what);
  if (reading.number.at)
    return FaultAt(text, reading.number.at, NumberWords(reading.number.fault, kExpectedValue, kExpectedCommaOrClose));
  LoadFault fault;
  fault.outOfMemory = true;
  return fault;
}

}  // namespace

bool Load(Node* parent, const char* text, LoadFault* fault) noexcept {
  Node holder;
  Reading reading;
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

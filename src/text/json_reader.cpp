// The reader of ordinary JSON: one pass over the text with a pointer, building the new
// nodes as it goes. It walks down and up by the new nodes' own links, never by
// recursion, so any depth that fits in memory loads.
//
// It accepts exactly RFC 8259's grammar:
//
//   JSON-text = ws value ws
//   value     = object | array | string | number | "true" | "false" | "null"
//   object    = "{" ws [ member { ws "," ws member } ] ws "}"
//   member    = string ws ":" ws value
//   array     = "[" ws [ value { ws "," ws value } ] ws "]"
//   number    = [ "-" ] ( "0" | digit1-9 { digit } ) [ "." digit { digit } ]
//               [ ( "e" | "E" ) [ "+" | "-" ] digit { digit } ]
//   string    = '"' { UTF-8 character from U+0020 but '"' and '\' | escape } '"'
//   escape    = '\' ( '"' | '\' | '/' | 'b' | 'f' | 'n' | 'r' | 't' | 'u' 4 hex digits )
//   ws        = { space | tab | line feed | carriage return }
//
// after one UTF-8 byte-order mark, if the text starts with one; and it refuses, of what
// that grammar allows, \u0000 and lone surrogates (a text holds no NUL, and a surrogate
// is no character) and a number too large for a real. A character is well-formed UTF-8
// (reading.h, Utf8End). The flags widen it: kJsonComments makes `//` to a line feed or
// a carriage return, and `/*` to `*/`, whitespace too, and takes one "," before "]" or
// "}"; kJsonNonFinite takes NaN, Infinity and -Infinity as numbers.
//
// The new nodes are built detached, under a holder of the reader's own, and the one top
// node is linked to the parent only once the whole text has read well: a refusal has
// nothing to undo but detached nodes to release. Each place where reading stops says
// there what it expected or what is wrong, with the byte (Reading::Refuse).
#include <cstdint>
#include <cstring>

#include "../common/hints.h"
#include "../common/kinds.h"
#include "../store/memory.h"
#include "json.h"
#include "number.h"
#include "reading.h"

namespace vornik {
namespace text {

namespace {

// What the JSON reader said at the byte where it stopped, beside the sentences it shares
// with the text format's reader (reading.h). Where a flag would have taken the byte, the
// sentence says which.
const char kExpectedJsonValue[] = "expected a JSON value";
const char kNonFiniteWithFlag[] = "expected a JSON value (NaN and Infinity are read with flags 2)";
const char kMinusInfinityWithFlag[] = "expected a digit (-Infinity is read with flags 2)";
const char kCommentWithFlag[] = "expected a JSON value (comments are read with flags 1)";
const char kArrayCommaWithFlag[] = "expected a JSON value (a comma before ']' is read with flags 1)";
const char kExpectedKey[] = "expected a string for a key";
const char kExpectedKeyOrClose[] = "expected a string for a key or '}'";
const char kObjectCommaWithFlag[] = "expected a string for a key (a comma before '}' is read with flags 1)";
const char kExpectedColon[] = "expected ':' after the key";
const char kExpectedCommaOrBrace[] = "expected ',' or '}'";
const char kUnendedComment[] = "expected '*/' to end the comment";
const char kExpectedTrue[] = "expected 'true'";
const char kExpectedFalse[] = "expected 'false'";
const char kExpectedNull[] = "expected 'null'";

// A JSON load's state: the readers' shared state, whether NaN and the infinities are
// taken, and, for a number ReadReal refused, the kind of the array or object it stood in
// (None at the top), which says what could have followed it.
struct JsonReading : Reading {
  bool nonFinite = false;
  ValueKind numberIn = ValueKind::None;
};

inline unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

// The whitespace at `p` skipped, comments too when `kComments`: the first byte after it.
// Null, with reading stopped, for a `/*` comment that does not end.
template <bool kComments>
const char* Space(const char* p, Reading& reading) {
  if constexpr (!kComments) {
    static_cast<void>(reading);
    return SkipSpace(p);
  } else {
    if (Byte(p) > ' ' && *p != '/') return p;
    for (;;) {
      p = SkipSpace(p);
      if (*p != '/') return p;
      if (p[1] == '/') {
        p += 2;
        while (*p && *p != '\n' && *p != '\r') ++p;
      } else if (p[1] == '*') {
        const char* end = std::strstr(p + 2, "*/");
        if (!end) return reading.Refuse(p + 2 + std::strlen(p + 2), kUnendedComment);
        p = end + 2;
      } else {
        return p;  // a lone '/', which the caller refuses as what it expected
      }
    }
  }
}

// The node a value closed in `node` leaves open: its array or object, or the holder;
// a value in an object belongs to its member, the key's node, whose parent is the object.
inline Node* Enclosing(const Node* node) {
  Node* up = node->parent;
  return up->kind == ValueKind::String ? up->parent : up;
}

// Reads the member's key at `p` as the next child of `object`, in `*member`, and the ':'
// after it; the first byte of the value. `afterComma`: a ',' came before it, rather than
// the '{'.
template <bool kComments>
const char* ReadKey(const char* p, Node* object, JsonReading& reading, Node** member, bool afterComma) {
  if (VORNIK_RARELY(*p != '"')) {
    const char* why = !afterComma ? kExpectedKeyOrClose : !kComments && *p == '}' ? kObjectCommaWithFlag : kExpectedKey;
    return reading.Refuse(p, why);
  }
  if (!(p = ReadString<true>(p, object, reading, member))) return nullptr;
  if (!(p = Space<kComments>(p, reading))) return nullptr;
  if (VORNIK_RARELY(*p != ':')) return reading.Refuse(p, kExpectedColon);
  return Space<kComments>(p + 1, reading);
}

// Reads the literal of `kind` (true, false, null) at `p` as the next child of `into`;
// the position past it, or null.
template <ValueKind kind>
const char* ReadLiteral(const char* p, Node* into, JsonReading& reading, const char* expected) {
  constexpr const char* literal = FactsOf(kind).literal;
  for (std::size_t i = 0; i < LiteralLength(kind); ++i)
    if (p[i] != literal[i]) return reading.Refuse(p + i, expected);
  return into->CreateChild(kind) ? p + LiteralLength(kind) : nullptr;
}

// What the reader says at a byte where a value should start and none does.
template <bool kComments>
VORNIK_COLD const char* NoValueSentence(const char* p, const Node* at, const Node* into) {
  if (!kComments && *p == '/') return kCommentWithFlag;
  // In an array, a value is expected at a ']' only after a ','.
  if (!kComments && *p == ']' && at->kind == ValueKind::Array && into == at) return kArrayCommaWithFlag;
  return kExpectedJsonValue;
}

// Reads the text's one value under `holder`; false when the text is malformed or memory
// ran out, with whatever was read left under `holder` and `reading` saying which.
template <bool kComments>
bool ReadJson(const char* p, Node* holder, JsonReading& reading) {
  // The forms read: every kind but None, each once below. A kind added to
  // common/kinds.h has its form read here, or is never made from JSON.
  static_assert(kinds::kCount == 8, "the JSON reader reads the form of every kind of value");
  if (Byte(p) == 0xEF && Byte(p + 1) == 0xBB && Byte(p + 2) == 0xBF) p += 3;
  if (!(p = Space<kComments>(p, reading))) return false;
  // Invariant at the top of each round: `p` is where a value starts, its whitespace
  // skipped; `at` is the innermost open array or object (the holder before the top
  // value); `into` is the node the value is made under: `at` itself, or in an object the
  // member whose key was read last.
  Node* at = holder;
  Node* into = holder;
  for (;;) {
    Node* made;
    switch (*p) {
      case '[':
        if (!(made = into->CreateChild(ValueKind::Array))) return false;
        if (!(p = Space<kComments>(p + 1, reading))) return false;
        if (*p == ']') {
          ++p;
          break;
        }
        at = into = made;
        continue;
      case '{':
        if (!(made = into->CreateChild(ValueKind::Object))) return false;
        if (!(p = Space<kComments>(p + 1, reading))) return false;
        if (*p == '}') {
          ++p;
          break;
        }
        at = made;
        if (!(p = ReadKey<kComments>(p, at, reading, &into, false))) return false;
        continue;
      case '"':
        if (!(p = ReadString<true>(p, into, reading, &made))) return false;
        break;
      case 't':
        if (!(p = ReadLiteral<ValueKind::True>(p, into, reading, kExpectedTrue))) return false;
        break;
      case 'f':
        if (!(p = ReadLiteral<ValueKind::False>(p, into, reading, kExpectedFalse))) return false;
        break;
      case 'n':
        if (!(p = ReadLiteral<ValueKind::Null>(p, into, reading, kExpectedNull))) return false;
        break;
      case 'N':
      case 'I':
        if (!reading.nonFinite) return reading.Refused(p, kNonFiniteWithFlag);
        [[fallthrough]];
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        if (VORNIK_RARELY(p[1] == 'I') && *p == '-' && !reading.nonFinite)
          return reading.Refused(p + 1, kMinusInfinityWithFlag);
        std::uint64_t real;
        const char* after = ReadReal(p, &real, &reading.number);
        if (!after) {
          reading.numberIn = at->kind;
          return false;
        }
        if (!into->CreateChild(real)) return false;
        p = after;
        break;
      }
      default:
        return reading.Refused(p, NoValueSentence<kComments>(p, at, into));
    }
    // A value was read whole: close each array and object that ends after it, then go on
    // after a ',' to the next value.
    for (;;) {
      if (!(p = Space<kComments>(p, reading))) return false;
      if (at == holder) return *p == '\0' || reading.Refused(p, kExpectedEnd);
      const bool array = at->kind == ValueKind::Array;
      const char close = array ? ']' : '}';
      if (*p == ',') {
        if (!(p = Space<kComments>(p + 1, reading))) return false;
        if (kComments && *p == close) {
          ++p;
          at = Enclosing(at);
          continue;
        }
        if (array) into = at;
        else if (!(p = ReadKey<kComments>(p, at, reading, &into, true))) return false;
        break;
      }
      if (VORNIK_RARELY(*p != close)) return reading.Refused(p, array ? kExpectedCommaOrClose : kExpectedCommaOrBrace);
      ++p;
      at = Enclosing(at);
    }
  }
}

// The fault told by where reading of `text` stopped.
VORNIK_COLD LoadFault JsonFaultFrom(const char* text, const JsonReading& reading) {
  if (reading.at) return FaultAt(text, reading.at, reading.what);
  if (reading.number.at) {
    const char* runsOn = reading.numberIn == ValueKind::Array    ? kExpectedCommaOrClose
                         : reading.numberIn == ValueKind::Object ? kExpectedCommaOrBrace
                                                                 : kExpectedEnd;
    return FaultAt(text, reading.number.at, NumberWords(reading.number.fault, kExpectedJsonValue, runsOn));
  }
  LoadFault fault;
  fault.outOfMemory = true;
  return fault;
}

}  // namespace

bool LoadJSON(Node* parent, const char* text, unsigned flags, LoadFault* fault, Node** made) noexcept {
  Node holder;
  JsonReading reading;
  reading.nonFinite = (flags & kJsonNonFinite) != 0;
  const SlabsHeld held = SlabsHeldNow();
  const bool read = flags & kJsonComments ? ReadJson<true>(text, &holder, reading) : ReadJson<false>(text, &holder, reading);
  memory::Release(reading.scratch);
  if (!read) {
    holder.ReleaseChildren();
    GiveBackSlabsTo(held);
    *fault = JsonFaultFrom(text, reading);
    return false;
  }
  ChildElement* top = holder.first;
  *made = &top->node;
  parent->TransferIn(top);
  return true;
}

}  // namespace text
}  // namespace vornik

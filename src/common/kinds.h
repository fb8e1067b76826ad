// The kinds of value a node holds, each with its facts in one row: a new kind is a row
// here, and every switch over the kinds (each exhaustive, with no default) is a place
// the compiler names for it to decide.
#ifndef VORNIK_COMMON_KINDS_H
#define VORNIK_COMMON_KINDS_H

#include <cstddef>
#include <cstdint>

namespace vornik {

// X(Kind, number, word, rank, literal) for each kind, in the order of their numbers:
//
//   number   what VornikGetType answers for it, and the saved texts' meaning of it
//   word     what a sentence calls a node's value of this kind ("the node holds a text,
//            not a real")
//   rank     its place among the keys of a sort: a key of a lower rank goes first, and
//            keys of one rank compare by their values (tree.cpp)
//   literal  its form in the text format where it carries no payload ("null"); null
//            for a kind whose form is written from its value
//
// None is no value at all: the root's, and that of the holders that are no slot (a
// reader's or a test's); every live node in a slot holds another kind. As a sort key it
// stands for "no key", before every other. Null, False, True, Array and Object carry no
// payload: the kind is the whole value, and a node of any kind may have children (an
// Array's are its elements; an Object's are its members, each a node holding its key,
// whose first child is the member's value). Two Arrays, or two Objects, are equal keys.
#define VORNIK_VALUE_KINDS(X)             \
  X(None, 0, "no value", 0, "null")       \
  X(Real, 1, "a real", 4, nullptr)        \
  X(String, 2, "a text", 5, nullptr)      \
  X(Null, 3, "null", 1, "null")           \
  X(False, 4, "false", 2, "false")        \
  X(True, 5, "true", 3, "true")           \
  X(Array, 6, "an array", 6, "[]")        \
  X(Object, 7, "an object", 7, "{}")

#define VORNIK_KIND_ENUMERATOR(kind, number, word, rank, literal) kind = number,
enum class ValueKind : std::uint8_t { VORNIK_VALUE_KINDS(VORNIK_KIND_ENUMERATOR) };
#undef VORNIK_KIND_ENUMERATOR

struct KindFacts {
  const char* word;
  std::uint8_t rank;
  const char* literal;
};

namespace kinds {

#define VORNIK_KIND_FACTS(kind, number, word, rank, literal) KindFacts{word, rank, literal},
inline constexpr KindFacts kFacts[] = {VORNIK_VALUE_KINDS(VORNIK_KIND_FACTS)};
#undef VORNIK_KIND_FACTS

inline constexpr unsigned kCount = sizeof kFacts / sizeof kFacts[0];

// The rows are in the order of their numbers, from 0 with none missing, so that a
// kind's facts are found by its number.
#define VORNIK_KIND_NUMBER(kind, number, word, rank, literal) number,
inline constexpr unsigned kNumbers[] = {VORNIK_VALUE_KINDS(VORNIK_KIND_NUMBER)};
#undef VORNIK_KIND_NUMBER
constexpr bool InOrder() {
  for (unsigned i = 0; i < kCount; ++i)
    if (kNumbers[i] != i) return false;
  return true;
}
static_assert(InOrder(), "the kinds' rows run 0, 1, 2, ... in order");

}  // namespace kinds

constexpr const KindFacts& FactsOf(ValueKind kind) { return kinds::kFacts[static_cast<unsigned>(kind)]; }

// The length of a kind's literal; 0 for a kind that has none.
constexpr std::size_t LiteralLength(ValueKind kind) {
  const char* literal = FactsOf(kind).literal;
  std::size_t length = 0;
  if (literal)
    while (literal[length]) ++length;
  return length;
}

// Whether a kind's value is its kind alone, written as its literal: every kind but a
// Real and a String, None (the root's) included.
constexpr bool HasNoPayload(ValueKind kind) { return FactsOf(kind).literal != nullptr; }

namespace kinds {

// The longest literal of any kind.
constexpr std::size_t LongestLiteral() {
  std::size_t longest = 0;
  for (unsigned i = 0; i < kCount; ++i)
    if (LiteralLength(static_cast<ValueKind>(i)) > longest) longest = LiteralLength(static_cast<ValueKind>(i));
  return longest;
}
inline constexpr std::size_t kLongestLiteral = LongestLiteral();

}  // namespace kinds

}  // namespace vornik

#endif

// The sentences VornikGetError tells, made at compile time from the table of exports: an
// argument's sentences follow from its row (its kind, its name and, for a NODE argument,
// why the root is refused), and a tree refusal's from the argument it concerns. Each is
// a constant of the library's, as a literal would be: telling one stores a pointer.
#ifndef VORNIK_SENTENCES_H
#define VORNIK_SENTENCES_H

#include <cstddef>

#include "../common/kinds.h"
#include "export_table.h"

namespace vornik {
namespace sentences {

// One sentence, NUL-terminated, in room enough for the longest; a sentence that would
// not fit writes past `text`, which no constant expression may, so it fails to compile.
inline constexpr std::size_t kRoom = 80;
struct Sentence {
  char text[kRoom] = {};
};

// Builds a sentence part by part; in a name, an underscore reads as a space (the C
// argument `new_parent` is "the new parent argument").
class Builder {
 public:
  constexpr Builder& Add(const char* part) { return Put(part, false); }
  constexpr Builder& AddName(const char* name) { return Put(name, true); }
  constexpr Sentence Finish() const { return sentence_; }

 private:
  constexpr Builder& Put(const char* part, bool name) {
    for (; *part; ++part) sentence_.text[at_++] = name && *part == '_' ? ' ' : *part;
    sentence_.text[at_] = '\0';
    return *this;
  }
  Sentence sentence_;
  std::size_t at_ = 0;
};

// What a sentence calls an argument of the kind `kind` named `name`: "the parent
// argument"; a position is "the index", or "the from position" where a search starts.
constexpr Builder Subject(vornik_arg_kind kind, const char* name) {
  Builder subject;
  subject.Add("the ").AddName(name);
  switch (kind) {
    case VORNIK_ARG_CHILD_POSITION:
    case VORNIK_ARG_INSERT_POSITION:
    case VORNIK_ARG_MOVE_POSITION: break;
    case VORNIK_ARG_FROM_POSITION: subject.Add(" position"); break;
    case VORNIK_ARG_NODE_OR_ROOT:
    case VORNIK_ARG_NODE:
    case VORNIK_ARG_ORDER:
    case VORNIK_ARG_FIELD:
    case VORNIK_ARG_VALUE_KIND:
    case VORNIK_ARG_REAL:
    case VORNIK_ARG_STORED_TEXT:
    case VORNIK_ARG_READ_TEXT:
    case VORNIK_ARG_TREE_TEXT:
    case VORNIK_ARG_PATH:
    case VORNIK_ARG_SWITCH:
    case VORNIK_ARG_JSON_TEXT:
    case VORNIK_ARG_JSON_FLAGS:
    case VORNIK_ARG_INDENT: subject.Add(" argument"); break;
  }
  return subject;
}

constexpr Sentence Say(vornik_arg_kind kind, const char* name, const char* predicate) {
  return Subject(kind, name).Add(predicate).Finish();
}

// The sentences of the arguments of each kind, by the group its kind is in.

// A node's handle: names no node; is 0 while 0 is not the root; or, for a NODE
// argument, names the root where the root is refused, for the reason the row gives.
struct HandleWords {
  Sentence namesNoNode;
  Sentence zeroIsNoNode;
  Sentence isTheRoot;        // 0 while it is the root; empty where the root is taken
  Sentence isTheRootHandle;  // the root's own handle; empty where the root is taken
};

// A real that must be a whole number: one sentence for each way it is not one.
struct NumberWords {
  Sentence negative;
  Sentence notANumber;
  Sentence infinite;
  Sentence tooLarge;
  Sentence fraction;
};

// A position among a node's children: a number, at most the last child's position or
// the count, as the kind says.
struct PositionWords : NumberWords {
  Sentence pastTheLastChild;  // refused where a child must stand there
  Sentence pastTheCount;      // refused where the count itself is taken
};

// A sort's order: 1 or -1.
struct OrderWords {
  Sentence notOne;
};

// A switch: 0 or 1.
struct SwitchWords {
  Sentence notZeroOrOne;
};

// A kind of value given alone: a whole number from 3 to 7. 1 and 2 are kinds that carry
// a value, which their own setters give.
struct KindArgumentWords {
  Sentence notAKind;
  Sentence isAReal;
  Sentence isAText;
};

// A JSON read's flags: 0, 1, 2 or 3.
struct FlagsWords {
  Sentence notAFlag;
};

// A text to read: anything but null.
struct TextWords {
  Sentence isNull;
};

// A path: anything but null, empty or from a '/' on, and '~' only as "~0" or "~1". A
// bad escape's sentence is told with the byte of its '~' after it (error::SetAtByte).
struct PathWords : TextWords {
  Sentence noLeadingSlash;
  Sentence badEscapeAt;
};

// A JSON text's layout: 0 to 8 spaces a level.
struct IndentWords {
  Sentence notFrom0To8;
};

// A kind whose every value is taken (a real, a text to keep) has no sentence.
struct NoWords {};

enum class Group { Handle, Position, Field, Order, Switch, Kind, Flags, Indent, Text, Path, Taken };

constexpr Group GroupOf(vornik_arg_kind kind) {
  switch (kind) {
    case VORNIK_ARG_NODE_OR_ROOT:
    case VORNIK_ARG_NODE: return Group::Handle;
    case VORNIK_ARG_CHILD_POSITION:
    case VORNIK_ARG_INSERT_POSITION:
    case VORNIK_ARG_MOVE_POSITION:
    case VORNIK_ARG_FROM_POSITION: return Group::Position;
    case VORNIK_ARG_FIELD: return Group::Field;  // -1 or a whole number from 0 on
    case VORNIK_ARG_ORDER: return Group::Order;
    case VORNIK_ARG_SWITCH: return Group::Switch;
    case VORNIK_ARG_VALUE_KIND: return Group::Kind;
    case VORNIK_ARG_JSON_FLAGS: return Group::Flags;
    case VORNIK_ARG_INDENT: return Group::Indent;
    case VORNIK_ARG_READ_TEXT:
    case VORNIK_ARG_TREE_TEXT:
    case VORNIK_ARG_JSON_TEXT: return Group::Text;
    case VORNIK_ARG_PATH: return Group::Path;
    case VORNIK_ARG_REAL:
    case VORNIK_ARG_STORED_TEXT: return Group::Taken;
  }
  return Group::Taken;
}

template <Group> struct GroupWords;
template <> struct GroupWords<Group::Handle> { using type = HandleWords; };
template <> struct GroupWords<Group::Position> { using type = PositionWords; };
template <> struct GroupWords<Group::Field> { using type = NumberWords; };
template <> struct GroupWords<Group::Order> { using type = OrderWords; };
template <> struct GroupWords<Group::Switch> { using type = SwitchWords; };
template <> struct GroupWords<Group::Kind> { using type = KindArgumentWords; };
template <> struct GroupWords<Group::Flags> { using type = FlagsWords; };
template <> struct GroupWords<Group::Indent> { using type = IndentWords; };
template <> struct GroupWords<Group::Text> { using type = TextWords; };
template <> struct GroupWords<Group::Path> { using type = PathWords; };
template <> struct GroupWords<Group::Taken> { using type = NoWords; };

// The words of an argument of the kind `kind`.
template <vornik_arg_kind kind>
using Words = typename GroupWords<GroupOf(kind)>::type;

constexpr NumberWords NumberWordsOf(vornik_arg_kind kind, const char* name, const char* negative) {
  return {Say(kind, name, negative), Say(kind, name, " is NaN"), Say(kind, name, " is infinite"),
          Say(kind, name, " is 2^32 or more"), Say(kind, name, " is not a whole number")};
}

// The words of the argument `name` of the kind `kind`; `root`: why the root is refused,
// for a NODE argument.
template <vornik_arg_kind kind>
constexpr Words<kind> WordsOf(const char* name, const char* root) {
  constexpr Group group = GroupOf(kind);
  if constexpr (group == Group::Handle) {
    const Sentence namesNoNode = Say(kind, name, " names no node");
    const Sentence zero = Say(kind, name, " is 0, which names no node after VornikSetZeroIsRoot(0)");
    if (kind == VORNIK_ARG_NODE_OR_ROOT) return {namesNoNode, zero, {}, {}};
    return {namesNoNode, zero, Subject(kind, name).Add(" is 0, the root, which ").Add(root).Finish(),
            Subject(kind, name).Add(" is the root, which ").Add(root).Finish()};
  } else if constexpr (group == Group::Position) {
    return {NumberWordsOf(kind, name, " is negative"), Say(kind, name, " is past the last child"),
            Say(kind, name, " is greater than the number of children")};
  } else if constexpr (group == Group::Field) {
    return NumberWordsOf(kind, name, " is negative and not -1");
  } else if constexpr (group == Group::Order) {
    return {Say(kind, name, " is neither 1 nor -1")};
  } else if constexpr (group == Group::Switch) {
    return {Say(kind, name, " is neither 0 nor 1")};
  } else if constexpr (group == Group::Kind) {
    return {Say(kind, name, " is not a whole number from 3 to 7"), Say(kind, name, " is 1, a real: use VornikSetReal"),
            Say(kind, name, " is 2, a text: use VornikSetString")};
  } else if constexpr (group == Group::Flags) {
    return {Say(kind, name, " is not 0, 1, 2 or 3")};
  } else if constexpr (group == Group::Indent) {
    return {Say(kind, name, " is not a whole number from 0 to 8")};
  } else if constexpr (group == Group::Text) {
    return {Say(kind, name, " is null")};
  } else if constexpr (group == Group::Path) {
    return {{Say(kind, name, " is null")},
            Say(kind, name, " is not empty and does not start with '/'"),
            Say(kind, name, " has '~' not followed by 0 or 1 at byte")};
  } else {
    return {};
  }
}

// Each export's arguments' words, by the export's name and the argument's:
// `Of<kGetChild>::index`... spelled `GetChild::index`.
#define VORNIK_ARGUMENT_WORDS(kind, name, root) \
  static constexpr Words<VORNIK_ARG_##kind> name = WordsOf<VORNIK_ARG_##kind>(#name, root);
#define VORNIK_EXPORT_WORDS(ordinal, name, result, kind, parameters, arguments) \
  struct name {                                                                \
    arguments                                                                  \
  };
VORNIK_EXPORT_TABLE(VORNIK_EXPORT_WORDS, VORNIK_ARGUMENT_WORDS)
#undef VORNIK_EXPORT_WORDS
#undef VORNIK_ARGUMENT_WORDS

// What a node holding a value of the kind `kind` is refused by a call that reads a real,
// or a text: "the node holds a text, not a real". By the kind's number; the kind read
// has its sentence too, never told.
struct KindWords {
  Sentence notAReal[kinds::kCount];
  Sentence notAText[kinds::kCount];
};
constexpr KindWords KindWordsOf() {
  KindWords words;
  for (unsigned kind = 0; kind < kinds::kCount; ++kind) {
    words.notAReal[kind] = Builder().Add("the node holds ").Add(kinds::kFacts[kind].word).Add(", not a real").Finish();
    words.notAText[kind] = Builder().Add("the node holds ").Add(kinds::kFacts[kind].word).Add(", not a text").Finish();
  }
  return words;
}
inline constexpr KindWords kKinds = KindWordsOf();

}  // namespace sentences
}  // namespace vornik

#endif

// The exported functions. Each resolves its arguments, makes one call into the tree
// operations and converts the result. Each also says how the call went in the sentence
// VornikGetError lends (error.h): empty when it did what it was asked, else why not,
// naming the argument at fault. Nothing here throws.
#define VORNIK_BUILD
#include "vornik.h"

#include <cstdint>
#include <type_traits>

#include "../common/bits.h"
#include "../common/hints.h"
#include "../tree/tree.h"
#include "error.h"
#include "export_table.h"
#include "handle.h"
#include "sentences.h"

using vornik::ArgumentBits;
using vornik::HandleOf;
using vornik::Node;
using vornik::PositionOf;
using vornik::RealFault;
using vornik::RealOf;
using vornik::Resolve;
using vornik::Result;
using vornik::Root;
using vornik::StoredReal;
using vornik::WholeOf;
namespace error = vornik::error;
namespace tree = vornik::tree;

// Each export is compiled as one function, its handle checks and tree operation inlined:
// a call from the host then pays for one call, not a chain of them.
#if defined(__GNUC__)
#define VORNIK_FLAT __attribute__((flatten))
#else
#define VORNIK_FLAT
#endif

namespace {

using vornik::tree::Refusal;
namespace words = vornik::sentences;

// ---- Arguments, each taken as its kind says or refused with its own sentence ----

// Why a handle argument names no node. +-0 told by its bits: no floating-point compare
// in the library's code. The root's handles reach here only where the root is refused.
VORNIK_COLD const char* NoNodeSentence(std::uint64_t bits, const words::HandleWords& argument) {
  if (bits << 1 == 0) return vornik::ZeroIsRoot() ? argument.isTheRoot.text : argument.zeroIsNoNode.text;
  if (bits == vornik::kRootHandle) return argument.isTheRootHandle.text;
  return argument.namesNoNode.text;
}

// A handle argument Resolve found no node for: the root for its own handle where the
// root is taken; else null, with the sentence that says why.
VORNIK_COLD Node* NotFound(std::uint64_t bits, const words::HandleWords& argument, bool rootTaken) {
  if (Node* root = vornik::RootNamed(bits, rootTaken ? Root::Accepted : Root::Refused)) return root;
  error::Set(NoNodeSentence(bits, argument));
  return nullptr;
}

// The node a handle argument names, or null with the sentence that says why.
Node* TakeNode(std::uint64_t bits, const words::HandleWords& argument) {
  const bool rootTaken = argument.isTheRoot.text[0] == '\0';
  Node* node = Resolve(bits, rootTaken ? Root::Accepted : Root::Refused);
  if (!node) return NotFound(bits, argument, rootTaken);
  return node;
}

// Why a real is not a whole number, or not one from 0 on below 2^32, in the words of
// its argument.
VORNIK_COLD const char* FaultSentence(std::uint64_t x, const words::NumberWords& argument) {
  switch (vornik::RealFaultOf(x)) {
    case RealFault::NotANumber: return argument.notANumber.text;
    case RealFault::Infinite: return argument.infinite.text;
    case RealFault::Negative: return argument.negative.text;
    case RealFault::TooLarge: return argument.tooLarge.text;
    case RealFault::Fraction: return argument.fraction.text;
  }
  return argument.fraction.text;
}

// A position argument, truncated toward zero, or false with the sentence that says why.
bool TakePosition(std::uint64_t bits, const words::PositionWords& argument, std::uint32_t* position) {
  if (PositionOf(bits, position)) return true;
  error::Set(FaultSentence(bits, argument));
  return false;
}

// A sort's order, 1 or -1 (true: descending), or false with its sentence.
bool TakeOrder(std::uint64_t bits, const words::OrderWords& argument, bool* descending) {
  std::int64_t sign;
  if (!WholeOf(bits, &sign) || (sign != 1 && sign != -1)) {
    error::Set(argument.notOne.text);
    return false;
  }
  *descending = sign < 0;
  return true;
}

// A sort's field, -1 or a whole number from 0 on, or false with its sentence.
bool TakeField(std::uint64_t bits, const words::NumberWords& argument, std::int64_t* field) {
  if (!WholeOf(bits, field)) {
    error::Set(FaultSentence(bits, argument));
    return false;
  }
  if (*field < tree::kOwnValue) {
    error::Set(argument.negative.text);
    return false;
  }
  return true;
}

// A switch, 0 or 1 (true: on), or false with its sentence.
bool TakeSwitch(std::uint64_t bits, const words::SwitchWords& argument, bool* on) {
  std::int64_t value;
  if (!WholeOf(bits, &value) || (value != 0 && value != 1)) {
    error::Set(argument.notZeroOrOne.text);
    return false;
  }
  *on = value == 1;
  return true;
}

// A kind of value given alone, 3 to 7, or false with its sentence: 1 and 2 have their
// own, which name the setters that give them a value. The whole numbers 1 to 7 are the
// reals whose low 48 bits are 0 and whose high 16 are these, so the kind is told by
// integer compares alone, with no call that would keep the argument's bits across it.
bool TakeKind(std::uint64_t bits, const words::KindArgumentWords& argument, vornik::ValueKind* kind) {
  static_assert(static_cast<int>(vornik::ValueKind::Null) == 3 && static_cast<int>(vornik::ValueKind::Object) == 7 &&
                    vornik::kinds::kCount == 8,
                "the kinds given alone are 3 to 7, each with no payload");
  unsigned number = 0;
  if ((bits << 16) == 0) {
    switch (bits >> 48) {
      case 0x3FF0: number = 1; break;
      case 0x4000: number = 2; break;
      case 0x4008: number = 3; break;
      case 0x4010: number = 4; break;
      case 0x4014: number = 5; break;
      case 0x4018: number = 6; break;
      case 0x401C: number = 7; break;
      default: break;
    }
  }
  if (number < 3) {
    error::Set(number == 1 ? argument.isAReal.text : number == 2 ? argument.isAText.text : argument.notAKind.text);
    return false;
  }
  *kind = static_cast<vornik::ValueKind>(number);
  return true;
}

// A JSON read's flags, a whole number from 0 to 3, or false with its sentence.
bool TakeFlags(std::uint64_t bits, const words::FlagsWords& argument, unsigned* flags) {
  std::int64_t value;
  if (!WholeOf(bits, &value) || value < 0 || value > static_cast<std::int64_t>(vornik::text::kJsonAllFlags)) {
    error::Set(argument.notAFlag.text);
    return false;
  }
  *flags = static_cast<unsigned>(value);
  return true;
}

// A JSON text's layout, 0 to 8 spaces a level; false for anything else. Tells no
// sentence, so that it can be read before any call (see VornikSaveJSON).
bool IndentOf(std::uint64_t bits, unsigned* indent) {
  std::int64_t spaces;
  if (!WholeOf(bits, &spaces) || spaces < 0 || spaces > vornik::text::kMostIndent) return false;
  *indent = static_cast<unsigned>(spaces);
  return true;
}

// A text argument to read, or false for null with its sentence.
bool TakeText(const char* text, const words::TextWords& argument) {
  if (!text) error::Set(argument.isNull.text);
  return text != nullptr;
}

// ---- Results ----

// The refusal result 0, with the sentence that says why.
VORNIK_COLD double Refused(const char* why) {
  error::Set(why);
  return 0.0;
}

// The sentence of a tree refusal. `position`: the words of the call's position argument
// (null where it has none); `node`: the node a read was refused, for the kind it holds.
VORNIK_COLD const char* SentenceOf(Refusal why, const words::PositionWords* position, const Node* node) {
  switch (why) {
    case Refusal::PastTheLastChild: return position->pastTheLastChild.text;
    case Refusal::PastTheCount: return position->pastTheCount.text;
    case Refusal::UnderItself: return "the new parent argument is the child itself";
    case Refusal::AlreadyThere: return "the child argument is already a child of the new parent";
    case Refusal::NotAReal: return words::kKinds.notAReal[static_cast<unsigned>(tree::GetType(node))].text;
    case Refusal::NotAText: return words::kKinds.notAText[static_cast<unsigned>(tree::GetType(node))].text;
    case Refusal::NoLeadingSlash: return words::FindPath::path.noLeadingSlash.text;
    case Refusal::BadEscape: return words::FindPath::path.badEscapeAt.text;  // its byte: PathRefused
    case Refusal::MemoryRanOut: return error::kMemoryRanOut;
    case Refusal::None: break;
  }
  return "";
}
VORNIK_COLD double Refused(Refusal why, const words::PositionWords* position = nullptr, const Node* node = nullptr) {
  return Refused(SentenceOf(why, position, node));
}

// A real result that was asked for and given, from its bits, or where it is kept.
double Done(std::uint64_t result) {
  error::Clear();
  return Result(result);
}
double DoneAt(const unsigned char* result) {
  error::Clear();
  return vornik::ResultAt(result);
}

// The acknowledgement 1 of a call that did what it was asked: a constant, which a 32-bit
// build loads with fld1.
double Done() {
  error::Clear();
  return 1.0;
}

// A new node's handle, or 0 when memory ran out.
double Made(const Node* node) { return node ? Done(vornik::HandleOfChild(node)) : Refused(error::kMemoryRanOut); }

// A path the tree refused, a bad escape told with the byte of its '~'.
VORNIK_COLD double PathRefused(Refusal why, std::size_t at) {
  if (why != Refusal::BadEscape) return Refused(why);
  error::SetAtByte(words::FindPath::path.badEscapeAt.text, at);
  return 0.0;
}

VORNIK_COLD double LoadRefused(const vornik::text::LoadFault& fault) {
  if (fault.outOfMemory) return Refused(error::kMemoryRanOut);
  error::SetLoadFault(fault.offset, fault.line, fault.column, fault.what);
  return 0.0;
}

// Why a subtree has no JSON text, in a sentence written into the error's own array:
// the node at fault by its path (tree::NameJsonFault) and what is wrong with it.
VORNIK_COLD const char* JsonRefused(const vornik::text::JsonFault& fault) {
  using vornik::text::JsonProblem;
  if (fault.problem == JsonProblem::MemoryRanOut) {
    error::Set(error::kMemoryRanOut);
    return nullptr;
  }
  char* const start = error::ComposedRoom();
  char* const end = start + error::kComposedRoom - 1;
  // The name takes what the longest of the words after it leaves.
  char* o = start + tree::NameJsonFault(fault, start, error::kComposedRoom - 64);
  auto put = [&](const char* words) {
    while (*words && o < end) *o++ = *words++;
  };
  char count[12];
  char* digits = count + sizeof count;
  *--digits = '\0';
  for (std::uint32_t n = fault.count; n; n /= 10) *--digits = static_cast<char>('0' + n % 10);
  const char* kind = vornik::FactsOf(fault.kind).word;
  switch (fault.problem) {
    case JsonProblem::NotFinite: put(" holds "), put(fault.value), put(", which JSON cannot write"); break;
    case JsonProblem::IllFormedText: put(" holds a text that is not well-formed UTF-8"); break;
    case JsonProblem::ChildrenOfAValue: put(" holds "), put(kind), put(" and has children, which JSON cannot write"); break;
    case JsonProblem::NoValue: put(" holds no value, which JSON cannot write"); break;
    case JsonProblem::NotAKey: put(" is not a member: it holds "), put(kind), put(", not a key"); break;
    case JsonProblem::MemberWithoutOne:
      if (fault.count == 0) put(" is a member with no value");
      else put(" is a member with "), put(digits), put(" children, not one value");
      break;
    case JsonProblem::IllFormedKey: put(" is a member whose key is not well-formed UTF-8"); break;
    case JsonProblem::None:
    case JsonProblem::MemoryRanOut: break;
  }
  *o = '\0';
  error::SetComposed();
  return nullptr;
}

}  // namespace

// Each export takes its real arguments as their bits first, before any call (handle.h
// says why: a real kept across a call would be spilled through the x87 on a 32-bit
// build), and makes its real result as its last step: from bits (Done), from where a
// stored real is kept (DoneAt), or as a constant: the acknowledgement 1 (Done()) and
// the refusals 0 and -1, which a 32-bit build loads with fld1, fldz and fld1, fchs.
extern "C" {

VORNIK_FLAT double VORNIK_CALL VornikCaptureChild(double new_parent, double child) {
  const std::uint64_t newParentBits = ArgumentBits(new_parent);
  const std::uint64_t childBits = ArgumentBits(child);
  Node* parent = TakeNode(newParentBits, words::CaptureChild::new_parent);
  if (!parent) return 0.0;
  Node* node = TakeNode(childBits, words::CaptureChild::child);
  if (!node) return 0.0;
  const Refusal refusal = tree::CaptureChild(parent, node);
  return refusal == Refusal::None ? Done() : Refused(refusal);
}

VORNIK_FLAT double VORNIK_CALL VornikChilds(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::Childs::node);
  return n ? Done(RealOf(tree::Childs(n))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikCreate(double parent) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  Node* p = TakeNode(parentBits, words::Create::parent);
  return p ? Made(tree::Create(p)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikDestroy(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = TakeNode(nodeBits, words::Destroy::node);
  if (!n) return 0.0;
  tree::Destroy(n);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikFree(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = TakeNode(nodeBits, words::Free::node);
  if (!n) return 0.0;
  tree::Free(n);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikGetChild(double node, double index) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t indexBits = ArgumentBits(index);
  Node* n = TakeNode(nodeBits, words::GetChild::node);
  std::uint32_t position;
  if (!n || !TakePosition(indexBits, words::GetChild::index, &position)) return 0.0;
  Node* child;
  const Refusal refusal = tree::GetChild(n, position, &child);
  if (refusal != Refusal::None) return Refused(refusal, &words::GetChild::index);
  return Done(vornik::HandleOfChild(child));
}

VORNIK_FLAT double VORNIK_CALL VornikGetParent(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::GetParent::node);
  return n ? Done(HandleOf(tree::GetParent(n))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetReal(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::GetReal::node);
  if (!n) return 0.0;
  const unsigned char* real;
  const Refusal refusal = tree::GetReal(n, &real);
  if (refusal != Refusal::None) return Refused(refusal, nullptr, n);
  return DoneAt(real);
}

VORNIK_FLAT const char* VORNIK_CALL VornikGetString(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::GetString::node);
  if (!n) return nullptr;
  const char* text;
  const Refusal refusal = tree::GetString(n, &text);
  if (refusal != Refusal::None) {
    error::Set(SentenceOf(refusal, nullptr, n));
    return nullptr;
  }
  error::Clear();
  return text;
}

VORNIK_FLAT double VORNIK_CALL VornikGetType(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::GetType::node);
  return n ? Done(RealOf(static_cast<std::uint32_t>(tree::GetType(n)))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikSetReal(double node, double value) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t valueBits = ArgumentBits(value);
  Node* n = TakeNode(nodeBits, words::SetReal::node);
  if (!n) return 0.0;
  tree::SetReal(n, StoredReal(valueBits));
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikSetString(double node, const char* text) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = TakeNode(nodeBits, words::SetString::node);
  if (!n) return 0.0;
  return tree::SetString(n, text) ? Done() : Refused(error::kMemoryRanOut);
}

VORNIK_FLAT double VORNIK_CALL VornikCaptureChildAt(double new_parent, double child, double index) {
  const std::uint64_t newParentBits = ArgumentBits(new_parent);
  const std::uint64_t childBits = ArgumentBits(child);
  const std::uint64_t indexBits = ArgumentBits(index);
  Node* parent = TakeNode(newParentBits, words::CaptureChildAt::new_parent);
  if (!parent) return 0.0;
  Node* node = TakeNode(childBits, words::CaptureChildAt::child);
  std::uint32_t position;
  if (!node || !TakePosition(indexBits, words::CaptureChildAt::index, &position)) return 0.0;
  const Refusal refusal = tree::CaptureChildAt(parent, node, position);
  return refusal == Refusal::None ? Done() : Refused(refusal, &words::CaptureChildAt::index);
}

VORNIK_FLAT double VORNIK_CALL VornikCopyNode(double node, double new_parent) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t newParentBits = ArgumentBits(new_parent);
  const Node* n = TakeNode(nodeBits, words::CopyNode::node);
  if (!n) return 0.0;
  Node* parent = TakeNode(newParentBits, words::CopyNode::new_parent);
  return parent ? Made(tree::CopyNode(n, parent)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetIndex(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = TakeNode(nodeBits, words::GetIndex::node);
  return n ? Done(RealOf(tree::GetIndex(n))) : -1.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetNext(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::GetNext::node);
  return n ? Done(vornik::HandleOfFound(tree::GetNext(n))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetPrevious(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::GetPrevious::node);
  return n ? Done(vornik::HandleOfFound(tree::GetPrevious(n))) : 0.0;
}

double VORNIK_CALL VornikGetVersion(void) {
  return Done(RealOf(VORNIK_VERSION_MAJOR * 10000 + VORNIK_VERSION_MINOR * 100 + VORNIK_VERSION_PATCH));
}

VORNIK_FLAT double VORNIK_CALL VornikInsertChild(double parent, double index) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  const std::uint64_t indexBits = ArgumentBits(index);
  Node* p = TakeNode(parentBits, words::InsertChild::parent);
  std::uint32_t position;
  if (!p || !TakePosition(indexBits, words::InsertChild::index, &position)) return 0.0;
  Node* made;
  const Refusal refusal = tree::InsertChild(p, position, &made);
  if (refusal != Refusal::None) return Refused(refusal, &words::InsertChild::index);
  return Done(vornik::HandleOfChild(made));
}

VORNIK_FLAT double VORNIK_CALL VornikLoad(double parent, const char* text) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  Node* p = TakeNode(parentBits, words::Load::parent);
  if (!p || !TakeText(text, words::Load::text)) return 0.0;
  vornik::text::LoadFault fault;
  if (!tree::Load(p, text, &fault)) return LoadRefused(fault);
  return Done();
}

VORNIK_FLAT const char* VORNIK_CALL VornikSave(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = TakeNode(nodeBits, words::Save::node);
  if (!n) return nullptr;
  const char* text = tree::Save(n);
  if (!text) error::Set(error::kMemoryRanOut);
  else error::Clear();
  return text;
}

VORNIK_FLAT double VORNIK_CALL VornikFindChild(double parent, const char* text, double from) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  const std::uint64_t fromBits = ArgumentBits(from);
  Node* p = TakeNode(parentBits, words::FindChild::parent);
  if (!p || !TakeText(text, words::FindChild::text)) return 0.0;
  std::uint32_t position;
  if (!TakePosition(fromBits, words::FindChild::from, &position)) return 0.0;
  Node* found;
  const Refusal refusal = tree::FindChild(p, text, position, &found);
  if (refusal != Refusal::None) return Refused(refusal, &words::FindChild::from);
  return Done(vornik::HandleOfFound(found));
}

const char* VORNIK_CALL VornikGetError(void) { return error::Get(); }

VORNIK_FLAT double VORNIK_CALL VornikSortChildren(double parent, double order, double by) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  const std::uint64_t orderBits = ArgumentBits(order);
  const std::uint64_t byBits = ArgumentBits(by);
  Node* p = TakeNode(parentBits, words::SortChildren::parent);
  bool descending;
  std::int64_t field;
  if (!p || !TakeOrder(orderBits, words::SortChildren::order, &descending) ||
      !TakeField(byBits, words::SortChildren::by, &field))
    return 0.0;
  tree::SortChildren(p, descending, field);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikSetKind(double node, double kind) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t kindBits = ArgumentBits(kind);
  Node* n = TakeNode(nodeBits, words::SetKind::node);
  vornik::ValueKind to;
  if (!n || !TakeKind(kindBits, words::SetKind::kind, &to)) return 0.0;
  tree::SetKind(n, to);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikFindPath(double from, const char* path) {
  const std::uint64_t fromBits = ArgumentBits(from);
  Node* n = TakeNode(fromBits, words::FindPath::from);
  if (!n || !TakeText(path, words::FindPath::path)) return 0.0;
  Node* found;
  std::size_t at;
  const Refusal refusal = tree::FindPath(n, path, &found, &at);
  if (refusal != Refusal::None) return PathRefused(refusal, at);
  return Done(vornik::HandleOfNamed(found));
}

double VORNIK_CALL VornikGetRoot(void) { return Done(vornik::kRootHandle); }

VORNIK_FLAT double VORNIK_CALL VornikSetZeroIsRoot(double yes) {
  const std::uint64_t yesBits = ArgumentBits(yes);
  bool on;
  if (!TakeSwitch(yesBits, words::SetZeroIsRoot::yes, &on)) return 0.0;
  vornik::SetZeroIsRoot(on);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikLoadJSON(double parent, const char* text, double flags) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  const std::uint64_t flagsBits = ArgumentBits(flags);
  Node* p = TakeNode(parentBits, words::LoadJSON::parent);
  unsigned taken;
  if (!p || !TakeText(text, words::LoadJSON::text) || !TakeFlags(flagsBits, words::LoadJSON::flags, &taken))
    return 0.0;
  vornik::text::LoadFault fault;
  Node* made;
  if (!tree::LoadJSON(p, text, taken, &fault, &made)) return LoadRefused(fault);
  return Done(vornik::HandleOfChild(made));
}

VORNIK_FLAT const char* VORNIK_CALL VornikSaveJSON(double node, double indent) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t indentBits = ArgumentBits(indent);
  // The indent is read from its bits before the node is resolved: kept as a real across
  // that call, it would be copied through the x87 unit on a 32-bit build.
  unsigned spaces = 0;
  const bool laidOut = IndentOf(indentBits, &spaces);
  const Node* n = TakeNode(nodeBits, words::SaveJSON::node);
  if (!n) return nullptr;
  if (!laidOut) {
    error::Set(words::SaveJSON::indent.notFrom0To8.text);
    return nullptr;
  }
  vornik::text::JsonFault fault;
  const char* text = tree::SaveJSON(n, spaces, &fault);
  if (!text) return JsonRefused(fault);
  error::Clear();
  return text;
}

}  // extern "C"

// Every definition above against its row of the table: the C signature, the C type that
// each argument kind and the result kind call for, and the row's parameter list.
namespace {

// Texts cross as pointers, everything else as reals.
template <int kind>
struct ArgumentType {
  using type = std::conditional_t<VORNIK_ARG_IS_TEXT(kind), const char*, double>;
};

template <int kind>
struct ResultType {
  using type = std::conditional_t<kind == VORNIK_RESULT_TEXT || kind == VORNIK_RESULT_SENTENCE, const char*, double>;
};

template <class Result, class... Arguments>
struct Signature {
  using type = Result(VORNIK_CALL*)(Arguments...);
};

#define ARGUMENT_TYPE(kind, name, root) , ArgumentType<VORNIK_ARG_##kind>::type
#define CHECK_ROW(ordinal, name, result, kind, parameters, arguments)                              \
  static_assert(std::is_same<decltype(&Vornik##name), result(VORNIK_CALL*) parameters>::value,   \
                "Vornik" #name " is defined with its row's parameters");                          \
  static_assert(std::is_same<decltype(&Vornik##name),                                            \
                             Signature<ResultType<kind>::type arguments>::type>::value,          \
                "Vornik" #name "'s argument and result kinds fit its C signature");
VORNIK_EXPORT_TABLE(CHECK_ROW, ARGUMENT_TYPE)
#undef CHECK_ROW
#undef ARGUMENT_TYPE

}  // namespace

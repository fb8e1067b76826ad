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

using vornik::ArgumentBits;
using vornik::FaultOf;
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

// ---- Arguments, and the sentences that tell why one was refused ----

// A handle argument: its sentence when it names no node, and, where the root is not
// taken, its sentence for the root (null where the root is taken).
struct HandleArgument {
  const char* namesNoNode;
  const char* rootRefused;
};

#define NAMES_NO_NODE(name) "the " name " argument names no node"
#define IS_THE_ROOT(name, why) "the " name " argument is 0, the root, which " why

constexpr HandleArgument kNodeOrRoot = {NAMES_NO_NODE("node"), nullptr};
constexpr HandleArgument kParent = {NAMES_NO_NODE("parent"), nullptr};
constexpr HandleArgument kNewParent = {NAMES_NO_NODE("new parent"), nullptr};
constexpr HandleArgument kValueHolder = {NAMES_NO_NODE("node"), IS_THE_ROOT("node", "holds no value")};
constexpr HandleArgument kSibling = {NAMES_NO_NODE("node"), IS_THE_ROOT("node", "has no siblings")};
constexpr HandleArgument kDestroyed = {NAMES_NO_NODE("node"), IS_THE_ROOT("node", "cannot be destroyed")};
constexpr HandleArgument kChildOfParent = {NAMES_NO_NODE("node"), IS_THE_ROOT("node", "has no parent")};
constexpr HandleArgument kCopied = {NAMES_NO_NODE("node"), IS_THE_ROOT("node", "cannot be copied")};
constexpr HandleArgument kMoved = {NAMES_NO_NODE("child"), IS_THE_ROOT("child", "cannot be moved")};

// The node a handle argument names, or null with the sentence that says why.
Node* Take(std::uint64_t bits, const HandleArgument& argument) {
  Node* node = Resolve(bits, argument.rootRefused ? Root::Refused : Root::Accepted);
  // +-0 told by its bits: no floating-point compare in the library's code.
  if (!node) error::Set(argument.rootRefused && (bits << 1) == 0 ? argument.rootRefused : argument.namesNoNode);
  return node;
}

// A real argument that must be a whole number or a position: its sentence for each
// fault.
struct NumberArgument {
  const char* negative;
  const char* notANumber;
  const char* infinite;
  const char* tooLarge;
  const char* fraction;
};

#define NUMBER_ARGUMENT(name)                                                                  \
  {                                                                                            \
    "the " name " is negative", "the " name " is NaN", "the " name " is infinite",             \
        "the " name " is 2^32 or more", "the " name " is not a whole number"                   \
  }

constexpr NumberArgument kIndex = NUMBER_ARGUMENT("index");
constexpr NumberArgument kFrom = NUMBER_ARGUMENT("from position");
constexpr NumberArgument kBy = {"the by argument is negative and not -1", "the by argument is NaN",
                                 "the by argument is infinite", "the by argument is 2^32 or more",
                                 "the by argument is not a whole number"};

VORNIK_COLD const char* FaultOf(std::uint64_t x, const NumberArgument& argument) {
  switch (vornik::FaultOf(x)) {
    case RealFault::NotANumber: return argument.notANumber;
    case RealFault::Infinite: return argument.infinite;
    case RealFault::Negative: return argument.negative;
    case RealFault::TooLarge: return argument.tooLarge;
    case RealFault::Fraction: return argument.fraction;
  }
  return argument.fraction;
}

// A position argument, truncated toward zero, or false with the sentence that says why.
bool TakePosition(std::uint64_t bits, const NumberArgument& argument, std::uint32_t* position) {
  if (PositionOf(bits, position)) return true;
  error::Set(FaultOf(bits, argument));
  return false;
}

constexpr char kPastTheLastChild[] = "the index is past the last child";
constexpr char kPastTheCount[] = "the index is greater than the number of children";
constexpr char kFromPastTheCount[] = "the from position is greater than the number of children";
constexpr char kTextIsNull[] = "the text argument is null";
constexpr char kHoldsAText[] = "the node holds a text, not a real";
constexpr char kHoldsAReal[] = "the node holds a real, not a text";
constexpr char kAlreadyThere[] = "the child argument is already a child of the new parent";
constexpr char kUnderItself[] = "the new parent argument is the child itself";
constexpr char kOrderNotOne[] = "the order argument is neither 1 nor -1";

// The refusal result 0, with the sentence that says why.
VORNIK_COLD double Refused(const char* why) {
  error::Set(why);
  return 0.0;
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
double Made(const Node* node) { return node ? Done(HandleOf(node)) : Refused(error::kMemoryRanOut); }

VORNIK_COLD double LoadRefused(const vornik::text::LoadFault& fault) {
  if (fault.outOfMemory) return Refused(error::kMemoryRanOut);
  error::SetLoadFault(fault.offset, fault.line, fault.column, fault.what);
  return 0.0;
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
  Node* parent = Take(newParentBits, kNewParent);
  if (!parent) return 0.0;
  Node* node = Take(childBits, kMoved);
  if (!node) return 0.0;
  if (!tree::CaptureChild(parent, node)) return Refused(parent == node ? kUnderItself : kAlreadyThere);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikChilds(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kNodeOrRoot);
  return n ? Done(RealOf(tree::Childs(n))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikCreate(double parent) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  Node* p = Take(parentBits, kParent);
  return p ? Made(tree::Create(p)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikDestroy(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = Take(nodeBits, kDestroyed);
  if (!n) return 0.0;
  tree::Destroy(n);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikFree(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = Take(nodeBits, kNodeOrRoot);
  if (!n) return 0.0;
  tree::Free(n);
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikGetChild(double node, double index) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t indexBits = ArgumentBits(index);
  Node* n = Take(nodeBits, kNodeOrRoot);
  std::uint32_t position;
  if (!n || !TakePosition(indexBits, kIndex, &position)) return 0.0;
  if (position >= tree::Childs(n)) return Refused(kPastTheLastChild);
  return Done(vornik::HandleOfChild(tree::GetChild(n, position)));
}

VORNIK_FLAT double VORNIK_CALL VornikGetParent(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kChildOfParent);
  return n ? Done(HandleOf(tree::GetParent(n))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetReal(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kValueHolder);
  if (!n) return 0.0;
  if (tree::GetType(n) != vornik::ValueKind::Real) return Refused(kHoldsAText);
  return DoneAt(tree::GetReal(n));
}

VORNIK_FLAT const char* VORNIK_CALL VornikGetString(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kValueHolder);
  if (!n) return nullptr;
  const char* text = tree::GetString(n);
  if (!text) error::Set(kHoldsAReal);
  else error::Clear();
  return text;
}

VORNIK_FLAT double VORNIK_CALL VornikGetType(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kValueHolder);
  return n ? Done(RealOf(static_cast<std::uint32_t>(tree::GetType(n)))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikSetReal(double node, double value) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t valueBits = ArgumentBits(value);
  Node* n = Take(nodeBits, kValueHolder);
  if (!n) return 0.0;
  tree::SetReal(n, StoredReal(valueBits));
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikSetString(double node, const char* text) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = Take(nodeBits, kValueHolder);
  if (!n) return 0.0;
  return tree::SetString(n, text) ? Done() : Refused(error::kMemoryRanOut);
}

VORNIK_FLAT double VORNIK_CALL VornikCaptureChildAt(double new_parent, double child, double index) {
  const std::uint64_t newParentBits = ArgumentBits(new_parent);
  const std::uint64_t childBits = ArgumentBits(child);
  const std::uint64_t indexBits = ArgumentBits(index);
  Node* parent = Take(newParentBits, kNewParent);
  if (!parent) return 0.0;
  Node* node = Take(childBits, kMoved);
  std::uint32_t position;
  if (!node || !TakePosition(indexBits, kIndex, &position)) return 0.0;
  if (!tree::CaptureChildAt(parent, node, position)) {
    if (parent == node) return Refused(kUnderItself);
    return Refused(tree::GetParent(node) == parent ? kPastTheLastChild : kPastTheCount);
  }
  return Done();
}

VORNIK_FLAT double VORNIK_CALL VornikCopyNode(double node, double new_parent) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const std::uint64_t newParentBits = ArgumentBits(new_parent);
  const Node* n = Take(nodeBits, kCopied);
  if (!n) return 0.0;
  Node* parent = Take(newParentBits, kNewParent);
  return parent ? Made(tree::CopyNode(n, parent)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetIndex(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  Node* n = Take(nodeBits, kSibling);
  return n ? Done(RealOf(tree::GetIndex(n))) : -1.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetNext(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kSibling);
  return n ? Done(HandleOf(tree::GetNext(n))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetPrevious(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kSibling);
  return n ? Done(HandleOf(tree::GetPrevious(n))) : 0.0;
}

double VORNIK_CALL VornikGetVersion(void) {
  return Done(RealOf(VORNIK_VERSION_MAJOR * 10000 + VORNIK_VERSION_MINOR * 100 + VORNIK_VERSION_PATCH));
}

VORNIK_FLAT double VORNIK_CALL VornikInsertChild(double parent, double index) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  const std::uint64_t indexBits = ArgumentBits(index);
  Node* p = Take(parentBits, kParent);
  std::uint32_t position;
  if (!p || !TakePosition(indexBits, kIndex, &position)) return 0.0;
  if (position > tree::Childs(p)) return Refused(kPastTheCount);
  return Made(tree::InsertChild(p, position));
}

VORNIK_FLAT double VORNIK_CALL VornikLoad(double parent, const char* text) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  Node* p = Take(parentBits, kParent);
  if (!p) return 0.0;
  if (!text) return Refused(kTextIsNull);
  vornik::text::LoadFault fault;
  if (!tree::Load(p, text, &fault)) return LoadRefused(fault);
  return Done();
}

VORNIK_FLAT const char* VORNIK_CALL VornikSave(double node) {
  const std::uint64_t nodeBits = ArgumentBits(node);
  const Node* n = Take(nodeBits, kNodeOrRoot);
  if (!n) return nullptr;
  const char* text = tree::Save(n);
  if (!text) error::Set(error::kMemoryRanOut);
  else error::Clear();
  return text;
}

VORNIK_FLAT double VORNIK_CALL VornikFindChild(double parent, const char* text, double from) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  const std::uint64_t fromBits = ArgumentBits(from);
  Node* p = Take(parentBits, kParent);
  if (!p) return 0.0;
  if (!text) return Refused(kTextIsNull);
  std::uint32_t position;
  if (!TakePosition(fromBits, kFrom, &position)) return 0.0;
  Node* found;
  if (!tree::FindChild(p, text, position, &found)) return Refused(kFromPastTheCount);
  return Done(HandleOf(found));
}

const char* VORNIK_CALL VornikGetError(void) { return error::Get(); }

VORNIK_FLAT double VORNIK_CALL VornikSortChildren(double parent, double order, double by) {
  const std::uint64_t parentBits = ArgumentBits(parent);
  const std::uint64_t orderBits = ArgumentBits(order);
  const std::uint64_t byBits = ArgumentBits(by);
  Node* p = Take(parentBits, kParent);
  if (!p) return 0.0;
  std::int64_t sign, key;
  if (!WholeOf(orderBits, &sign) || (sign != 1 && sign != -1)) return Refused(kOrderNotOne);
  if (!WholeOf(byBits, &key)) return Refused(FaultOf(byBits, kBy));
  if (key < tree::kOwnValue) return Refused(kBy.negative);
  tree::SortChildren(p, sign < 0, key);
  return Done();
}

}  // extern "C"

// Every definition above against its row of the table: the C signature, the C type that
// each argument kind and the result kind call for, and the row's parameter list.
namespace {

// Texts cross as pointers, everything else as reals.
template <int kind>
struct ArgumentType {
  using type = std::conditional_t<kind == VORNIK_ARG_STORED_TEXT || kind == VORNIK_ARG_READ_TEXT ||
                                      kind == VORNIK_ARG_TREE_TEXT,
                                  const char*, double>;
};

template <int kind>
struct ResultType {
  using type = std::conditional_t<kind == VORNIK_RESULT_TEXT || kind == VORNIK_RESULT_SENTENCE, const char*, double>;
};

template <class Result, class... Arguments>
struct Signature {
  using type = Result(VORNIK_CALL*)(Arguments...);
};

#define ARGUMENT_TYPE(kind, name) , ArgumentType<VORNIK_ARG_##kind>::type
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

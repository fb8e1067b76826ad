// The exported functions. Each resolves its handle arguments, makes one call
// into the tree operations and converts the result. Nothing here throws.
#define VORNIK_BUILD
#include "vornik.h"

#include <cstdint>
#include <type_traits>

#include "../tree/tree.h"
#include "export_table.h"
#include "handle.h"

using vornik::HandleOf;
using vornik::Node;
using vornik::PositionOf;
using vornik::RealOf;
using vornik::Resolve;
using vornik::Root;
namespace tree = vornik::tree;

// Each export is compiled as one function, its handle checks and tree operation inlined:
// a call from the host then pays for one call, not a chain of them.
#if defined(__GNUC__)
#define VORNIK_FLAT __attribute__((flatten))
#else
#define VORNIK_FLAT
#endif

extern "C" {

VORNIK_FLAT double VORNIK_CALL VornikCaptureChild(double new_parent, double child) {
  Node* parent = Resolve(new_parent, Root::Accepted);
  if (!parent) return 0.0;
  Node* node = Resolve(child, Root::Refused);
  if (!node) return 0.0;
  return tree::CaptureChild(parent, node) ? 1.0 : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikChilds(double node) {
  const Node* n = Resolve(node, Root::Accepted);
  return n ? RealOf(tree::Childs(n)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikCreate(double parent) {
  Node* p = Resolve(parent, Root::Accepted);
  return p ? HandleOf(tree::Create(p)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikDestroy(double node) {
  Node* n = Resolve(node, Root::Refused);
  if (!n) return 0.0;
  tree::Destroy(n);
  return 1.0;
}

VORNIK_FLAT double VORNIK_CALL VornikFree(double node) {
  Node* n = Resolve(node, Root::Accepted);
  if (!n) return 0.0;
  tree::Free(n);
  return 1.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetChild(double node, double index) {
  Node* n = Resolve(node, Root::Accepted);
  std::uint32_t position;
  if (!n || !PositionOf(index, &position)) return 0.0;
  return HandleOf(tree::GetChild(n, position));
}

VORNIK_FLAT double VORNIK_CALL VornikGetParent(double node) {
  const Node* n = Resolve(node, Root::Refused);
  return n ? HandleOf(tree::GetParent(n)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetReal(double node) {
  const Node* n = Resolve(node, Root::Refused);
  return n ? tree::GetReal(n) : 0.0;
}

VORNIK_FLAT const char* VORNIK_CALL VornikGetString(double node) {
  const Node* n = Resolve(node, Root::Refused);
  return n ? tree::GetString(n) : nullptr;
}

VORNIK_FLAT double VORNIK_CALL VornikGetType(double node) {
  const Node* n = Resolve(node, Root::Refused);
  return n ? RealOf(static_cast<std::uint32_t>(tree::GetType(n))) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikSetReal(double node, double value) {
  Node* n = Resolve(node, Root::Refused);
  if (!n) return 0.0;
  tree::SetReal(n, value);
  return 1.0;
}

VORNIK_FLAT double VORNIK_CALL VornikSetString(double node, const char* text) {
  Node* n = Resolve(node, Root::Refused);
  return n && tree::SetString(n, text) ? 1.0 : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikCaptureChildAt(double new_parent, double child, double index) {
  Node* parent = Resolve(new_parent, Root::Accepted);
  Node* node = Resolve(child, Root::Refused);
  std::uint32_t position;
  if (!parent || !node || !PositionOf(index, &position)) return 0.0;
  return tree::CaptureChildAt(parent, node, position) ? 1.0 : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikCopyNode(double node, double new_parent) {
  const Node* n = Resolve(node, Root::Refused);
  Node* parent = Resolve(new_parent, Root::Accepted);
  return n && parent ? HandleOf(tree::CopyNode(n, parent)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetIndex(double node) {
  Node* n = Resolve(node, Root::Refused);
  return n ? RealOf(tree::GetIndex(n)) : -1.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetNext(double node) {
  const Node* n = Resolve(node, Root::Refused);
  return n ? HandleOf(tree::GetNext(n)) : 0.0;
}

VORNIK_FLAT double VORNIK_CALL VornikGetPrevious(double node) {
  const Node* n = Resolve(node, Root::Refused);
  return n ? HandleOf(tree::GetPrevious(n)) : 0.0;
}

double VORNIK_CALL VornikGetVersion(void) {
  return RealOf(VORNIK_VERSION_MAJOR * 10000 + VORNIK_VERSION_MINOR * 100 + VORNIK_VERSION_PATCH);
}

VORNIK_FLAT double VORNIK_CALL VornikInsertChild(double parent, double index) {
  Node* p = Resolve(parent, Root::Accepted);
  std::uint32_t position;
  if (!p || !PositionOf(index, &position)) return 0.0;
  return HandleOf(tree::InsertChild(p, position));
}

VORNIK_FLAT double VORNIK_CALL VornikLoad(double parent, const char* text) {
  Node* p = Resolve(parent, Root::Accepted);
  return p && text && tree::Load(p, text) ? 1.0 : 0.0;
}

VORNIK_FLAT const char* VORNIK_CALL VornikSave(double node) {
  const Node* n = Resolve(node, Root::Accepted);
  return n ? tree::Save(n) : nullptr;
}

}  // extern "C"

// Every definition above against its row of the table: the C signature, the C type that
// each argument kind and the result kind call for, and the row's parameter list.
namespace {

template <int kind>
struct ArgumentType {
  using type = double;
};
template <>
struct ArgumentType<VORNIK_ARG_STORED_TEXT> {
  using type = const char*;
};
template <>
struct ArgumentType<VORNIK_ARG_READ_TEXT> {
  using type = const char*;
};

template <int kind>
struct ResultType {
  using type = double;
};
template <>
struct ResultType<VORNIK_RESULT_TEXT> {
  using type = const char*;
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

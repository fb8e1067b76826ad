// The exported functions. Each resolves its handle arguments, makes one call
// into the tree operations and converts the result; one that tells why it refused
// sets the sentence VornikGetError lends (error.h), and clears it when it did what it
// was asked. Nothing here throws.
#define VORNIK_BUILD
#include "vornik.h"

#include <cstdint>

#include "../tree/tree.h"
#include "error.h"
#include "handle.h"

using vornik::FaultOf;
using vornik::HandleOf;
using vornik::Node;
using vornik::PositionOf;
using vornik::RealFault;
using vornik::RealOf;
using vornik::Resolve;
using vornik::Root;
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

// The refusal result 0, with the sentence that tells why.
double Refused(const char* why) {
  error::Set(why);
  return 0.0;
}

VORNIK_COLD double LoadRefused(const vornik::text::LoadFault& fault) {
  if (fault.outOfMemory) return Refused(error::kMemoryRanOut);
  error::SetLoadFault(fault.offset, fault.line, fault.column, fault.what);
  return 0.0;
}

VORNIK_COLD const char* FromFault(double from) {
  switch (FaultOf(from)) {
    case RealFault::NotANumber: return error::kFromNaN;
    case RealFault::Infinite: return error::kFromInfinite;
    case RealFault::Negative: return error::kFromNegative;
    default: return error::kFromTooLarge;
  }
}

VORNIK_COLD const char* ByFault(double by) {
  switch (FaultOf(by)) {
    case RealFault::NotANumber: return error::kByNaN;
    case RealFault::Infinite: return error::kByInfinite;
    case RealFault::Negative: return error::kByNegative;
    case RealFault::TooLarge: return error::kByTooLarge;
    case RealFault::Fraction: return error::kByFraction;
  }
  return error::kByFraction;
}

}  // namespace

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
  if (!p) return Refused(error::kParentNamesNoNode);
  if (!text) return Refused(error::kTextIsNull);
  vornik::text::LoadFault fault;
  if (!tree::Load(p, text, &fault)) return LoadRefused(fault);
  error::Clear();
  return 1.0;
}

VORNIK_FLAT const char* VORNIK_CALL VornikSave(double node) {
  const Node* n = Resolve(node, Root::Accepted);
  return n ? tree::Save(n) : nullptr;
}

VORNIK_FLAT double VORNIK_CALL VornikFindChild(double parent, const char* text, double from) {
  Node* p = Resolve(parent, Root::Accepted);
  if (!p) return Refused(error::kParentNamesNoNode);
  if (!text) return Refused(error::kTextIsNull);
  std::uint32_t position;
  if (!PositionOf(from, &position)) return Refused(FromFault(from));
  Node* found;
  if (!tree::FindChild(p, text, position, &found)) return Refused(error::kFromPastTheEnd);
  error::Clear();
  return HandleOf(found);
}

const char* VORNIK_CALL VornikGetError(void) { return error::Get(); }

VORNIK_FLAT double VORNIK_CALL VornikSortChildren(double parent, double order, double by) {
  Node* p = Resolve(parent, Root::Accepted);
  if (!p) return Refused(error::kParentNamesNoNode);
  std::int64_t sign, key;
  if (!WholeOf(order, &sign) || (sign != 1 && sign != -1)) return Refused(error::kOrderNotOne);
  if (!WholeOf(by, &key) || key < tree::kOwnValue) return Refused(ByFault(by));
  tree::SortChildren(p, sign < 0, key);
  error::Clear();
  return 1.0;
}

}  // extern "C"

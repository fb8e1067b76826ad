// The store's invariant check, for debug and test builds: every record of the store read
// once, each room's own records checked by that room (slots, positions, texts, cursors).
//
// It reads only the store's own memory, so that it may run after any call, and answers
// with what is broken rather than stopping, so that the tests can damage a store and
// see each kind of damage found.
#ifndef NDEBUG

#include <cstring>

#include "cursors.h"
#include "positions.h"
#include "slots.h"
#include "store.h"
#include "texts.h"

namespace vornik {

namespace {

// The children of `holder`, walked from its first: links both ways, the count, the
// parents, every element live; their index, when they have one, and no element marked
// as a run's first when they have none. Adds the elements walked to `*walked`, and the
// runs of the index to `*runs`.
VORNIK_CHECK const char* CheckChildren(const Node& holder, std::uint64_t* walked, std::size_t* runs) {
  const ChildElement* prev = nullptr;
  std::uint32_t n = 0;
  bool marked = false;
  for (const ChildElement* e = holder.first; e; prev = e, e = e->next) {
    if (n++ == holder.count) return "a list longer than its count";
    if (!e->Live()) return "a free slot linked in a list";
    if (e->node.parent != &holder) return "a child whose parent is not its list's node";
    if (prev && e->prev != prev) return "a list whose prev links do not mirror its next links";
    marked = marked || e->StartsRun();
  }
  if (n != holder.count) return "a list shorter than its count";
  if (holder.first && holder.first->prev != prev) return "a list's first prev is not its last";
  *walked += n;
  if (positions::Indexed(holder.first)) {
    if (holder.count < positions::kShortList) return "positions: an index kept by a short list";
    return positions::Check(holder.first, holder.count, runs);
  }
  if (marked) return "positions: a mark in a list without an index";
  return nullptr;
}

}  // namespace

VORNIK_CHECK const char* CheckInvariants() noexcept {
  if (const char* broken = slots::CheckSlots()) return broken;
  if (RootNode.parent || RootNode.kind != ValueKind::None) return "the root has a parent or a value";
  if (!RootNode.first != (RootNode.count == 0)) return "the root's first child and count disagree";
  if (!cursors::NamesItsOwn(RootNode)) return "cursors: the root names a cursor not its own";
  // Every live node is linked under its parent, whose children are walked once, from
  // their first; together the walks meet every live node once.
  std::uint64_t live = 0;
  std::uint64_t walked = 0;
  std::size_t runs = 0;
  for (const ChildElement* e = slots::NextHandedOut(nullptr); e; e = slots::NextHandedOut(e)) {
    if (!e->Live()) {
      if (e->StartsRun()) return "positions: a free slot marked as a run's first";
      continue;
    }
    ++live;
    const Node& node = e->node;
    if (node.kind == ValueKind::None) return "a live node without a value";
    if (static_cast<unsigned>(node.kind) >= kinds::kCount) return "a live node of no kind";
    if (node.kind == ValueKind::String) {
      if (!node.payload.chars) return "a text without bytes";
      if (const char* broken = texts::CheckText(node.payload.chars)) return broken;
      if (!std::memchr(node.payload.chars, 0, texts::Capacity(node.payload.chars)))
        return "texts: a text with no NUL within its capacity";
    }
    if (!node.parent) return "a live node in no list";
    if (!node.first != (node.count == 0)) return "a node's first child and count disagree";
    if (!cursors::NamesItsOwn(node)) return "cursors: a node names a cursor not its own";
    if (node.parent->first == e)
      if (const char* broken = CheckChildren(*node.parent, &walked, &runs)) return broken;
  }
  if (walked != live) return "a live node missing from its parent's list";
  if (runs != positions::Runs()) return "positions: runs of no list's index";
  if (const char* broken = texts::Check()) return broken;
  return cursors::Check();
}

}  // namespace vornik

#endif

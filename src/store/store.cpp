// The node store's operations: texts, values, child lists and node teardown.
//
// Invariants of every ChildList after every operation here: `first`/`last` are null and
// `count` is 0 exactly when the list is empty; following `next` from `first` visits
// `count` elements and ends at `last`, with `prev` mirroring `next`; every linked
// element names this list as its `owner`. Unlinked elements have null links.
#include "store.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

namespace vornik {

// ---- Text ----

Text::Text() : chars(new char[1]) { chars[0] = '\0'; }

namespace {
char* CopyBytes(const char* source) {
  std::size_t length = std::strlen(source);
  char* bytes = new char[length + 1];
  std::memcpy(bytes, source, length + 1);
  return bytes;
}
}  // namespace

Text::Text(const char* source) : chars(source ? CopyBytes(source) : new char[1]{'\0'}) {}

Text::Text(const Text& other)
    : chars(other.chars ? CopyBytes(other.chars) : new char[1]{'\0'}) {}

void Text::Release() noexcept {
  delete[] chars;
  chars = nullptr;
}

// ---- NodeValue ----

NodeValue::NodeValue(const NodeValue& other) { CopyFrom(other); }

NodeValue NodeValue::FromReal(double x) {
  NodeValue value;
  value.SetReal(x);
  return value;
}

void NodeValue::Clear() noexcept {
  switch (kind) {
    case ValueKind::Real:
      delete static_cast<double*>(payload);
      break;
    case ValueKind::String:
      delete static_cast<Text*>(payload);
      break;
    case ValueKind::None:
      assert(payload == nullptr && "a None value holds no payload");
      break;
  }
  payload = nullptr;
  kind = ValueKind::None;
}

// Releases the old payload only once the new one exists.
void NodeValue::Adopt(void* newPayload, ValueKind newKind) noexcept {
  Clear();
  payload = newPayload;
  kind = newKind;
}

void NodeValue::Take(NodeValue& other) noexcept {
  Adopt(other.payload, other.kind);
  other.payload = nullptr;
  other.kind = ValueKind::None;
}

void NodeValue::SetReal(double x) { Adopt(new double(x), ValueKind::Real); }

// `text` is this call's own copy, so its storage becomes the new payload's: the value
// ends with storage no earlier call has seen, and keeps nothing of the caller's buffer.
void NodeValue::SetString(Text text) {
  Text* record = text.chars ? new Text(std::move(text)) : new Text();
  Adopt(record, ValueKind::String);
}

// `source` may be this very value: the copy is complete before anything is released.
void NodeValue::CopyFrom(const NodeValue& source) {
  switch (source.kind) {
    case ValueKind::Real: {
      const double* cell = source.AsReal();
      Adopt(new double(cell ? *cell : 0.0), ValueKind::Real);
      break;
    }
    case ValueKind::String: {
      const Text* text = source.AsText();
      Adopt(text ? new Text(*text) : new Text(), ValueKind::String);
      break;
    }
    case ValueKind::None:
      Clear();
      break;
  }
}

// ---- ChildList ----

ChildElement* ChildList::AppendCopy(const Node& prototype) {
  assert(prototype.parent == nullptr && prototype.children.count == 0 &&
         "a prototype has no parent and no children");
  ChildElement* element = new ChildElement;
  try {
    element->node.value.CopyFrom(prototype.value);
  } catch (...) {
    delete element;
    throw;
  }
  LinkLast(element);
  return element;
}

void ChildList::LinkLast(ChildElement* element) noexcept {
  element->prev = last;
  (last ? last->next : first) = element;
  last = element;
  element->owner = this;
  ++count;
}

// Takes `element` out of this list and fixes the position cursor. Where the element's
// place relative to the cursor cannot be told without a walk, the cursor is dropped.
void ChildList::Unlink(ChildElement* element) noexcept {
  assert(element->owner == this && count > 0 && "unlinking an element of another list");
  if (cursor) {
    if (element == cursor) {
      if (element->next) {
        cursor = element->next;
      } else if (element->prev) {
        cursor = element->prev;
        --cursorPos;
      } else {
        cursor = nullptr;
      }
    } else if (element->next == cursor || element == first) {
      --cursorPos;  // it stood before the cursor
    } else if (element->prev != cursor && element != last) {
      cursor = nullptr;
    }
  }
  (element->prev ? element->prev->next : first) = element->next;
  (element->next ? element->next->prev : last) = element->prev;
  --count;
  element->prev = element->next = nullptr;
  element->owner = nullptr;
}

void ChildList::Remove(ChildElement* element) noexcept {
  if (count == 0) return;
  Unlink(element);
  delete element;  // tears the node down, subtree and value included
}

bool ChildList::TransferIn(ChildElement* element) noexcept {
  if (!element || element->owner == this) return false;
  element->owner->Unlink(element);
  LinkLast(element);
  return true;
}

void ChildList::ReleaseAll() noexcept {
  ChildElement* element = first;
  first = last = cursor = nullptr;
  count = cursorPos = 0;
  while (element) {
    ChildElement* next = element->next;
    delete element;
    element = next;
  }
}

ChildElement* ChildList::At(std::uint32_t position) noexcept {
  if (position >= count) return nullptr;
  // Start from whichever known element is nearest: first, last or the cursor.
  ChildElement* element = first;
  std::uint32_t at = 0;
  std::uint32_t distance = position;
  if (count - 1 - position < distance) {
    element = last;
    at = count - 1;
    distance = count - 1 - position;
  }
  if (cursor) {
    std::uint32_t fromCursor = position > cursorPos ? position - cursorPos : cursorPos - position;
    if (fromCursor < distance) {
      element = cursor;
      at = cursorPos;
    }
  }
  for (; at < position; ++at) element = element->next;
  for (; at > position; --at) element = element->prev;
  cursor = element;
  cursorPos = position;
  return element;
}

// ---- Node ----

Node* HolderOf(ChildList* list) {
  return reinterpret_cast<Node*>(reinterpret_cast<char*>(list) - offsetof(Node, children));
}

Node::~Node() {
  ClearChildren();
  children.ReleaseAll();
  value.Clear();
}

// Releases the descendants depth first, in list order, each node after its own
// descendants, with no recursion and no memory: the loop descends along first children
// and climbs back through the owner of the leaf it releases.
void Node::ClearChildren() noexcept {
  Node* current = this;
  // Invariant: `current` is this node or a descendant of it, and every node released
  // so far came before `current` in the order above.
  for (;;) {
    if (ChildElement* firstChild = current->children.first) {
      current = &firstChild->node;
      continue;
    }
    if (current == this) return;
    ChildElement* leaf = ElementOf(current);
    ChildList* list = leaf->owner;
    current = HolderOf(list);
    list->Remove(leaf);  // a leaf: its teardown releases only its value
  }
}

// The element is appended from an empty prototype, so it is the only allocation, and
// the new node then takes `initial` over instead of holding a copy of a copy of it.
Node* Node::CreateChild(NodeValue&& initial) {
  const Node prototype;
  ChildElement* element = children.AppendCopy(prototype);
  element->node.value.Take(initial);
  element->node.parent = this;
  return &element->node;
}

static_assert(offsetof(ChildElement, node) == 0, "an element and its node share one address");

}  // namespace vornik

// A node's value: a real kept as its bits, a text in a block of its own (texts.h), or a
// kind alone (null, false, true, an array, an object), which carries no payload.
//
// A node's `kind` says which member of its payload is in use, and a String's `chars` is
// always the bytes of a live block, which the value owns: every setter releases the old
// block only once the new value is in hand, so that running out of memory leaves the
// value as it was.
#include <cassert>
#include <cstring>

#include "release.h"
#include "store.h"
#include "texts.h"

namespace vornik {
namespace {

// A text is rewritten in place when the new one fits and leaves at most its own size
// plus this much unused; a much shorter text gets a block of its own size.
constexpr std::size_t kSlack = 64;

}  // namespace

void Node::ClearValue() noexcept {
  if (kind == ValueKind::String) ReleaseText(payload.chars);
  payload = Payload();
  kind = ValueKind::None;
}

void Node::SetReal(std::uint64_t bits) noexcept {
  ClearValue();
  std::memcpy(payload.realBytes, &bits, sizeof bits);
  kind = ValueKind::Real;
}

std::uint64_t Node::Real() const noexcept {
  std::uint64_t bits = 0;
  if (kind == ValueKind::Real) std::memcpy(&bits, payload.realBytes, sizeof bits);
  return bits;
}

const char* Node::Chars() const noexcept { return kind == ValueKind::String ? payload.chars : nullptr; }

// `text` may point into this value's own text: it is moved in place with memmove, or
// copied into the new block before the old one is released.
bool Node::SetString(const char* text) noexcept {
  const char* source = text ? text : "";
  const std::size_t size = std::strlen(source) + 1;
  if (kind == ValueKind::String) {
    const std::size_t capacity = texts::Capacity(payload.chars);
    if (size <= capacity && capacity - size <= size + kSlack) {
      std::memmove(payload.chars, source, size);
      return true;
    }
  }
  char* chars = texts::Make(size);
  if (!chars) return false;
  std::memcpy(chars, source, size);
  ClearValue();
  payload.chars = chars;
  kind = ValueKind::String;
  return true;
}

std::size_t Node::TextCapacity() const noexcept {
  return kind == ValueKind::String ? texts::Capacity(payload.chars) : 0;
}

const char* Node::TextBlockEnd() const noexcept {
  if (kind != ValueKind::String) return nullptr;
  return texts::BlockEnd(payload.chars);
}

char* Node::MakeText(std::size_t length) noexcept {
  char* chars = texts::Make(length + 1);
  if (!chars) return nullptr;
  chars[length] = '\0';
  ClearValue();
  payload.chars = chars;
  kind = ValueKind::String;
  return chars;
}

void Node::SetKind(ValueKind to) noexcept {
  assert(HasNoPayload(to) && "a kind given alone carries no payload");
  ClearValue();
  kind = to;
}

// A kind with no payload is copied as it is.
bool Node::CopyValueFrom(const Node& other) noexcept {
  if (other.kind == ValueKind::String) return SetString(other.payload.chars);
  ClearValue();
  // Copied as bytes, so that every real keeps its bits.
  if (other.kind == ValueKind::Real) std::memcpy(payload.realBytes, other.payload.realBytes, sizeof payload.realBytes);
  kind = other.kind;
  return true;
}

}  // namespace vornik

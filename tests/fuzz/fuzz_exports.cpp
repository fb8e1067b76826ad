// libFuzzer target: input bytes become calls of the exports. After each call the
// answer is compared with the reference model and the store's records are checked
// against their invariants; every eighth call the whole tree is read back through the
// exports and compared with the model. A call can be made with an allocation armed to
// fail. Handles come from the model's live set, or are the root (0, -0 or its own
// handle; 0 names no node while VornikSetZeroIsRoot has it so), the handle of a node
// the model saw removed, or a forged one (the shared bad-handle table: inside a node, a
// text, this program's memory, an unmapped page, the root's own address, ...).
//
// Input layout, one call after another: an operation byte, whose low six bits are the
// export's ordinal (a number that names no export makes no call and reads nothing
// more) and whose top two bits, when not 0, make the allocation with that number (1 to
// 3) and all after it fail; then the arguments, each read from the next bytes as its
// kind in the table of exports asks: a handle one byte, a position one byte, a real
// eight, an order, a field, a switch, a kind of value, flags or an indent one. SetString's
// text is a fixed one, null, the node's own,
// or the next bytes (up to the first NUL); FindChild's a fixed one, null, or a child's
// own; FindPath's a fixed one, null, the next bytes (up to the first NUL), or a walk down
// the model's tree, a byte a segment. Load's text is the last saved text (its first byte below 32) or
// the next bytes (that byte giving how many, up to the first NUL): fuzz bytes handed to
// the reader, refused or loaded; a loaded node (but a null, whose text loads as its
// children) is then saved, loaded again beside itself, saved again to the same text,
// written as ordinary JSON, and removed. LoadJSON's text is the next bytes (the first
// giving how many, 255 for null), its flags one byte; a JSON value read is then saved in
// the text format, which the model reads back. Numbering by ordinal keeps the meaning of
// a stored input when an export is added.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "boundary/handle.h"
#include "common/failing_alloc.h"
#include "model.h"
#include "reliability/linked.h"
#include "store/store.h"
#include "tree/tree.h"
#include "vornik.h"

namespace {

struct Reader {
  const std::uint8_t* at;
  std::size_t left;
  std::uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *at++;
  }
};

[[noreturn]] void Fail(const std::string& what, std::size_t step) {
  std::fprintf(stderr, "fuzz: call %zu: %s\n", step, what.c_str());
  std::abort();
}

// The store's own invariants, checked by the store itself (every list's links, count
// and parents, every live node's value and name, every slot, the release queue and the
// cursors; the root holds no value) after every call: each input starts from a fresh
// store, so the check, which reads every slot handed out, stays small. Then the nodes below the root are counted by a walk of the tree's
// own links, which stops past `limit`. Returns the number of nodes.
std::size_t CheckStore(std::size_t limit, std::size_t step) {
  using vornik::Node;
  if (const char* broken = vornik::CheckInvariants()) Fail(std::string("the store: ") + broken, step);
  const Node* root = &vornik::RootNode;
  std::size_t nodes = 0;
  for (const Node* at = root->FirstChild(); at;) {
    if (++nodes > limit) Fail("more nodes in the store than the model has", step);
    if (const Node* child = at->FirstChild()) {
      at = child;
      continue;
    }
    while (at != root && !at->NextSibling()) at = at->parent;
    at = at == root ? nullptr : at->NextSibling();
  }
  return nodes;
}

// Copies and loads of saved texts can double the tree with each call: past this many
// nodes a copy asks for an index instead, and a load reads the input's bytes.
constexpr std::size_t kGrowthLimit = 2000;

const char* const kTexts[] = {"", "a", "text", "\xC3\xA9t\xC3\xA9", "\x01\x7F\x80\xFF", "0"};
const char* const kPaths[] = {"", "/", "/0", "/-", "/00", "/~", "/~2", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const model::Api api = reliability::LinkedApi();
  model::Tree tree(&api);
  tree.TrustLoads(false);
  std::deque<std::string> texts;  // the input's own texts, alive for the whole input
  Reader in{data, size};
  std::string why;
  // Each input starts as a fresh load of the library: a small store to check after every
  // call, and forged handles met first thing.
  vornik::tree::ReleaseAll(&vornik::RootNode);
  vornik::SetZeroIsRoot(true);

  // Forged handles from this program's own memory, the root's address, an unmapped
  // page and the texts the library lent; removed nodes' handles come from the model.
  static int staticVariable;
  static const double unmapped = [] {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 0.0;
    munmap(page, 4096);
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(page));
  }();
  // A position: mostly within or just past the parent's children, or an odd real.
  auto index = [&](double parent) -> double {
    std::uint8_t b = in.Byte();
    const model::Tree::Node* n = tree.Find(parent);
    double count = n ? static_cast<double>(n->children.size()) : 0;
    static const double odd[] = {-0.0, -0.5, 0.5, 1.99, 4294967296.0, -1, 1e300};
    if (b < 224) return b % (static_cast<std::uint32_t>(count) + 2);
    if (b < 231) return odd[b - 224];
    if (b < 240) return count + (b - 231) * 0.25;
    return model::BadHandle(b - 240, 0);  // NaN and infinities among others
  };
  // A text of the input's next bytes, up to `length` of them or the first NUL.
  auto bytesOfInput = [&](std::uint8_t length) {
    std::string bytes;
    for (; length && in.left; --length) {
      const char ch = static_cast<char>(in.Byte());
      if (!ch) break;
      bytes += ch;
    }
    texts.push_back(bytes);
    return texts.back().c_str();
  };
  // A path of up to `steps` segments down the model's tree from `from`, each read from the
  // next byte: a child's position, or at an Object the escaped key of a member; a byte
  // from 240 on ends it with a segment that misses or is no position.
  auto pathDown = [&](double from, unsigned steps) {
    std::string path;
    const model::Tree::Node* n = tree.Find(from);
    for (; n && steps; --steps) {
      const std::uint8_t b = in.Byte();
      if (b >= 240 || n->children.empty()) {
        static const char* const kMisses[] = {"/-", "/01", "/4294967296", "/", "/absent", "/~1"};
        path += kMisses[b % 6];
        break;
      }
      const std::size_t at = b % n->children.size();
      const model::Tree::Node* child = tree.Find(n->children[at]);
      if (n->type == model::path::kObject && child->type == 2) {
        path += "/" + model::path::Escaped(child->text);
        n = child->children.empty() ? nullptr : tree.Find(child->children[0]);
      } else {
        path += "/" + std::to_string(at);
        n = child;
      }
    }
    texts.push_back(path);
    return texts.back().c_str();
  };
  auto handle = [&](bool rootLikely) -> double {
    std::uint8_t b = in.Byte();
    const std::vector<double>& live = tree.Live();
    const std::vector<double>& released = tree.Released();
    if (live.empty() || b < (rootLikely ? 48 : 12)) return (b & 3) == 3 ? model::kRootHandle : b & 1 ? -0.0 : 0.0;
    double some = live[b % live.size()];
    if (b >= 220 && b < 236 && !released.empty()) return released[b % released.size()];
    if (b >= 236) {  // twenty picks over the cases
      bad_handle_from from = {};
      from.live = some;
      if (const model::Tree::Node* n = tree.Find(some); n && n->lent)
        from.text = static_cast<double>(reinterpret_cast<std::uintptr_t>(n->lent));
      from.host_data = static_cast<double>(reinterpret_cast<std::uintptr_t>(&staticVariable));
      from.unmapped = unmapped;
      from.root = static_cast<double>(reinterpret_cast<std::uintptr_t>(&vornik::RootNode));
      return model::BadHandle(b - 236, from);
    }
    return some;
  };

  for (std::size_t step = 0; in.left; ++step) {
    const std::uint8_t op = in.Byte();
    const unsigned ordinal = op & 63;
    if (ordinal < 1 || ordinal > model::kExportCount) continue;  // names no export: no call
    model::Call c;
    c.what = static_cast<model::Export>(ordinal - 1);
    // The arguments, each read as its kind asks; reals fill a, b and index in order.
    double* reals[] = {&c.a, &c.b, &c.index};
    std::size_t real = 0;
    for (const model::Argument& argument : model::Arguments(c.what)) {
      switch (argument.kind) {
        case VORNIK_ARG_NODE_OR_ROOT: *reals[real++] = handle(true); break;
        case VORNIK_ARG_NODE: *reals[real++] = handle(false); break;
        case VORNIK_ARG_CHILD_POSITION:
        case VORNIK_ARG_INSERT_POSITION:
        case VORNIK_ARG_MOVE_POSITION: *reals[real++] = index(c.a); break;
        case VORNIK_ARG_REAL: {
          std::uint64_t bits = 0;
          for (int i = 0; i < 8; ++i) bits = bits << 8 | in.Byte();
          *reals[real++] = model::FromBits(bits);
          break;
        }
        case VORNIK_ARG_STORED_TEXT: {
          std::uint8_t b = in.Byte();
          const model::Tree::Node* own = tree.Find(c.a);
          if (b < 6) {
            c.text = kTexts[b];
          } else if (b == 6) {
            c.text = nullptr;
          } else if (b < 10 && own && own->lent) {
            c.text = own->lent;  // the node's own text
          } else {
            c.text = bytesOfInput(b % 48);
          }
          break;
        }
        case VORNIK_ARG_FROM_POSITION: *reals[real++] = index(c.a); break;
        case VORNIK_ARG_ORDER: {
          static const double kOrders[] = {1, -1, 0, 2, 0.5, -0.0};
          const std::uint8_t order = in.Byte();
          *reals[real++] = order < 240 ? kOrders[order % 2] : kOrders[order % 6];
          break;
        }
        case VORNIK_ARG_FIELD: {
          static const double kBys[] = {-1, 0, 1, 2, -2, 0.5, -0.0, 4294967296.0};
          const std::uint8_t by = in.Byte();
          *reals[real++] = by < 224 ? kBys[by % 4] : by < 240 ? kBys[by % 8] : model::BadHandle(by - 240, 0);
          break;
        }
        case VORNIK_ARG_VALUE_KIND: {  // mostly 3 to 7, else one of the kinds refused
          static const double kRefused[] = {0, 1, 2, 8, -3, 3.5, -0.0, 7.000000000000001};
          const std::uint8_t kind = in.Byte();
          *reals[real++] = kind < 224 ? 3 + kind % 5 : kind < 240 ? kRefused[kind % 8] : model::BadHandle(kind - 240, 0);
          break;
        }
        case VORNIK_ARG_READ_TEXT: {  // a fixed text, null, or a child's own text
          const std::uint8_t b = in.Byte();
          const model::Tree::Node* p = tree.Find(c.a);
          if (b < 6) {
            c.text = kTexts[b];
          } else if (b == 6 || !p || p->children.empty()) {
            c.text = nullptr;
          } else {
            const model::Tree::Node* child = tree.Find(p->children[b % p->children.size()]);
            c.text = child->lent ? child->lent : kTexts[b % 6];
          }
          break;
        }
        case VORNIK_ARG_PATH: {  // a fixed path, null, the input's bytes, or a walk down the model
          const std::uint8_t b = in.Byte();
          if (b < 8) {
            c.text = kPaths[b];
          } else if (b == 8) {
            c.text = nullptr;
          } else if (b < 64) {
            c.text = bytesOfInput(b % 48);
          } else {
            c.text = pathDown(c.a, b % 6);
          }
          break;
        }
        case VORNIK_ARG_SWITCH: {
          static const double kSwitches[] = {0, 1, -0.0, 2, 0.5, -1, 1e300, 4294967297.0};
          const std::uint8_t yes = in.Byte();
          *reals[real++] = yes < 240 ? kSwitches[yes % 2] : yes < 248 ? kSwitches[yes % 8] : model::BadHandle(yes - 248, 0);
          break;
        }
        case VORNIK_ARG_JSON_TEXT: {  // the next bytes (the first giving how many); null for 255
          const std::uint8_t length = in.Byte();
          c.text = length == 255 ? nullptr : bytesOfInput(length);
          break;
        }
        case VORNIK_ARG_JSON_FLAGS: {
          static const double kFlags[] = {0, 1, 2, 3, 4, -1, 0.5, -0.0};
          const std::uint8_t flags = in.Byte();
          *reals[real++] = flags < 240 ? kFlags[flags % 4] : kFlags[flags % 8];
          break;
        }
        case VORNIK_ARG_INDENT: {  // mostly 0 to 8, or a value refused
          static const double kOdd[] = {9, -1, 0.5, -0.0, 8.5, 4294967296.0};
          const std::uint8_t b = in.Byte();
          *reals[real++] = b < 216 ? b % 9 : b < 240 ? kOdd[b % 6] : model::BadHandle(b - 240, 0);
          break;
        }
        case VORNIK_ARG_TREE_TEXT: {
          std::uint8_t length = in.Byte();
          if (length < 32 && !tree.LastSaved().empty() && tree.Size() < kGrowthLimit) {
            c.text = tree.LastSaved().c_str();
          } else {
            c.text = bytesOfInput(length);
          }
          break;
        }
      }
    }
    if (c.text) c.textBytes = c.text;
    // A copy of a large tree could double it: ask for a position instead.
    if (c.what == model::kCopyNode && tree.Size() >= kGrowthLimit) c.what = model::kGetIndex;

    const model::Tree::Node* parent = c.what == model::kLoad ? tree.Find(c.a) : nullptr;
    const std::size_t childrenBefore = parent ? parent->children.size() : 0;
    const std::size_t refused = failing_alloc::Refused();
    if (op >> 6) failing_alloc::FailFrom(op >> 6);
    model::Result got = model::Perform(api, c);
    failing_alloc::Disarm();
    const bool outOfMemory = failing_alloc::Refused() != refused;

    if (!tree.Apply(c, got, outOfMemory, &why)) Fail(model::Describe(c) + ": " + why, step);
    if (CheckStore(tree.Size(), step) != tree.Size()) Fail("the store and the model differ in size", step);
    // A null saved at the top of a text loads as its children, not as itself.
    if (parent && got.number == 1 && tree.Find(c.a)->children.size() > childrenBefore &&
        tree.Find(tree.Find(c.a)->children.back())->type != 3) {
      // The last node loaded, saved and loaded again beside itself, reads back the same.
      auto apply = [&](const model::Call& call) {
        model::Result r = model::Perform(api, call);
        if (!tree.Apply(call, r, false, &why)) Fail("round trip: " + model::Describe(call) + ": " + why, step);
        return r;
      };
      const double loaded = tree.Find(c.a)->children.back();
      const std::string saved = apply(model::MakeCall(model::kSave, loaded)).text;
      if (apply(model::MakeCall(model::kLoad, c.a, 0, tree.LastSaved().c_str())).number != 1)
        Fail("a saved text was not loaded again", step);
      const double again = tree.Find(c.a)->children.back();
      if (saved != apply(model::MakeCall(model::kSave, again)).text) Fail("a loaded text saved differently", step);
      // What was read, written as ordinary JSON too, with no layout and with one: the
      // model says whether it has a JSON form and what its text is.
      apply(model::MakeCall(model::kSaveJSON, again, 0));
      apply(model::MakeCall(model::kSaveJSON, again, 2));
      apply(model::MakeCall(model::kDestroy, again));
      if (CheckStore(tree.Size(), step) != tree.Size()) Fail("the store and the model differ in size", step);
    }
    if (c.what == model::kLoadJSON && got.number != 0) {
      // The value read is written in the text format, which the model reads back.
      const model::Call save = model::MakeCall(model::kSave, got.number);
      if (!tree.Apply(save, model::Perform(api, save), false, &why)) Fail("saving a JSON value read: " + why, step);
    }
    if ((tree.Size() < 8 || step % 8 == 0) && !tree.Matches(api, &why)) Fail(why, step);
  }
  if (!tree.Matches(api, &why)) Fail(why, size);
  api.Free(model::kRootHandle);
  if (CheckStore(0, size) != 0) Fail("nodes left after freeing the root", size);
  return 0;
}

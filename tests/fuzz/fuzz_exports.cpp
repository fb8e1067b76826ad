// libFuzzer target: input bytes become calls of the exports. After each call the
// answer is compared with the reference model and the store's records are checked
// against their invariants; every eighth call the whole tree is read back through the
// exports and compared with the model. A call can be made with an allocation armed to
// fail. Handles come from the model's live set, or are the root, the handle of a node
// the model saw removed, or a forged one (the shared bad-handle table: inside a node, a
// text, this program's memory, an unmapped page, the root's own address, ...).
//
// Input layout, one call after another: an operation byte (low five bits: the export by
// ordinal - 1, 21-31 standing for Create, SetString, CaptureChild, GetChild,
// InsertChild, CaptureChildAt, Load, Save, CopyNode, Create and GetIndex again; bit 7:
// fail allocation 1 + bits 5-6), then the arguments, each taken from the next bytes.
// Load's text is the last saved text (its first byte below 32) or the next bytes
// (that byte giving how many, up to the first NUL): fuzz bytes handed to the reader,
// refused or loaded; a loaded node is then saved, loaded again beside itself, saved
// again to the same text, and removed.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "boundary/handle.h"
#include "failing_alloc.h"
#include "model.h"
#include "reliability/linked.h"
#include "store/store.h"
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
// cursors; the root holds no value) after every eighth call and whenever the tree is
// empty: the check reads every slot handed out, held-back ones included, so it costs far
// more than a call. Then the nodes below the root are counted by a walk of the tree's
// own links, which stops past `limit`. Returns the number of nodes.
std::size_t CheckStore(std::size_t limit, std::size_t step) {
  using vornik::Node;
  if (step % 8 == 0 || limit == 0)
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const model::Api api = reliability::LinkedApi();
  model::Tree tree(&api);
  tree.TrustLoads(false);
  std::deque<std::string> texts;  // the input's own texts, alive for the whole input
  Reader in{data, size};
  std::string why;
  api.Free(0);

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
  auto handle = [&](bool rootLikely) -> double {
    std::uint8_t b = in.Byte();
    const std::vector<double>& live = tree.Live();
    const std::vector<double>& released = tree.Released();
    if (live.empty() || b < (rootLikely ? 48 : 12)) return b & 1 ? -0.0 : 0.0;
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
    std::uint8_t op = in.Byte();
    static const model::Export kExtra[] = {model::kCreate,         model::kSetString, model::kCaptureChild,
                                           model::kGetChild,       model::kInsertChild, model::kCaptureChildAt,
                                           model::kLoad,           model::kSave,      model::kCopyNode,
                                           model::kCreate,         model::kGetIndex};
    static_assert(model::kExportCount + sizeof kExtra / sizeof kExtra[0] == 32, "every five-bit code is a call");
    model::Export what = (op & 31) < model::kExportCount ? static_cast<model::Export>(op & 31)
                                                         : kExtra[(op & 31) - model::kExportCount];
    model::Call c;
    c.what = what;
    switch (what) {
      case model::kCaptureChild:
        c.a = handle(true);
        c.b = handle(false);
        break;
      case model::kCreate:
      case model::kFree:
        c.a = handle(true);
        break;
      case model::kGetChild:
      case model::kInsertChild:
        c.a = handle(true);
        c.b = index(c.a);
        break;
      case model::kCaptureChildAt:
        c.a = handle(true);
        c.b = handle(false);
        c.index = index(c.a);
        break;
      case model::kCopyNode:
        c.a = handle(false);
        c.b = handle(true);
        if (tree.Size() >= kGrowthLimit) c.what = model::kGetIndex;
        break;
      case model::kSave:
        c.a = handle(true);
        break;
      case model::kGetVersion:
        break;
      case model::kLoad: {
        c.a = handle(true);
        std::uint8_t length = in.Byte();
        if (length < 32 && !tree.LastSaved().empty() && tree.Size() < kGrowthLimit) {
          c.text = tree.LastSaved().c_str();
        } else {
          std::string bytes;
          for (; length && in.left; --length) {
            char ch = static_cast<char>(in.Byte());
            if (!ch) break;
            bytes += ch;
          }
          texts.push_back(bytes);
          c.text = texts.back().c_str();
        }
        c.textBytes = c.text;
        break;
      }
      case model::kSetReal: {
        c.a = handle(false);
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | in.Byte();
        c.b = model::FromBits(bits);
        break;
      }
      case model::kSetString: {
        c.a = handle(false);
        std::uint8_t b = in.Byte();
        const model::Tree::Node* own = tree.Find(c.a);
        if (b < 6) {
          c.text = kTexts[b];
        } else if (b == 6) {
          c.text = nullptr;
        } else if (b < 10 && own && own->lent) {
          c.text = own->lent;  // the node's own text
        } else {
          std::string bytes;
          for (std::uint8_t length = b % 48; length && in.left; --length) {
            char ch = static_cast<char>(in.Byte());
            if (!ch) break;
            bytes += ch;
          }
          texts.push_back(bytes);
          c.text = texts.back().c_str();
        }
        if (c.text) c.textBytes = c.text;
        break;
      }
      default:
        c.a = handle(false);
        break;
    }

    const model::Tree::Node* parent = c.what == model::kLoad ? tree.Find(c.a) : nullptr;
    const std::size_t childrenBefore = parent ? parent->children.size() : 0;
    const std::size_t refused = failing_alloc::Refused();
    if (op & 0x80) failing_alloc::FailFrom(1 + ((op >> 5) & 3));
    model::Result got = model::Perform(api, c);
    failing_alloc::Disarm();
    const bool outOfMemory = failing_alloc::Refused() != refused;

    if (!tree.Apply(c, got, outOfMemory, &why)) Fail(model::Describe(c) + ": " + why, step);
    if (CheckStore(tree.Size(), step) != tree.Size()) Fail("the store and the model differ in size", step);
    if (parent && got.number == 1 && tree.Find(c.a)->children.size() > childrenBefore) {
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
      apply(model::MakeCall(model::kDestroy, again));
      if (CheckStore(tree.Size(), step) != tree.Size()) Fail("the store and the model differ in size", step);
    }
    if ((tree.Size() < 8 || step % 8 == 0) && !tree.Matches(api, &why)) Fail(why, step);
  }
  if (!tree.Matches(api, &why)) Fail(why, size);
  api.Free(0);
  if (CheckStore(0, size) != 0) Fail("nodes left after freeing the root", size);
  return 0;
}

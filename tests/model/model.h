// A reference model of the tree, kept apart from the library's code, and a seeded
// generator of export calls to compare the two with. Header only, plain C++17, so the
// same model runs linked into a native test and inside a host program that loads the
// shipped library by path (Windows DLLs under Wine included).
//
// The model keeps each node as a record in a map keyed by its handle: parent handle,
// children as a vector of handles, the value (kind, real, text bytes) and the text
// pointer the library last lent for it. The root is the record under key 0. Everything
// the generator decides depends on the seed and on the model's shape only, never on the
// handle values, so one seed gives the same calls on every platform.
#ifndef VORNIK_MODEL_H
#define VORNIK_MODEL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bad_handles.h"
#include "export_list.h"
#include "vornik.h"

namespace model {

// The twelve exports as plain function pointers, one member per export
// (api.Create, ...): taken from the linked library, or looked up in a loaded one.
struct Api {
  VORNIK_EXPORTS(VORNIK_EXPORT_POINTER)
};

// The exports by ordinal - 1.
enum Export : int {
#define MODEL_EXPORT_ENUM(ordinal, name, result, parameters) k##name = (ordinal)-1,
  VORNIK_EXPORTS(MODEL_EXPORT_ENUM)
#undef MODEL_EXPORT_ENUM
  kExportCount
};
static_assert(kExportCount == VORNIK_EXPORT_COUNT, "the export list counts every export");

inline const char* ExportName(Export e) {
  static const char* const names[kExportCount] = {
#define MODEL_EXPORT_NAME(ordinal, name, result, parameters) #name,
      VORNIK_EXPORTS(MODEL_EXPORT_NAME)
#undef MODEL_EXPORT_NAME
  };
  return e >= 0 && e < kExportCount ? names[e] : "?";
}

// One call: `a` is the first real argument, `b` the second (CaptureChild's child,
// GetChild's index, SetReal's value). `text` is what SetString is handed; `textBytes`
// is its content read before the call (the call may release the buffer when it points
// into the node's own text).
struct Call {
  Export what = kChilds;
  double a = 0;
  double b = 0;
  const char* text = nullptr;
  std::string textBytes;
};

inline Call MakeCall(Export what, double a, double b = 0, const char* text = nullptr) {
  Call c;
  c.what = what;
  c.a = a;
  c.b = b;
  c.text = text;
  if (text) c.textBytes = text;
  return c;
}

struct Result {
  double number = 0;
  const char* text = nullptr;  // GetString only
};

inline Result Perform(const Api& api, const Call& c) {
  Result r;
  switch (c.what) {
    case kCaptureChild: r.number = api.CaptureChild(c.a, c.b); break;
    case kChilds: r.number = api.Childs(c.a); break;
    case kCreate: r.number = api.Create(c.a); break;
    case kDestroy: r.number = api.Destroy(c.a); break;
    case kFree: r.number = api.Free(c.a); break;
    case kGetChild: r.number = api.GetChild(c.a, c.b); break;
    case kGetParent: r.number = api.GetParent(c.a); break;
    case kGetReal: r.number = api.GetReal(c.a); break;
    case kGetString: r.text = api.GetString(c.a); break;
    case kGetType: r.number = api.GetType(c.a); break;
    case kSetReal: r.number = api.SetReal(c.a, c.b); break;
    case kSetString: r.number = api.SetString(c.a, c.text); break;
    default: break;
  }
  return r;
}

inline bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

inline std::string Real(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g [%016llx]", x, static_cast<unsigned long long>(bits));
  return buffer;
}

inline std::string Describe(const Call& c) {
  std::string s = std::string("Vornik") + ExportName(c.what) + "(" + Real(c.a);
  if (c.what == kCaptureChild || c.what == kGetChild || c.what == kSetReal) s += ", " + Real(c.b);
  if (c.what == kSetString) s += c.text ? ", \"" + c.textBytes.substr(0, 40) + "\"" : ", null";
  return s + ")";
}

// The refusal result of each export: 0, and null for GetString.
inline bool IsRefusal(const Call& c, const Result& r) {
  return c.what == kGetString ? r.text == nullptr : SameBits(r.number, 0.0);
}

class Tree {
 public:
  struct Node {
    double parent = 0;
    std::vector<double> children;
    int type = 1;  // 1 real, 2 text; 0 for the root
    double real = 0;
    std::string text;
    const char* lent = nullptr;  // the text pointer last returned, until the value is set
  };

  Tree() { Clear(); }

  void Clear() {
    nodes_.clear();
    live_.clear();
    slot_.clear();
    nodes_[0.0].type = 0;
  }

  // The record a handle names: the root for ±0, null for anything not alive.
  const Node* Find(double h) const {
    auto it = nodes_.find(h == 0 ? 0.0 : h);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  Node* Find(double h) { return const_cast<Node*>(static_cast<const Tree*>(this)->Find(h)); }

  // The live handles, root excluded, in an order that depends on the calls only.
  const std::vector<double>& Live() const { return live_; }
  std::size_t Size() const { return live_.size(); }

  // Applies `c` to the model and says whether `got`, the library's answer, is the
  // expected one. `outOfMemory`: an allocation failed during the call, so the answer
  // must be the refusal and the model stays as it was.
  bool Apply(const Call& c, const Result& got, bool outOfMemory, std::string* why) {
    if (outOfMemory) {
      if (!IsRefusal(c, got)) return Fail(why, "an allocation failed but the call was not refused");
      return true;
    }
    switch (c.what) {
      case kCaptureChild: return ApplyCapture(c.a, c.b, got.number, why);
      case kChilds: {
        const Node* n = Find(c.a);
        return Expect(why, got.number, n ? static_cast<double>(n->children.size()) : 0.0);
      }
      case kCreate: return ApplyCreate(c.a, got.number, why);
      case kDestroy: {
        Node* n = c.a == 0 ? nullptr : Find(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        Detach(c.a);
        Remove(c.a);
        return true;
      }
      case kFree: {
        Node* n = Find(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        std::vector<double> children;
        children.swap(n->children);
        for (double child : children) Remove(child);
        return true;
      }
      case kGetChild: {
        const Node* n = Find(c.a);
        double expected = 0;
        if (n && c.b >= 0.0 && c.b < 4294967296.0) {
          std::uint64_t position = static_cast<std::uint64_t>(c.b);
          if (position < n->children.size()) expected = n->children[position];
        }
        return Expect(why, got.number, expected);
      }
      case kGetParent: {
        const Node* n = c.a == 0 ? nullptr : Find(c.a);
        return Expect(why, got.number, n ? n->parent : 0.0);
      }
      case kGetReal: {
        const Node* n = c.a == 0 ? nullptr : Find(c.a);
        return Expect(why, got.number, n && n->type == 1 ? n->real : 0.0);
      }
      case kGetString: {
        Node* n = c.a == 0 ? nullptr : Find(c.a);
        return CheckText(n, got.text, why);
      }
      case kGetType: {
        const Node* n = c.a == 0 ? nullptr : Find(c.a);
        return Expect(why, got.number, n ? static_cast<double>(n->type) : 0.0);
      }
      case kSetReal: {
        Node* n = c.a == 0 ? nullptr : Find(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        n->type = 1;
        n->real = c.b;
        n->text.clear();
        n->lent = nullptr;
        return true;
      }
      case kSetString: {
        Node* n = c.a == 0 ? nullptr : Find(c.a);
        if (!n) return Expect(why, got.number, 0.0);
        if (!Expect(why, got.number, 1.0)) return false;
        n->type = 2;
        n->real = 0;
        n->text = c.textBytes;
        n->lent = nullptr;
        return true;
      }
      default: return Fail(why, "unknown export");
    }
  }

  // Reads the whole library tree through the exports and compares it with the model:
  // order of children, parent links, kinds, reals bit for bit, text bytes, and that a
  // text pointer once lent is lent again.
  bool Matches(const Api& api, std::string* why) {
    std::vector<double> pending(1, 0.0);
    std::size_t seen = 0;
    while (!pending.empty()) {
      double h = pending.back();
      pending.pop_back();
      Node& n = *Find(h);
      double count = api.Childs(h);
      if (!SameBits(count, static_cast<double>(n.children.size())))
        return Fail(why, "node " + Real(h) + ": Childs " + Real(count) + ", model " +
                             std::to_string(n.children.size()));
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        double child = api.GetChild(h, static_cast<double>(i));
        if (!SameBits(child, n.children[i]))
          return Fail(why, "node " + Real(h) + ": child " + std::to_string(i) + " is " +
                               Real(child) + ", model " + Real(n.children[i]));
        pending.push_back(child);
      }
      if (api.GetChild(h, count) != 0) return Fail(why, "node " + Real(h) + ": a child past the end");
      if (h == 0) {
        if (api.GetParent(0) != 0 || api.GetType(0) != 0 || api.GetReal(0) != 0 ||
            api.GetString(0) != nullptr)
          return Fail(why, "the root answers as if it held a value");
        continue;
      }
      ++seen;
      double parent = api.GetParent(h);
      if (!SameBits(parent, n.parent))
        return Fail(why, "node " + Real(h) + ": parent " + Real(parent) + ", model " + Real(n.parent));
      double type = api.GetType(h);
      if (type != n.type) return Fail(why, "node " + Real(h) + ": type " + Real(type));
      double real = api.GetReal(h);
      if (!SameBits(real, n.type == 1 ? n.real : 0.0))
        return Fail(why, "node " + Real(h) + ": real " + Real(real) + ", model " + Real(n.real));
      if (!CheckText(&n, api.GetString(h), why)) return Fail(why, "node " + Real(h) + ": " + *why);
    }
    if (seen != live_.size()) return Fail(why, "the walk met " + std::to_string(seen) + " nodes, model " +
                                                   std::to_string(live_.size()));
    return true;
  }

 private:
  static bool Fail(std::string* why, const std::string& what) {
    if (why) *why = what;
    return false;
  }
  static bool Expect(std::string* why, double got, double expected) {
    if (SameBits(got, expected)) return true;
    return Fail(why, "returned " + Real(got) + ", model expects " + Real(expected));
  }

  bool CheckText(Node* n, const char* got, std::string* why) {
    if (!n || n->type != 2) {
      if (got) return Fail(why, "a text where the model has none");
      return true;
    }
    if (!got) return Fail(why, "no text where the model has \"" + n->text + "\"");
    if (n->text != got) return Fail(why, "text \"" + std::string(got) + "\", model \"" + n->text + "\"");
    if (n->lent && n->lent != got) return Fail(why, "the text pointer changed without a set");
    n->lent = got;
    return true;
  }

  bool ApplyCreate(double parent, double got, std::string* why) {
    Node* p = Find(parent);
    if (!p) return Expect(why, got, 0.0);
    if (!(got > 0) || got != static_cast<double>(static_cast<std::uint64_t>(got)))
      return Fail(why, "a new node's handle " + Real(got) + " is not a positive whole number");
    if (Find(got)) return Fail(why, "a new node's handle " + Real(got) + " names a live node");
    p->children.push_back(got);
    Node& n = nodes_[got];
    n.parent = parent == 0 ? 0.0 : parent;
    slot_[got] = live_.size();
    live_.push_back(got);
    return true;
  }

  bool ApplyCapture(double newParent, double child, double got, std::string* why) {
    Node* p = Find(newParent);
    Node* c = child == 0 ? nullptr : Find(child);
    if (!p || !c) return Expect(why, got, 0.0);
    double pKey = newParent == 0 ? 0.0 : newParent;
    if (c->parent == pKey || pKey == child) return Expect(why, got, 0.0);
    if (!Expect(why, got, 1.0)) return false;
    bool inside = false;
    for (double up = pKey; up != 0; up = Find(up)->parent)
      if (up == child) inside = true;
    double oldParent = c->parent;
    if (inside) {
      Node& old = *Find(oldParent);
      for (double grandchild : c->children) {
        old.children.push_back(grandchild);
        Find(grandchild)->parent = oldParent;
      }
      c->children.clear();
    }
    Detach(child);
    p->children.push_back(child);
    c->parent = pKey;
    return true;
  }

  // Takes `h` out of its parent's children.
  void Detach(double h) {
    std::vector<double>& siblings = Find(Find(h)->parent)->children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
      if (siblings[i] == h) {
        siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }

  // Forgets `h` and its subtree, depth first in child order.
  void Remove(double h) {
    std::vector<double> pending(1, h);
    while (!pending.empty()) {
      double x = pending.back();
      pending.pop_back();
      Node& n = *Find(x);
      pending.insert(pending.end(), n.children.rbegin(), n.children.rend());
      std::size_t at = slot_[x];
      double moved = live_.back();
      live_[at] = moved;
      slot_[moved] = at;
      live_.pop_back();
      slot_.erase(x);
      nodes_.erase(x);
    }
  }

  std::unordered_map<double, Node> nodes_;
  std::vector<double> live_;
  std::unordered_map<double, std::size_t> slot_;
};

// ---- Generating calls ----

// splitmix64: small, and the same on every compiler and platform.
struct Random {
  std::uint64_t state;
  explicit Random(std::uint64_t seed) : state(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t Below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(Next() % n) : 0; }
};

inline double FromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// A real that names no node: case `which` (modulo their number) of bad_handles(),
// derived from `live`, a live handle, or from 2^20 when there is none. A case that could
// name a node on this platform gives way to the next one, so that one draw is made
// whatever the platform and the choices stay the same everywhere.
inline double BadHandle(std::uint32_t which, double live) {
  bad_handle_from from = {};
  from.live = live != 0 ? live : 1048576.0;
  const bad_handle_list list = bad_handles(from);
  for (std::size_t i = which % list.count;; i = (i + 1) % list.count)
    if (bad_handle_here(&list.cases[i])) return list.cases[i].handle;
}

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed * 0x2545F4914F6CDD1Dull + 1) {
    longText_.assign(300, 'L');
    for (std::size_t i = 0; i < longText_.size(); i += 7) longText_[i] = static_cast<char>('a' + i % 26);
  }

  Random& random() { return random_; }

  Call Next(const Tree& tree) {
    const std::size_t size = tree.Size();
    // Weights keep the tree near a hundred nodes: creation slows as it grows, removal
    // picks up.
    const std::uint32_t weights[kExportCount] = {
        /*CaptureChild*/ 10, /*Childs*/ 5,  /*Create*/ size < 40 ? 24u : size < 150 ? 12u : 3u,
        /*Destroy*/ size < 40 ? 2u : size < 150 ? 5u : 12u,
        /*Free*/ 2,          /*GetChild*/ 12, /*GetParent*/ 5, /*GetReal*/ 5,
        /*GetString*/ 8,     /*GetType*/ 5,  /*SetReal*/ 7,    /*SetString*/ 9};
    std::uint32_t total = 0;
    for (std::uint32_t w : weights) total += w;
    std::uint32_t pick = random_.Below(total);
    int what = 0;
    while (pick >= weights[what]) pick -= weights[what++];
    Call c;
    c.what = static_cast<Export>(what);
    switch (c.what) {
      case kCaptureChild:
        c.a = Handle(tree, 8);
        c.b = Handle(tree, 4);
        break;
      case kGetChild: {
        c.a = Handle(tree, 10);
        const Tree::Node* n = tree.Find(c.a);
        c.b = Index(n ? n->children.size() : 0);
        break;
      }
      case kSetReal:
        c.a = Handle(tree, 4);
        c.b = Value();
        break;
      case kSetString:
        c.a = Handle(tree, 4);
        c.text = Text(tree, c.a);
        if (c.text) c.textBytes = c.text;
        break;
      case kFree:
        c.a = Handle(tree, 1);
        break;
      case kCreate:
        c.a = Handle(tree, 15);
        break;
      default:
        c.a = Handle(tree, 6);
        break;
    }
    return c;
  }

 private:
  // A live handle mostly; the root (as 0 or -0) `rootPercent` of the time; a bad handle
  // one time in ten.
  double Handle(const Tree& tree, std::uint32_t rootPercent) {
    std::uint32_t r = random_.Below(100);
    const std::vector<double>& live = tree.Live();
    double someLive = live.empty() ? 0 : live[random_.Below(static_cast<std::uint32_t>(live.size()))];
    if (r < rootPercent || live.empty()) return random_.Below(4) == 0 ? -0.0 : 0.0;
    if (r < rootPercent + 10) return BadHandle(static_cast<std::uint32_t>(random_.Next()), someLive);
    return someLive;
  }

  double Index(std::size_t count) {
    std::uint32_t r = random_.Below(16);
    double n = static_cast<double>(count);
    switch (r) {
      case 0: return n;  // one past the end
      case 1: return n + 1;
      case 2: return random_.Below(static_cast<std::uint32_t>(count) + 1) + 0.75;  // truncated
      case 3: return -0.0;
      case 4: {
        static const double bad[] = {-0.5, -1, 4294967296.0, 4294967297.0, 1e300};
        return bad[random_.Below(5)];
      }
      case 5: return random_.Below(2) ? FromBits(0x7FF8000000000000ull) : FromBits(0x7FF0000000000000ull);
      default: return count ? random_.Below(static_cast<std::uint32_t>(count)) : 0;
    }
  }

  // Reals to store, the awkward ones included. NaNs are quiet: a 32-bit x87 return
  // would quiet a signalling one on its way back, so only quiet NaNs round-trip there.
  double Value() {
    static const std::uint64_t special[] = {
        0x0000000000000000ull, 0x8000000000000000ull, 0x7FF0000000000000ull,
        0xFFF0000000000000ull, 0x7FF8000000000000ull, 0x7FF8000000012345ull,
        0xFFF8000000000001ull, 0x0000000000000001ull, 0x7FEFFFFFFFFFFFFFull,
        0x000FFFFFFFFFFFFFull};
    std::uint32_t r = random_.Below(4);
    if (r == 0) return FromBits(special[random_.Below(10)]);
    if (r == 1) {
      // Any finite real: a random exponent below the all-ones one.
      std::uint64_t bits = random_.Next();
      if (((bits >> 52) & 0x7FF) == 0x7FF) bits &= ~(1ull << 62);
      return FromBits(bits);
    }
    return static_cast<double>(static_cast<std::int32_t>(random_.Next())) / 64.0;
  }

  // The text SetString is handed: null, fixed texts, or a text the library lent (the
  // target's own, or another node's).
  const char* Text(const Tree& tree, double target) {
    static const char* const fixed[] = {"", "a", "text", "two words", "\xC3\xA9t\xC3\xA9",
                                        "\x01\x7F\x80\xFF bytes", "0", "-1.5"};
    std::uint32_t r = random_.Below(16);
    if (r == 0) return nullptr;
    if (r == 1) return longText_.c_str();
    if (r <= 3) {
      const Tree::Node* own = tree.Find(target);
      if (own && own->lent) return own->lent;
    }
    if (r == 4 && tree.Size()) {
      const Tree::Node* other = tree.Find(tree.Live()[random_.Below(static_cast<std::uint32_t>(tree.Size()))]);
      if (other->lent) return other->lent;
    }
    return fixed[random_.Below(8)];
  }

  Random random_;
  std::string longText_;
};

// A way to make the library's allocations fail, where the build allows it: `arm(k)`
// fails the k-th allocation from now on; `disarm()` stops failing and says whether an
// allocation failed since arming.
struct Faults {
  void (*arm)(std::size_t k);
  bool (*disarm)();
};

struct RunFigures {
  std::uint64_t calls = 0;
  std::uint64_t treeComparisons = 0;
  std::uint64_t failedAllocations = 0;
  std::size_t largestTree = 0;
  // FNV-1a over each call's export and the model's size after it: equal on two
  // platforms when they ran the same sequences to the same shapes.
  std::uint64_t fingerprint = 14695981039346656037ull;
};

// Runs `calls` generated calls from `seed` against the library and the model, comparing
// each answer and, every `compareEvery` calls and at the end, the whole tree. Starts
// from and leaves an empty tree. On a divergence writes the seed, the step and the call
// to `failure` and returns false. With `faults`, about one call in 32 runs with an
// allocation armed to fail.
inline bool Run(const Api& api, std::uint64_t seed, std::uint64_t calls, unsigned compareEvery,
                const Faults* faults, RunFigures* figures, std::string* failure) {
  Tree tree;
  Generator generator(seed);
  std::string why;
  char where[96];
  api.Free(0);
  for (std::uint64_t step = 0; step < calls; ++step) {
    Call c = generator.Next(tree);
    bool armed = faults && generator.random().Below(32) == 0;
    if (armed) faults->arm(1 + generator.random().Below(3));
    Result got = Perform(api, c);
    bool outOfMemory = armed && faults->disarm();
    ++figures->calls;
    if (outOfMemory) ++figures->failedAllocations;
    bool ok = tree.Apply(c, got, outOfMemory, &why);
    if (ok && (step + 1) % compareEvery == 0) {
      ++figures->treeComparisons;
      ok = tree.Matches(api, &why);
    }
    if (tree.Size() > figures->largestTree) figures->largestTree = tree.Size();
    for (std::uint64_t word : {static_cast<std::uint64_t>(c.what), static_cast<std::uint64_t>(tree.Size())})
      figures->fingerprint = (figures->fingerprint ^ word) * 1099511628211ull;
    if (!ok) {
      std::snprintf(where, sizeof where, "seed %llu step %llu: ", static_cast<unsigned long long>(seed),
                    static_cast<unsigned long long>(step));
      *failure = where + Describe(c) + (outOfMemory ? " (allocation failed)" : "") + ": " + why;
      return false;
    }
  }
  ++figures->treeComparisons;
  if (!tree.Matches(api, &why)) {
    std::snprintf(where, sizeof where, "seed %llu at the end: ", static_cast<unsigned long long>(seed));
    *failure = where + why;
    return false;
  }
  api.Free(0);
  if (api.Childs(0) != 0) {
    *failure = "the root kept children after Free";
    return false;
  }
  return true;
}

}  // namespace model

#endif

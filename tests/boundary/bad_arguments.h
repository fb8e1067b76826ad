// Bad arguments, from the table of exports: every bad value of each argument kind, passed
// in every argument of that kind of every export, must get the export's refusal result
// and change nothing (the whole tree saves to the same text before and after). The good
// values at each kind's edges must be taken (VornikGetError's sentence empty after
// them), so that a row whose kind does not say what its export does fails here either
// way; and after each refusal the sentence must name the argument at fault.
//
// The calls are made at every moment a host can make them: as the first call after a
// load, after VornikFree(0), as the first call after an unload and a new load (with the
// handles of the load before), and with a tree in place (with handles forged from its
// live ones). Every moment is tried in both settings of VornikSetZeroIsRoot: with 0
// naming the root, and with 0 naming no node (set as the first call after each load),
// where the root is passed as VornikGetRoot's handle and 0 is one more bad handle. The
// same runner serves the tests that link the library in, where the library's teardown
// stands in for an unload, and the host programs that load a shipped library by path.
#ifndef VORNIK_TESTS_BAD_ARGUMENTS_H
#define VORNIK_TESTS_BAD_ARGUMENTS_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>


#include "bad_handles.h"
#include "handle_fields.h"
#include "host_addresses.h"
#include "model.h"

namespace bad_arguments {

// How the runner reaches the library.
struct Library {
  model::Api api;
  // Unloads the library and loads it again (or tears the linked library down), so that
  // the next call is the first of a new load; false when that failed.
  bool (*reload)(void* context, model::Api* api);
  void* context;
  // Addresses of the host's own memory, for the forged handles of the shared table
  // (host_data, host_stack, host_heap, host_code, unmapped, root); the runner fills in
  // live, released and text.
  bad_handle_from host;
  // The bytes of heap blocks the library holds (texts, tables; not the slabs of nodes),
  // where the test can count them (null elsewhere): a refused call holds no more.
  std::size_t (*heldBytes)() = nullptr;
};

// One value for one argument: a real, or a text.
struct Value {
  std::string name;
  double real;
  const char* text;
};

struct Report {
  std::size_t passed = 0;
  std::vector<std::string> failures;
};

// The calls of every export with `h` in one of its handle arguments and good values in
// the others (`live`, a live node, in each other handle argument; position 0; good
// texts and reals): each must be refused. Returns a line for each call that was not.
inline std::vector<std::string> NotRefusedEverywhere(const model::Api& api, double h, double live) {
  std::vector<std::string> failures;
  for (int e = 0; e < model::kExportCount; ++e) {
    const model::Export what = static_cast<model::Export>(e);
    std::size_t at = 0;
    for (const model::Argument& subject : model::Arguments(what)) {
      if (model::IsHandle(subject.kind)) {
        model::Call c;
        c.what = what;
        double* reals[] = {&c.a, &c.b, &c.index};
        std::size_t real = 0, k = 0;
        for (const model::Argument& argument : model::Arguments(what)) {
          if (argument.kind == VORNIK_ARG_READ_TEXT || argument.kind == VORNIK_ARG_TREE_TEXT ||
              argument.kind == VORNIK_ARG_JSON_TEXT)
            c.text = "[1,[2]]";
          else if (argument.kind == VORNIK_ARG_STORED_TEXT) c.text = "overwritten";
          else if (argument.kind == VORNIK_ARG_PATH) c.text = "";
          else if (k == at) *reals[real++] = h;
          else if (model::IsHandle(argument.kind)) *reals[real++] = live;
          else if (argument.kind == VORNIK_ARG_REAL || argument.kind == VORNIK_ARG_ORDER) *reals[real++] = 1;
          else if (argument.kind == VORNIK_ARG_FIELD) *reals[real++] = -1;
          else if (argument.kind == VORNIK_ARG_VALUE_KIND) *reals[real++] = 3;
          else *reals[real++] = 0;
          ++k;
        }
        if (c.text) c.textBytes = c.text;
        if (!model::IsRefusal(c, model::Perform(api, c))) failures.push_back(model::Describe(c) + ": not refused");
      }
      ++at;
    }
  }
  return failures;
}

using host_addresses::HostAddresses;

class Runner {
  static constexpr const char* kWithATree = "with a tree";

 public:
  explicit Runner(Library library) : lib_(library) {}

  // Runs every case at every moment, in each setting of VornikSetZeroIsRoot; the
  // library is left empty, 0 naming the root.
  void Run(Report* report) {
    report_ = report;
    for (const bool zeroIsRoot : {true, false}) {
      zeroIsRoot_ = zeroIsRoot;
      FirstCallAfterLoad();
      AfterFreeingTheRoot();
      FirstCallAfterReload();
      WithATree();
      EdgesThatAreTaken();
      api().Free(Root());
    }
    api().SetZeroIsRoot(1);
  }

 private:
  // The tree the warm cases run on:
  //   root: [P 1.5: [C0 "zero", C1 2.5: [G "g"]], Q "q"]
  struct Tree {
    double p = 0, c0 = 0, c1 = 0, g = 0, q = 0;
  };

  const model::Api& api() const { return lib_.api; }

  // The root as the runner passes it in the setting tried: 0, or its own handle.
  double Root() const { return zeroIsRoot_ ? 0.0 : model::kRootHandle; }

  Tree Build() {
    Tree t;
    api().Free(Root());
    t.p = api().Create(Root());
    api().SetReal(t.p, 1.5);
    t.c0 = api().Create(t.p);
    api().SetString(t.c0, "zero");
    t.c1 = api().Create(t.p);
    api().SetReal(t.c1, 2.5);
    t.g = api().Create(t.c1);
    api().SetString(t.g, "g");
    t.q = api().Create(Root());
    api().SetString(t.q, "q");
    return t;
  }

  // A tree of the same handles that has a JSON form, for an export that writes JSON:
  // every node a leaf under the root.
  //   root: [P 1.5, C0 "zero", C1 2.5, G "g", Q "q"]
  Tree BuildWithAJsonForm() {
    Tree t;
    api().Free(Root());
    double* nodes[] = {&t.p, &t.c0, &t.c1, &t.g, &t.q};
    for (double* node : nodes) *node = api().Create(Root());
    api().SetReal(t.p, 1.5);
    api().SetString(t.c0, "zero");
    api().SetReal(t.c1, 2.5);
    api().SetString(t.g, "g");
    api().SetString(t.q, "q");
    return t;
  }

  std::string Saved() {
    const char* text = api().Save(Root());
    return text ? text : "(null)";
  }

  // Unloads and loads the library again, then sets the setting tried. A load starts
  // with 0 naming the root, whatever the load before set.
  bool Reload() {
    if (!lib_.reload(lib_.context, &lib_.api)) {
      Fail("the library could not be loaded again");
      return false;
    }
    if (zeroIsRoot_) return true;
    api().Childs(0);
    const std::string sentence = Sentence();
    if (!sentence.empty()) Fail("0 names no node as a load starts: " + sentence);
    api().SetZeroIsRoot(0);
    return true;
  }

  void Fail(const std::string& what) { report_->failures.push_back(what); }

  // Reals that name no node, whatever the tree: the shared table's fixed cases, the
  // given derived ones, and names forged field by field (handle_fields.h) from `live`
  // (a live handle, or 0 when there is none).
  std::vector<Value> BadHandles(const bad_handle_from& from, double live, double next) {
    std::vector<Value> values;
    for (const bad_handle_case& bad : bad_handles(from))
      if (bad_handle_here(&bad)) values.push_back({bad.name, bad.handle, nullptr});
    for (const handle_fields::Forged& forged : handle_fields::ForgedFrom(live, next))
      values.push_back({forged.name, forged.handle, nullptr});
    // +-0 names the root, which is bad only where it is refused (BadValues adds it).
    std::vector<Value> named;
    for (const Value& v : values)
      if (v.real != 0) named.push_back(v);
    return named;
  }

  // The bad values of a kind. `count`: the children of the node the position is among.
  std::vector<Value> BadValues(vornik_arg_kind kind, const std::vector<Value>& handles, double count) {
    std::vector<Value> values;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    switch (kind) {
      case VORNIK_ARG_NODE:
        values.push_back({"the root's handle where the root is refused", model::kRootHandle, nullptr});
        [[fallthrough]];
      case VORNIK_ARG_NODE_OR_ROOT:
        if (kind == VORNIK_ARG_NODE || !zeroIsRoot_) {
          const char* why = zeroIsRoot_ ? ", the root where it is refused" : ", which names no node";
          values.push_back({std::string("0") + why, 0.0, nullptr});
          values.push_back({std::string("-0") + why, -0.0, nullptr});
        }
        values.insert(values.end(), handles.begin(), handles.end());
        break;
      case VORNIK_ARG_CHILD_POSITION:
      case VORNIK_ARG_INSERT_POSITION:
      case VORNIK_ARG_MOVE_POSITION:
      case VORNIK_ARG_FROM_POSITION: {
        const double past = kind == VORNIK_ARG_CHILD_POSITION ? count : count + 1;
        for (const Value& v : std::vector<Value>{{"-1", -1.0, nullptr},
                                                 {"-0.5", -0.5, nullptr},
                                                 {"-infinity", -inf, nullptr},
                                                 {"+infinity", inf, nullptr},
                                                 {"NaN", nan, nullptr},
                                                 {"2^32", 4294967296.0, nullptr},
                                                 {"2^32 + 1", 4294967297.0, nullptr},
                                                 {"2^53", 9007199254740992.0, nullptr},
                                                 {"1e300", 1e300, nullptr},
                                                 {"just past the end", past, nullptr},
                                                 {"past the end, fractional", past + 0.5, nullptr},
                                                 {"far past the end", past + 1000, nullptr}})
          values.push_back(v);
        break;
      }
      case VORNIK_ARG_ORDER:
        for (double order : {0.0, -0.0, 2.0, -2.0, 0.5, -1.5, nan, inf, -inf})
          values.push_back({"order " + model::Real(order), order, nullptr});
        break;
      case VORNIK_ARG_FIELD:
        for (double by : {-2.0, -0.5, 0.5, -1.5, 4294967296.0, nan, inf, -inf, 1e300, -1e300})
          values.push_back({"by " + model::Real(by), by, nullptr});
        break;
      case VORNIK_ARG_VALUE_KIND:
        // 1 and 2 carry a value; 0 is the root's none.
        for (double kind : {0.0, -0.0, 1.0, 2.0, 8.0, -3.0, 3.5, 6.999, 255.0, 259.0, 4294967299.0, 1e300, nan, inf, -inf})
          values.push_back({"kind " + model::Real(kind), kind, nullptr});
        break;
      case VORNIK_ARG_INDENT:
        for (double indent : {-1.0, 9.0, 0.5, 8.5, -0.5, 1e300, -1e300, 4294967296.0, 4294967298.0, nan, inf, -inf})
          values.push_back({"indent " + model::Real(indent), indent, nullptr});
        break;
      case VORNIK_ARG_READ_TEXT:
        values.push_back({"null text", 0, nullptr});
        break;
      case VORNIK_ARG_TREE_TEXT:
        for (const char* text : {static_cast<const char*>(nullptr), "", "[", "[1,", "[1]]", "[1] x", "{}", "1",
                                 "\"x\"", "null", "[]", "[[1]]", "[1,2]", "[tru]", "[fals]", "[null,[nul]]",
                                 "[1,[{]]", "[{ 1}]", "[[],[[2]]]", "[true,[false],x]", "[null,[1],]", "[1e400]", "[-1e400]", "[1.7976931348623159e308]",
                                 "[01]", "[.5]", "[1.]", "[+1]", "[0x10]", "[1e]", "[\"\\u0000\"]",
                                 "[\"\\ud800\"]", "[\"\\udc00x\"]", "[\"\\x\"]", "[\"a\nb\"]",
                                 "[\"a\tb\"]", "[\"open]", "[nan]", "[infinity]"})
          values.push_back({text ? std::string("text ") + text : "null text", 0, text});
        break;
      case VORNIK_ARG_PATH:  // a URI fragment ("#/0") is no path either
        for (const char* text : {static_cast<const char*>(nullptr), "x", "0", " /", "#/0", "a/b", "~0", "~", "/~",
                                 "/~2", "/~~0", "/a~", "/0/~x/1", "/~01~", "/~/0"})
          values.push_back({text ? std::string("path ") + text : "null path", 0, text});
        break;
      case VORNIK_ARG_SWITCH:
        for (double yes : {2.0, -1.0, 0.5, 1.5, -0.5, 4294967297.0, 1e300, nan, inf, -inf})
          values.push_back({"yes " + model::Real(yes), yes, nullptr});
        break;
      case VORNIK_ARG_JSON_TEXT:
        for (const char* text :
             {static_cast<const char*>(nullptr), "", " ", "[", "{", "[1,]", "{\"a\":1,}", "[1] x", "{} {}", "1 2",
              "[1,2", "{\"a\"}", "{\"a\" 1}", "{1:2}", "{'a':1}", "[01]", "[.5]", "[+1]", "[1.]", "[1e400]",
              "-1e400", "NaN", "[Infinity]", "-Infinity", "tru", "nul", "True", "[\"\\u0000\"]", "\"\\ud800\"",
              "\"a\tb\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"",
              "\xEF\xBB\xBF\xEF\xBB\xBFnull", "\f1", "\v1", "\xC2\xA0\x31", "// c\n1", "/* c */ 1"})
          values.push_back({text ? std::string("text ") + text : "null text", 0, text});
        break;
      case VORNIK_ARG_JSON_FLAGS:
        for (double flags : {-1.0, 4.0, 0.5, 2.5, -0.5, 4294967296.0, 1e300, nan, inf, -inf})
          values.push_back({"flags " + model::Real(flags), flags, nullptr});
        break;
      case VORNIK_ARG_REAL:         // every real is a value
      case VORNIK_ARG_STORED_TEXT:  // null stores the empty text
        break;
    }
    return values;
  }

  // A call of export `e` with `subject` in argument `at` and `others(kind, k)` in each
  // other argument k.
  template <class Others>
  model::Call Make(model::Export e, std::size_t at, const Value& subject, Others others) {
    model::Call c;
    c.what = e;
    double* reals[] = {&c.a, &c.b, &c.index};
    std::size_t real = 0, k = 0;
    for (const model::Argument& argument : model::Arguments(e)) {
      const Value v = k == at ? subject : others(argument.kind, k);
      if (model::IsText(argument.kind))
        c.text = v.text;
      else
        *reals[real++] = v.real;
      ++k;
    }
    if (c.text) c.textBytes = c.text;
    return c;
  }

  // The call must be refused and leave the tree saving to `before`.
  std::string Sentence() {
    const char* sentence = api().GetError();
    return sentence ? sentence : "(null)";
  }

  // Whether VornikGetError's sentence names argument `at` of `e`: "the new parent ...",
  // "the index ...", or, for a text that does not load, where it stopped ("byte 5 ...").
  static bool Names(const std::string& sentence, model::Export e, std::size_t at) {
    const model::Argument& argument = model::Arguments(e).begin()[at];
    if ((argument.kind == VORNIK_ARG_TREE_TEXT || argument.kind == VORNIK_ARG_JSON_TEXT) &&
        sentence.rfind("byte ", 0) == 0)
      return true;
    std::string words = argument.name;
    for (char& c : words)
      if (c == '_') c = ' ';
    return sentence.rfind("the " + words + " ", 0) == 0;
  }

  void ExpectRefused(const model::Call& c, std::size_t at, const std::string& moment, const std::string& value,
                     const std::string& before) {
    const std::size_t held = lib_.heldBytes ? lib_.heldBytes() : 0;
    const model::Result got = model::Perform(api(), c);
    const std::string where = moment + ": " + model::Describe(c) + " [" + value + "]";
    if (!model::IsRefusal(c, got)) {
      Fail(where + ": not refused");
      return;
    }
    // Where no node could be given, the bad value stands in every node argument too, and
    // the first of them is the one at fault.
    const std::string sentence = Sentence();
    bool named = false;
    std::size_t k = 0, real = 0;
    const double reals[] = {c.a, c.b, c.index};
    double subject = 0;
    for (const model::Argument& argument : model::Arguments(c.what)) {
      if (!model::IsText(argument.kind)) {
        if (k == at) subject = reals[real];
        ++real;
      }
      ++k;
    }
    k = real = 0;
    for (const model::Argument& argument : model::Arguments(c.what)) {
      const bool text = model::IsText(argument.kind);
      const bool same = !text && model::IsHandle(argument.kind) && model::SameBits(reals[real], subject);
      if ((k == at || same) && Names(sentence, c.what, k)) named = true;
      if (!text) ++real;
      ++k;
    }
    if (!named) {
      Fail(where + ": the sentence \"" + sentence + "\" does not name the argument at fault");
      return;
    }
    // A refused load may leave behind the first slab it made, and the slab table's room.
    if (lib_.heldBytes && lib_.heldBytes() != held && moment == kWithATree) {
      Fail(where + ": the library holds " + std::to_string(lib_.heldBytes()) + " bytes, " +
           std::to_string(held) + " before");
      return;
    }
    const std::string after = Saved();
    if (after != before) {
      Fail(where + ": the tree changed from " + before.substr(0, 80) + " to " + after.substr(0, 80));
      return;
    }
    ++report_->passed;
  }

  // Every bad value of every argument of every export, each call made as `prepare` leaves
  // the library, with `others` in the other arguments; `before` is the tree as saved.
  template <class Prepare, class Others>
  void EveryExport(const std::string& moment, const std::vector<Value>& handles, double count,
                   Prepare prepare, Others others, const std::string& before) {
    for (int e = 0; e < model::kExportCount; ++e) {
      const model::Export what = static_cast<model::Export>(e);
      std::size_t at = 0;
      for (const model::Argument& argument : model::Arguments(what)) {
        for (const Value& bad : BadValues(argument.kind, handles, count)) {
          if (!prepare()) return;
          ExpectRefused(Make(what, at, bad, others), at, moment, bad.name, before);
        }
        ++at;
      }
    }
  }

  // A good value of a kind that names no node: a text, a real, an order, a field, and
  // position 0 (good among any children, none included).
  static Value GoodValue(vornik_arg_kind kind) {
    switch (kind) {
      case VORNIK_ARG_READ_TEXT: return {"a text", 0, "zero"};
      case VORNIK_ARG_TREE_TEXT: return {"a good text", 0, "[1,[2]]"};
      case VORNIK_ARG_JSON_TEXT: return {"a JSON text", 0, "{\"a\": [1, true, null]}"};
      case VORNIK_ARG_JSON_FLAGS: return {"strict", 0.0, nullptr};
      case VORNIK_ARG_STORED_TEXT: return {"a text", 0, "s"};
      case VORNIK_ARG_PATH: return {"a path", 0, "/0"};
      case VORNIK_ARG_REAL: return {"a real", 1.25, nullptr};
      case VORNIK_ARG_ORDER: return {"ascending", 1.0, nullptr};
      case VORNIK_ARG_FIELD: return {"own value", -1.0, nullptr};
      case VORNIK_ARG_SWITCH: return {"on", 1.0, nullptr};
      case VORNIK_ARG_VALUE_KIND: return {"null", 3.0, nullptr};
      default: return {"position 0", 0.0, nullptr};
    }
  }

  // Where the library has no node: the root where it is taken, and the bad value again in
  // the other node arguments.
  Value NoTree(vornik_arg_kind kind, const Value& subject) const {
    if (kind == VORNIK_ARG_NODE_OR_ROOT) return {"the root", Root(), nullptr};
    return kind == VORNIK_ARG_NODE ? subject : GoodValue(kind);
  }

  void RunWithoutATree(const std::string& moment, const bad_handle_from& from, double live,
                       double next, bool reloadEach) {
    const std::vector<Value> handles = BadHandles(from, live, next);
    const std::string empty = "[null]";
    bool first = true;
    auto prepare = [&] {
      if (!reloadEach && !first) return true;
      first = false;
      return Reload();
    };
    for (int e = 0; e < model::kExportCount; ++e) {
      const model::Export what = static_cast<model::Export>(e);
      std::size_t at = 0;
      bool needsANode = false;
      for (const model::Argument& argument : model::Arguments(what)) needsANode |= argument.kind == VORNIK_ARG_NODE;
      for (const model::Argument& argument : model::Arguments(what)) {
        // With no node to give a node argument, only a bad handle can be the fault.
        const bool handle = model::IsHandle(argument.kind);
        for (const Value& bad : BadValues(argument.kind, handles, 0)) {
          if (needsANode && !handle) break;
          if (!prepare()) return;
          auto others = [&](vornik_arg_kind kind, std::size_t) { return NoTree(kind, bad); };
          ExpectRefused(Make(what, at, bad, others), at, moment, bad.name, empty);
        }
        ++at;
      }
    }
  }

  // Each case the first call of a fresh load, with no handle ever handed out.
  void FirstCallAfterLoad() {
    if (!Reload()) return;
    RunWithoutATree("first call after a load", lib_.host, 0, 0, true);
  }

  // Every handle of the tree removed by VornikFree(0), and nothing made since.
  void AfterFreeingTheRoot() {
    if (!Reload()) return;
    const Tree t = Build();
    bad_handle_from from = lib_.host;
    from.live = t.c0;
    from.released = t.g;
    api().Free(0);
    RunWithoutATree("after VornikFree(0)", from, t.c0, t.c1, false);
  }

  // The handles of the load before, as the first call of a new load.
  void FirstCallAfterReload() {
    if (!Reload()) return;
    const Tree t = Build();
    bad_handle_from from = lib_.host;
    from.live = t.c0;
    from.released = t.q;
    RunWithoutATree("first call after an unload and a new load", from, t.c0, t.c1, true);
  }

  // The good value of each other argument with the tree in place: a call that would be
  // carried out but for its bad argument.
  static Value Good(const Tree& t, const model::Call&, vornik_arg_kind kind, std::size_t k) {
    if (kind == VORNIK_ARG_NODE_OR_ROOT) return {"P", t.p, nullptr};
    if (kind == VORNIK_ARG_NODE) return k == 0 ? Value{"C0", t.c0, nullptr} : Value{"G", t.g, nullptr};
    return GoodValue(kind);
  }

  // With the tree in place; handles forged from its live ones, a removed one among them.
  void WithATree() {
    if (!Reload()) return;
    Tree t = Build();
    bad_handle_from from = lib_.host;
    const double removed = api().Create(t.q);
    api().Destroy(removed);
    from.live = t.c0;
    from.released = removed;
    if (const char* text = api().GetString(t.c0))
      from.text = static_cast<double>(reinterpret_cast<std::uintptr_t>(text));
    const std::vector<Value> handles = BadHandles(from, t.c0, t.c1);
    const std::string before = Saved();
    model::Call none;
    EveryExport(kWithATree, handles, 2, [] { return true; },
                [&](vornik_arg_kind kind, std::size_t k) { return Good(t, none, kind, k); }, before);
  }

  // The good values at each kind's edges, each in a tree built anew: the root where it
  // is taken, the last position and the place after it, a truncated position, a null
  // text to store, NaN to store.
  void EdgesThatAreTaken() {
    for (int e = 0; e < model::kExportCount; ++e) {
      const model::Export what = static_cast<model::Export>(e);
      std::size_t at = 0;
      for (const model::Argument& argument : model::Arguments(what)) {
        std::vector<Value> edges;
        switch (argument.kind) {
          case VORNIK_ARG_NODE_OR_ROOT:
            edges = {{"the root's handle", model::kRootHandle, nullptr}};
            if (zeroIsRoot_) edges.insert(edges.end(), {{"0, the root", 0.0, nullptr}, {"-0, the root", -0.0, nullptr}});
            break;
          case VORNIK_ARG_SWITCH:
            edges = {{"on", 1, nullptr}, {"off", 0, nullptr}, {"-0, off", -0.0, nullptr}};
            break;
          case VORNIK_ARG_CHILD_POSITION:
            edges = {{"-0", -0.0, nullptr}, {"the last child", 1, nullptr}, {"1.75, truncated", 1.75, nullptr}};
            break;
          case VORNIK_ARG_INSERT_POSITION:
          case VORNIK_ARG_MOVE_POSITION:
            edges = {{"-0", -0.0, nullptr}, {"the end", 2, nullptr}, {"2.5, truncated", 2.5, nullptr}};
            break;
          case VORNIK_ARG_FROM_POSITION:
            edges = {{"-0", -0.0, nullptr}, {"the last child", 1, nullptr}, {"the count, finding nothing", 2, nullptr},
                     {"2.5, truncated", 2.5, nullptr}};
            break;
          case VORNIK_ARG_ORDER: edges = {{"ascending", 1, nullptr}, {"descending", -1, nullptr}}; break;
          case VORNIK_ARG_FIELD:
            edges = {{"own value", -1, nullptr}, {"first field", 0, nullptr}, {"a field no record has", 7, nullptr},
                     {"-0", -0.0, nullptr}};
            break;
          case VORNIK_ARG_VALUE_KIND:
            edges = {{"null", 3, nullptr}, {"true", 5, nullptr}, {"object", 7, nullptr}};
            break;
          case VORNIK_ARG_STORED_TEXT: edges = {{"null text", 0, nullptr}, {"empty text", 0, ""}}; break;
          case VORNIK_ARG_REAL:
            edges = {{"NaN", std::numeric_limits<double>::quiet_NaN(), nullptr},
                     {"-infinity", -std::numeric_limits<double>::infinity(), nullptr}};
            break;
          case VORNIK_ARG_READ_TEXT: edges = {{"empty text", 0, ""}}; break;
          case VORNIK_ARG_PATH:  // found, and missed with no refusal
            edges = {{"the empty path", 0, ""},     {"a child", 0, "/0"},        {"a grandchild", 0, "/1/0"},
                     {"past the end", 0, "/2"},     {"-, past the end", 0, "/-"}, {"a leading zero", 0, "/00"},
                     {"a key at a record", 0, "/~0~1"}, {"below a leaf", 0, "/0/0"}, {"an empty segment", 0, "/"}};
            break;
          case VORNIK_ARG_JSON_TEXT:
            edges = {{"a top null", 0, "null"}, {"a byte-order mark", 0, "\xEF\xBB\xBF[]"},
                     {"whitespace around", 0, " \t\r\n0\n"}, {"a 4-byte character", 0, "\"\xF4\x8F\xBF\xBF\""}};
            break;
          case VORNIK_ARG_JSON_FLAGS:
            edges = {{"-0", -0.0, nullptr}, {"comments", 1, nullptr}, {"NaN and infinities", 2, nullptr},
                     {"both", 3, nullptr}};
            break;
          case VORNIK_ARG_INDENT:
            edges = {{"no layout", 0, nullptr}, {"-0", -0.0, nullptr}, {"one space", 1, nullptr},
                     {"eight spaces", 8, nullptr}};
            break;
          case VORNIK_ARG_NODE:
          case VORNIK_ARG_TREE_TEXT: break;  // their good values are every other case's
        }
        for (const Value& edge : edges) {
          const Tree t = what == model::kSaveJSON ? BuildWithAJsonForm() : Build();
          model::Call none;
          const model::Call c =
              Make(what, at, edge, [&](vornik_arg_kind kind, std::size_t k) { return Good(t, none, kind, k); });
          model::Perform(api(), c);
          const std::string sentence = Sentence();
          if (!sentence.empty())
            Fail("an edge that is taken: " + model::Describe(c) + " [" + edge.name + "]: refused: " + sentence);
          else
            ++report_->passed;
          api().SetZeroIsRoot(zeroIsRoot_ ? 1 : 0);  // where the edge was a setting
        }
        ++at;
      }
    }
  }

  Library lib_;
  Report* report_ = nullptr;
  bool zeroIsRoot_ = true;  // the setting the runner tries now
};

}  // namespace bad_arguments

#endif

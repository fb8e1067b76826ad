// One adapter per library: the same small vocabulary (make a container node, append a
// child, reach a child by index or by sibling link, set and read a real or a text,
// remove a child, move a subtree to the end of another node's children), each written
// the way a careful user of that library would write it. The patterns in
// tree_bench.cpp are templates over these adapters, so every library does the same
// logical work.
//
// Where a library has no constant-time way to do a step, the adapter uses the one it
// has and says so: GNode reaches a child by index, and its last child, by walking
// from the first child; cJSON reaches a child by index the same way; pugixml has no
// access by index at all, so its walks follow sibling links.
//
// The document patterns use a second vocabulary. Copy: AddReal / AddText append a child
// holding a value, Copy makes a deep copy. Save and load: DocumentText is the text of a
// document (documents.h) the library reads, Load reads it into the library's own tree
// (`Loaded`), Save writes that tree as text, DeleteLoaded releases it. Vornik, RapidJSON
// and cJSON read the very same JSON text (a node is an array, its value first, then its
// children); pugixml reads XML of the same tree (an element per node, its value in one
// attribute). GNode has no text format. RapidJSON is a peer for save and load only.
#ifndef VORNIK_BENCH_ADAPTERS_H
#define VORNIK_BENCH_ADAPTERS_H

#include <cJSON.h>
#include <glib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "documents.h"
#include "vornik.h"

namespace bench {

// Vornik through its exports: nodes are handles, children are reached by index only.
struct VornikLib {
  using Node = double;
  static constexpr const char* kName = "vornik";
  static constexpr bool kByIndex = true;
  static constexpr bool kBySibling = false;  // walks by index, as a host does
  static constexpr bool kHasNext = true;     // VornikGetNext, since 2.0

  struct Builder {  // appends to the end of one node's children
    Node parent;
    explicit Builder(Node p) : parent(p) {}
    Node Append() { return VornikCreate(parent); }
    Node AppendText() { return VornikCreate(parent); }
    void Adopt(Node /*from*/, Node child) { VornikCaptureChild(parent, child); }
  };

  static Node NewContainer() { return VornikCreate(0); }
  static void DeleteContainer(Node c) { VornikDestroy(c); }
  static std::uint32_t Count(Node p) { return static_cast<std::uint32_t>(VornikChilds(p)); }
  static Node ChildAt(Node p, std::uint32_t i) { return VornikGetChild(p, i); }
  static Node First(Node p) { return VornikGetChild(p, 0); }
  static Node Last(Node p) { return VornikGetChild(p, VornikChilds(p) - 1); }
  static Node Next(Node n) { return VornikGetNext(n); }
  static void Remove(Node /*parent*/, Node child) { VornikDestroy(child); }
  static void SetReal(Node n, double x) { VornikSetReal(n, x); }
  static double GetReal(Node n) { return VornikGetReal(n); }
  static void SetText(Node n, const char* s) { VornikSetString(n, s); }
  static const char* GetText(Node n) { return VornikGetString(n); }
  static void ReleaseTexts(Node) {}

  static Node NewDocumentContainer() { return VornikCreate(0); }
  static Node AddReal(Node parent, double x) {
    Node n = VornikCreate(parent);
    VornikSetReal(n, x);
    return n;
  }
  static Node AddText(Node parent, const char* s) {
    Node n = VornikCreate(parent);
    VornikSetString(n, s);
    return n;
  }
  static Node Copy(Node n) { return VornikCopyNode(n, 0); }

  // A document is loaded into the root, as a host restores a saved tree, and saved from
  // it (written with the value null, as the text it was loaded from): the patterns run
  // with an empty root. The saved text is lent by the library until the next save.
  using Loaded = Node;
  static std::string DocumentText(const Document& doc) { return JsonText(doc); }
  static bool Load(const std::string& text, Loaded& loaded) {
    loaded = 0;
    return VornikLoad(0, text.c_str()) == 1.0;
  }
  static std::size_t Save(Loaded n) {
    const char* text = VornikSave(n);
    return text ? std::strlen(text) : 0;
  }
  static std::string SavedText(Loaded n) { return VornikSave(n); }
  static void DeleteLoaded(Loaded n) { VornikFree(n); }
  static void DeleteCopy(Node n) { VornikDestroy(n); }
};

// Vornik reading the documents' text as ordinary JSON (VornikLoadJSON): each node of the
// text format becomes an Array holding its value and its children's arrays. Loaded into
// the root, as VornikLib's documents are.
struct VornikJsonLib {
  static constexpr const char* kName = "vornik";
  using Loaded = double;
  static std::string DocumentText(const Document& doc) { return JsonText(doc); }
  static bool Load(const std::string& text, Loaded& loaded) {
    loaded = VornikLoadJSON(0, text.c_str(), 0);
    return loaded != 0;
  }
  static void DeleteLoaded(Loaded) { VornikFree(0); }
#ifdef VORNIK_BENCH_SAVE_JSON
  // VornikSaveJSON with no whitespace; the text is lent by the library until the next.
  static std::size_t Save(Loaded n) {
    const char* text = VornikSaveJSON(n, 0);
    return text ? std::strlen(text) : 0;
  }
  static std::string SavedText(Loaded n) {
    const char* text = VornikSaveJSON(n, 0);
    return text ? text : "";
  }
#endif
};

// GLib's GNode. The real is kept in the data pointer's own bits (no allocation); a
// text is a g_strdup'ed copy owned by the node. g_node_append walks to the last child,
// so the builder remembers the last child and inserts after it instead.
struct GNodeLib {
  using Node = GNode*;
  static constexpr const char* kName = "gnode";
  static constexpr bool kByIndex = true;
  static constexpr bool kBySibling = true;
  static constexpr bool kHasNext = true;

  struct Builder {
    Node parent;
    Node last;
    explicit Builder(Node p) : parent(p), last(g_node_last_child(p)) {}
    Node Append() { return last = g_node_insert_after(parent, last, g_node_new(nullptr)); }
    Node AppendText() { return Append(); }
    void Adopt(Node /*from*/, Node child) {
      g_node_unlink(child);
      last = g_node_insert_after(parent, last, child);
    }
  };

  static Node NewContainer() { return g_node_new(nullptr); }
  static void DeleteContainer(Node c) { g_node_destroy(c); }
  static std::uint32_t Count(Node p) { return g_node_n_children(p); }
  static Node ChildAt(Node p, std::uint32_t i) { return g_node_nth_child(p, i); }
  static Node First(Node p) { return p->children; }
  static Node Last(Node p) { return g_node_last_child(p); }
  static Node Next(Node n) { return n->next; }
  static void Remove(Node /*parent*/, Node child) { g_node_destroy(child); }
  static void SetReal(Node n, double x) { std::memcpy(&n->data, &x, sizeof x); }
  static double GetReal(Node n) {
    double x;
    std::memcpy(&x, &n->data, sizeof x);
    return x;
  }
  // A text is owned by its node's data pointer; ReleaseTexts frees the texts of all of
  // a container's descendants before the container goes (GNode does not own its data).
  static void SetText(Node n, const char* s) {
    g_free(n->data);
    n->data = g_strdup(s);
  }
  static const char* GetText(Node n) { return static_cast<const char*>(n->data); }
  static void ReleaseTexts(Node c) {
    for (Node n = c->children; n; n = n->next) {
      ReleaseTexts(n);
      g_free(n->data);
      n->data = nullptr;
    }
  }

  // The document patterns hold reals and texts in one tree, so a node's data must tell
  // which it holds: a text's pointer is a user-space address, below 2^48 and nonzero,
  // and the bits of every real the patterns store (0 and positive reals of at least
  // 2^-1022) are not.
  static bool HoldsText(gpointer data) {
    const auto bits = reinterpret_cast<std::uintptr_t>(data);
    return bits != 0 && bits < (std::uintptr_t{1} << 48);
  }
  static Node NewDocumentContainer() { return g_node_new(nullptr); }
  static Node AddReal(Node parent, double x) {
    Node n = g_node_insert_after(parent, g_node_last_child(parent), g_node_new(nullptr));
    SetReal(n, x);
    return n;
  }
  static Node AddText(Node parent, const char* s) {
    return g_node_insert_after(parent, g_node_last_child(parent), g_node_new(g_strdup(s)));
  }
  static gpointer CopyData(gconstpointer data, gpointer) {
    return HoldsText(const_cast<gpointer>(data)) ? g_strdup(static_cast<const char*>(data))
                                                 : const_cast<gpointer>(data);
  }
  static gboolean FreeText(Node n, gpointer) {
    if (HoldsText(n->data)) g_free(n->data);
    return FALSE;
  }
  static Node Copy(Node n) { return g_node_copy_deep(n, CopyData, nullptr); }
  static void DeleteCopy(Node n) {
    g_node_traverse(n, G_PRE_ORDER, G_TRAVERSE_ALL, -1, FreeText, nullptr);
    g_node_destroy(n);
  }
};

// pugixml: every node an element; its value is its one attribute, which pugixml keeps
// as text (a real is formatted on set and parsed on read). No access by index.
struct PugiLib {
  using Node = pugi::xml_node;
  static constexpr const char* kName = "pugixml";
  static constexpr bool kByIndex = false;
  static constexpr bool kBySibling = true;
  static constexpr bool kHasNext = true;

  static pugi::xml_document& Document() {
    static pugi::xml_document doc;
    return doc;
  }

  struct Builder {
    Node parent;
    explicit Builder(Node p) : parent(p) {}
    Node Append() { return parent.append_child(pugi::node_element); }
    Node AppendText() { return Append(); }
    void Adopt(Node /*from*/, Node child) { parent.append_move(child); }
  };

  static Node NewContainer() { return Document().append_child(pugi::node_element); }
  static void DeleteContainer(Node c) { Document().remove_child(c); }
  static Node First(Node p) { return p.first_child(); }
  static Node Last(Node p) { return p.last_child(); }
  static Node Next(Node n) { return n.next_sibling(); }
  static void Remove(Node parent, Node child) { parent.remove_child(child); }
  static pugi::xml_attribute Value(Node n) {
    pugi::xml_attribute a = n.first_attribute();
    return a ? a : n.append_attribute("v");
  }
  static void SetReal(Node n, double x) { Value(n).set_value(x); }
  static double GetReal(Node n) { return n.first_attribute().as_double(); }
  static void SetText(Node n, const char* s) { Value(n).set_value(s); }
  static const char* GetText(Node n) { return n.first_attribute().value(); }
  static void ReleaseTexts(Node) {}

  static Node AddReal(Node parent, double x) {
    Node n = parent.append_child(pugi::node_element);
    n.append_attribute("v").set_value(x);
    return n;
  }
  static Node AddText(Node parent, const char* s) {
    Node n = parent.append_child(pugi::node_element);
    n.append_attribute("v").set_value(s);
    return n;
  }
  // Elements need a name: every one is "n", the shortest pugixml writes and reads.
  static Node NewDocumentContainer() {
    Node n = NewContainer();
    n.set_name("n");
    return n;
  }
  struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
      text.append(static_cast<const char*>(data), size);
    }
  };
  static Node Copy(Node n) { return Document().append_copy(n); }
  static void DeleteCopy(Node n) { Document().remove_child(n); }

  // The document as XML: the top node an element without a value, each node below it
  // an element with its value in the attribute "v" (a real as pugixml writes it).
  // Loading makes an xml_document of its own, as pugixml's load_string does.
  using Loaded = std::unique_ptr<pugi::xml_document>;
  static std::string DocumentText(const bench::Document& doc) {
    pugi::xml_document xml;
    Node top = xml.append_child("n");
    std::vector<std::pair<Node, std::uint32_t>> open{{top, doc.topChildren}};
    for (std::size_t i = 0; i < doc.Nodes(); ++i) {
      while (open.back().second == 0) open.pop_back();
      --open.back().second;
      Node n = open.back().first.append_child("n");
      const DocumentValue& v = doc.values[i];
      if (v.isText)
        n.append_attribute("v").set_value(v.text.c_str());
      else
        n.append_attribute("v").set_value(v.real);
      open.push_back({n, doc.childCounts[i]});
    }
    return SavedText(xml);
  }
  static bool Load(const std::string& text, Loaded& loaded) {
    loaded = std::make_unique<pugi::xml_document>();
    return static_cast<bool>(loaded->load_string(text.c_str(), pugi::parse_default));
  }
  static std::string SavedText(const pugi::xml_document& xml) {
    StringWriter writer;
    xml.first_child().print(writer, "", pugi::format_raw);
    return std::move(writer.text);
  }
  static std::string SavedText(const Loaded& loaded) { return SavedText(*loaded); }
  static std::size_t Save(const Loaded& loaded) { return SavedText(*loaded).size(); }
  static void DeleteLoaded(Loaded& loaded) { loaded.reset(); }
};

// cJSON: every node an array item, its real in the item's own number field (an array
// carries no value of its own); text nodes are string items. Reaching a child by index
// (cJSON_GetArrayItem) walks from the first child; the last child is the first's prev.
struct CJsonLib {
  using Node = cJSON*;
  static constexpr const char* kName = "cjson";
  static constexpr bool kByIndex = true;
  static constexpr bool kBySibling = true;
  static constexpr bool kHasNext = true;

  struct Builder {
    Node parent;
    explicit Builder(Node p) : parent(p) {}
    Node Append() {
      Node item = cJSON_CreateArray();
      cJSON_AddItemToArray(parent, item);
      return item;
    }
    Node AppendText() {
      Node item = cJSON_CreateString("");
      cJSON_AddItemToArray(parent, item);
      return item;
    }
    void Adopt(Node from, Node child) {
      cJSON_AddItemToArray(parent, cJSON_DetachItemViaPointer(from, child));
    }
  };

  static Node NewContainer() { return cJSON_CreateArray(); }
  static void DeleteContainer(Node c) { cJSON_Delete(c); }
  static std::uint32_t Count(Node p) { return static_cast<std::uint32_t>(cJSON_GetArraySize(p)); }
  static Node ChildAt(Node p, std::uint32_t i) { return cJSON_GetArrayItem(p, static_cast<int>(i)); }
  static Node First(Node p) { return p->child; }
  static Node Last(Node p) { return p->child ? p->child->prev : nullptr; }
  static Node Next(Node n) { return n->next; }
  static void Remove(Node parent, Node child) { cJSON_Delete(cJSON_DetachItemViaPointer(parent, child)); }
  static void SetReal(Node n, double x) { cJSON_SetNumberHelper(n, x); }
  static double GetReal(Node n) { return n->valuedouble; }
  static void SetText(Node n, const char* s) { cJSON_SetValuestring(n, s); }
  static const char* GetText(Node n) { return n->valuestring; }
  static void ReleaseTexts(Node) {}

  // In the document patterns a node is written as Vornik writes it: an array whose
  // first item is the value (a number or a string) and whose other items are its
  // children, so that both libraries write and read the same text.
  static Node AddNode(Node parent, cJSON* value) {
    Node n = cJSON_CreateArray();
    cJSON_AddItemToArray(n, value);
    cJSON_AddItemToArray(parent, n);
    return n;
  }
  static Node NewDocumentContainer() {
    Node n = cJSON_CreateArray();
    cJSON_AddItemToArray(n, cJSON_CreateNumber(0));
    return n;
  }
  static Node AddReal(Node parent, double x) { return AddNode(parent, cJSON_CreateNumber(x)); }
  static Node AddText(Node parent, const char* s) { return AddNode(parent, cJSON_CreateString(s)); }
  static Node Copy(Node n) { return cJSON_Duplicate(n, 1); }
  static void DeleteCopy(Node n) { cJSON_Delete(n); }

  // The text is written into a block cJSON allocates, which the caller frees.
  using Loaded = Node;
  static std::string DocumentText(const Document& doc) { return JsonText(doc); }
  static bool Load(const std::string& text, Loaded& loaded) {
    loaded = cJSON_Parse(text.c_str());
    return loaded != nullptr;
  }
  static std::size_t Save(Loaded n) {
    char* text = cJSON_PrintUnformatted(n);
    const std::size_t size = text ? std::strlen(text) : 0;
    cJSON_free(text);
    return size;
  }
  static std::string SavedText(Loaded n) {
    char* text = cJSON_PrintUnformatted(n);
    std::string copy(text ? text : "");
    cJSON_free(text);
    return copy;
  }
  static void DeleteLoaded(Loaded n) { cJSON_Delete(n); }
};

// RapidJSON, for save and load only: its DOM (rapidjson::Document, every value in the
// document's memory pool), read by Parse with the flags given (kParseFullPrecisionFlag:
// every real correctly rounded, as Vornik reads them; kParseDefaultFlags: RapidJSON's
// faster reading, which may be off by a unit in the last place) and written by its
// Writer into a StringBuffer that the saves reuse. Whole numbers are read as integers
// and written as such; reals are written by RapidJSON's Grisu2 in their shortest form.
// A new Document per load: a Document's pool keeps every block until it goes.
template <unsigned kParseFlags>
struct RapidJsonLib {
  static constexpr const char* kName =
      kParseFlags == rapidjson::kParseFullPrecisionFlag ? "rapidjson" : "rapidjson_default";

  using Loaded = std::unique_ptr<rapidjson::Document>;
  static std::string DocumentText(const Document& doc) { return JsonText(doc); }
  static bool Load(const std::string& text, Loaded& loaded) {
    loaded = std::make_unique<rapidjson::Document>();
    loaded->Parse<kParseFlags>(text.c_str());
    return !loaded->HasParseError();
  }
  static rapidjson::StringBuffer& Buffer() {
    static rapidjson::StringBuffer buffer;
    return buffer;
  }
  static std::size_t Save(const Loaded& loaded) {
    rapidjson::StringBuffer& buffer = Buffer();
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    return loaded->Accept(writer) ? buffer.GetSize() : 0;
  }
  static std::string SavedText(const Loaded& loaded) {
    return Save(loaded) ? std::string(Buffer().GetString(), Buffer().GetSize()) : std::string();
  }
  static void DeleteLoaded(Loaded& loaded) { loaded.reset(); }
};
using RapidJsonFullLib = RapidJsonLib<rapidjson::kParseFullPrecisionFlag>;
using RapidJsonDefaultLib = RapidJsonLib<rapidjson::kParseDefaultFlags>;

}  // namespace bench

#endif

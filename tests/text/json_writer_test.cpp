// VornikSaveJSON, linked into the test: the text written for every kind at every layout,
// the subtrees refused with the sentence that names the node at fault, the lifetime of
// the lent text beside VornikSave's, and any depth. (Bad handles and indents at every
// moment are the bad-argument runner's; running out of memory the allocation-failure
// tests'; the differential run against Node's JSON.stringify is json_differential.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "boundary/bad_handles.h"
#include "boundary/linked_handles.h"
#include "common/real_bits.h"
#include "common/small_stack.h"
#include "tree/linked_tree.h"
#include "vornik.h"

namespace {

using vornik::ValueKind;

// The JSON value of `text`, read by VornikLoadJSON, as the new last child of `parent`.
double Build(double parent, const char* text) {
  const double node = VornikLoadJSON(parent, text, 0);
  EXPECT_NE(node, 0) << text << ": " << VornikGetError();
  return node;
}

// A new last child of `parent` of a kind with no payload.
double MakeKind(double parent, ValueKind kind) {
  const double node = VornikCreate(parent);
  VornikSetKind(node, static_cast<double>(static_cast<int>(kind)));
  return node;
}

class JsonWriting : public LinkedTree {
 protected:
  static std::string SavedJson(double node, double indent) {
    const char* text = VornikSaveJSON(node, indent);
    EXPECT_NE(text, nullptr) << VornikGetError();
    EXPECT_STREQ(VornikGetError(), "");
    return text ? text : "(refused)";
  }
  // The sentence of a refused save; the save must be refused.
  static std::string Refusal(double node, double indent = 0) {
    const char* text = VornikSaveJSON(node, indent);
    EXPECT_EQ(text, nullptr) << text;
    return VornikGetError();
  }
};

// A layout as a template for every indent: '\n' breaks a line, each '\t' is one level's
// spaces and '\v' the space after a key's colon; with indent 0 all three are left out.
// (A JSON text never holds a raw line feed, tab or vertical tab: in a string they are
// escaped.)
std::string Laid(const char* layout, int indent) {
  std::string out;
  for (const char* p = layout; *p; ++p) {
    if (*p == '\t') out.append(static_cast<std::size_t>(indent), ' ');
    else if (*p == '\n' || *p == '\v') {
      if (indent) out += *p == '\n' ? '\n' : ' ';
    } else out += *p;
  }
  return out;
}

// Every kind, nested in arrays and objects, at every indent from 0 to 8: the layout of
// JSON.stringify(value, null, indent).
TEST_F(JsonWriting, EveryKindAtEveryIndent) {
  struct Case {
    const char* json;    // the tree, as the tests' builder reads it
    const char* layout;  // what is written (Laid)
  };
  const Case cases[] = {
      {"0", "0"},
      {"-0", "-0"},
      {"1.5", "1.5"},
      {"-2.5e-7", "-2.5e-7"},
      {"1e21", "1e+21"},
      {"123456789012345680000", "123456789012345680000"},
      {"0.1", "0.1"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"\"\"", "\"\""},
      {"\"text\"", "\"text\""},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[1]", "[\n\t1\n]"},
      {"[1,\"a\",true,false,null]", "[\n\t1,\n\t\"a\",\n\ttrue,\n\tfalse,\n\tnull\n]"},
      {"[[]]", "[\n\t[]\n]"},
      {"[{}]", "[\n\t{}\n]"},
      {"[[],{},[[]]]", "[\n\t[],\n\t{},\n\t[\n\t\t[]\n\t]\n]"},
      {"{\"a\":1}", "{\n\t\"a\":\v1\n}"},
      {"{\"a\":[]}", "{\n\t\"a\":\v[]\n}"},
      {"{\"a\":{}}", "{\n\t\"a\":\v{}\n}"},
      {"{\"\":null}", "{\n\t\"\":\vnull\n}"},
      {"{\"a\":[1,{\"b\":true}],\"c\":\"d\"}",
       "{\n\t\"a\":\v[\n\t\t1,\n\t\t{\n\t\t\t\"b\":\vtrue\n\t\t}\n\t],\n\t\"c\":\v\"d\"\n}"},
      // A repeated key is written as it is held: both members, in order.
      {"{\"k\":1,\"k\":2}", "{\n\t\"k\":\v1,\n\t\"k\":\v2\n}"},
      {"[[[1,2]],3]", "[\n\t[\n\t\t[\n\t\t\t1,\n\t\t\t2\n\t\t]\n\t],\n\t3\n]"},
      // Keys and texts escaped as JSON.stringify escapes them; '/', DEL, U+2028 and U+2029
      // as they are.
      {"{\"q\\\"\\\\/\":\"\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\"}",
       "{\n\t\"q\\\"\\\\/\":\v\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"\n}"},
      {"[\"\\u2028\\u2029\",\"\\u00e9\\u20ac\\ud83d\\ude00\"]",
       "[\n\t\"\xe2\x80\xa8\xe2\x80\xa9\",\n\t\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"\n]"},
  };
  for (const Case& c : cases) {
    VornikFree(0);
    const double node = Build(0, c.json);
    ASSERT_NE(node, 0) << c.json;
    for (int indent = 0; indent <= 8; ++indent) {
      SCOPED_TRACE(std::string(c.json) + " at indent " + std::to_string(indent));
      EXPECT_EQ(SavedJson(node, indent), Laid(c.layout, indent));
    }
    // An indent is taken as a whole number from 0 to 8: -0 is 0.
    EXPECT_EQ(SavedJson(node, -0.0), Laid(c.layout, 0));
  }
}

// The root is written as an array of its children, by 0 and -0 alike.
TEST_F(JsonWriting, TheRootIsAnArrayOfItsChildren) {
  for (double root : {0.0, -0.0}) {
    VornikFree(0);
    EXPECT_EQ(SavedJson(root, 0), "[]");
    EXPECT_EQ(SavedJson(root, 3), "[]");
    Build(0, "1");
    Build(0, "{\"a\":[true]}");
    Make(0, 2);
    EXPECT_EQ(SavedJson(root, 0), "[1,{\"a\":[true]},2]");
    EXPECT_EQ(SavedJson(root, 2), "[\n  1,\n  {\n    \"a\": [\n      true\n    ]\n  },\n  2\n]");
  }
}

// Texts of every length with an escape at every place, and long ones: the shared
// string writer, with the room the JSON writer makes for it.
TEST_F(JsonWriting, TextsOfEveryLengthWithEscapes) {
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string text(length, 'x');
      std::string quoted;
      if (at < length) text[at] = '\n';
      for (char c : text) quoted += c == '\n' ? "\\n" : std::string(1, c);
      VornikFree(0);
      const double a = MakeKind(0, ValueKind::Array);
      MakeText(a, text.c_str());
      EXPECT_EQ(SavedJson(a, 0), "[\"" + quoted + "\"]") << length << " " << at;
    }
  }
  const std::string controls(5000, '\x01');
  std::string escaped;
  for (std::size_t i = 0; i < controls.size(); ++i) escaped += "\\u0001";
  VornikFree(0);
  EXPECT_EQ(SavedJson(MakeText(0, controls.c_str()), 1), "\"" + escaped + "\"");
}

// The node a refusal's sentence names below `top`: `the node at "PATH"` by its path,
// read as VornikFindPath reads one (at an Object a key, the value of its first member
// with that key; elsewhere a position), and `child 1/0 of the node at "PATH"` by those
// positions below it. 0 when it names none.
double NamedNode(double top, const std::string& sentence) {
  const std::string subject = "the node at \"";
  const std::size_t at = sentence.find(subject);
  if (at == std::string::npos) return 0;
  const std::size_t start = at + subject.size(), end = sentence.find('"', start);
  const std::string path = sentence.substr(start, end - start);
  double node = top;
  for (std::size_t p = 0; p < path.size();) {
    if (path[p] != '/') return 0;
    const std::size_t next = std::min(path.find('/', p + 1), path.size());
    std::string segment;
    for (std::size_t i = p + 1; i < next; ++i) {
      if (path[i] == '~') segment += path[++i] == '0' ? '~' : '/';
      else segment += path[i];
    }
    if (VornikGetType(node) == 7) {
      const double member = VornikFindChild(node, segment.c_str(), 0);
      node = member ? VornikGetChild(member, 0) : 0;
    } else {
      node = VornikGetChild(node, std::stod(segment));
    }
    if (node == 0) return 0;
    p = next;
  }
  if (sentence.rfind("child ", 0) == 0) {
    const std::string positions = sentence.substr(6, at - 6 - 4);  // up to " of "
    for (std::size_t p = 0; p < positions.size();) {
      const std::size_t next = std::min(positions.find('/', p), positions.size());
      node = VornikGetChild(node, std::stod(positions.substr(p, next - p)));
      if (node == 0) return 0;
      p = next + 1;
    }
  }
  return node;
}

// Each refusal names the first node at fault in the order of the text, from the node
// saved, by its path as VornikFindPath reads it, and says why; a member, or a node
// below a key an earlier member holds too, by its positions below the deepest node the
// path leads to.
TEST_F(JsonWriting, RefusalsNameTheFirstNodeAtFault) {
  struct Case {
    const char* name;
    double (*build)();  // the node to save
    const char* sentence;
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  static double nan;
  nan = kNaN;
  const Case cases[] = {
      {"NaN at the top", [] { return Make(0, nan); }, "the node at \"\" holds NaN, which JSON cannot write"},
      {"an infinity in an object", [] {
         const double o = Build(0, "{\"keys\":[1,2,3,4]}");
         // object > member "keys" > array > its element 3
         VornikSetReal(VornikGetChild(VornikGetChild(VornikGetChild(o, 0), 0), 3), std::numeric_limits<double>::infinity());
         return o;
       }, "the node at \"/keys/3\" holds Infinity, which JSON cannot write"},
      {"minus infinity under the root", [] {
         Make(0, 1);
         Make(0, -std::numeric_limits<double>::infinity());
         return 0.0;
       }, "the node at \"/1\" holds -Infinity, which JSON cannot write"},
      {"the first of two faults", [] {
         const double a = Build(0, "[[1,2],3]");
         VornikSetReal(VornikGetChild(VornikGetChild(a, 0), 1), nan);
         VornikSetReal(VornikGetChild(a, 1), nan);
         return a;
       }, "the node at \"/0/1\" holds NaN, which JSON cannot write"},
      {"a text not well-formed", [] {
         const double a = Build(0, "[\"ok\",\"\"]");
         VornikSetString(VornikGetChild(a, 1), "\xc3\x28");
         return a;
       }, "the node at \"/1\" holds a text that is not well-formed UTF-8"},
      {"a real with children", [] {
         const double r = Make(0, 1);
         Make(r, 2);
         return r;
       }, "the node at \"\" holds a real and has children, which JSON cannot write"},
      {"a text with children in an array", [] {
         const double a = Build(0, "[0,\"t\"]");
         Make(VornikGetChild(a, 1), 2);
         return a;
       }, "the node at \"/1\" holds a text and has children, which JSON cannot write"},
      {"null, false and true with children", [] {
         const double a = Build(0, "[{\"n\":null}]");
         Make(VornikGetChild(VornikGetChild(VornikGetChild(a, 0), 0), 0), 2);
         return a;
       }, "the node at \"/0/n\" holds null and has children, which JSON cannot write"},
      {"a member passed as the node", [] {
         const double o = Build(0, "{\"a\":1}");
         return VornikGetChild(o, 0);
       }, "the node at \"\" holds a text and has children, which JSON cannot write"},
      {"a member that holds no text", [] {
         const double o = Build(0, "{\"a\":{\"b\":1,\"c\":2}}");
         VornikSetReal(VornikGetChild(VornikGetChild(VornikGetChild(o, 0), 0), 1), 5);
         return o;
       }, "child 1 of the node at \"/a\" is not a member: it holds a real, not a key"},
      {"a member with no value", [] {
         const double o = Build(0, "{\"a\":1}");
         VornikCreate(o);
         VornikSetString(VornikGetChild(o, 1), "b");
         return o;
       }, "child 1 of the node at \"\" is a member with no value"},
      {"a member with two children", [] {
         const double o = Build(0, "{\"a\":1}");
         Make(VornikGetChild(o, 0), 2);
         return o;
       }, "child 0 of the node at \"\" is a member with 2 children, not one value"},
      {"a key not well-formed", [] {
         const double o = Build(0, "{\"a\":1}");
         VornikSetString(VornikGetChild(o, 0), "\xed\xa0\x80");  // a surrogate
         return o;
       }, "child 0 of the node at \"\" is a member whose key is not well-formed UTF-8"},
      {"keys with '~' and '/'", [] {
         const double o = Build(0, "{\"a/b\":{\"~c\":[0,1]}}");
         VornikSetReal(VornikGetChild(VornikGetChild(VornikGetChild(VornikGetChild(VornikGetChild(o, 0), 0), 0), 0), 1), nan);
         return o;
       }, "the node at \"/a~1b/~0c/1\" holds NaN, which JSON cannot write"},
      {"below a repeated key", [] {
         const double o = Build(0, "{\"k\":1,\"k\":[2,{\"x\":3}]}");
         VornikSetReal(VornikGetChild(VornikGetChild(VornikGetChild(VornikGetChild(VornikGetChild(o, 1), 0), 1), 0), 0), nan);
         return o;
       }, "child 1/0/1/0/0 of the node at \"\" holds NaN, which JSON cannot write"},
      {"a repeated key below a path", [] {
         const double a = Build(0, "[{\"p\":{\"k\":1,\"k\":2}}]");
         // array > object > member "p" > object > the second member "k" > its value
         VornikSetReal(VornikGetChild(VornikGetChild(VornikGetChild(VornikGetChild(VornikGetChild(a, 0), 0), 0), 1), 0), nan);
         return a;
       }, "child 1/0 of the node at \"/0/p\" holds NaN, which JSON cannot write"},
      {"a key first held by a later member is a path", [] {
         const double o = Build(0, "{\"a\":1,\"b\":2,\"a\":3}");
         VornikSetReal(VornikGetChild(VornikGetChild(o, 1), 0), nan);
         return o;
       }, "the node at \"/b\" holds NaN, which JSON cannot write"},
      {"an empty key", [] {
         const double o = Build(0, "{\"\":[0]}");
         VornikSetReal(VornikGetChild(VornikGetChild(VornikGetChild(o, 0), 0), 0), nan);
         return o;
       }, "the node at \"//0\" holds NaN, which JSON cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VornikFree(0);
    const double node = c.build();
    for (int indent : {0, 4}) EXPECT_EQ(Refusal(node, indent), c.sentence);
    // The node named is the one at fault: saved alone, a value is refused for the same
    // reason; a member is a child of an Object.
    const std::string sentence = c.sentence;
    const double named = NamedNode(node, sentence);
    ASSERT_NE(named, 0) << sentence;
    const std::size_t cause = sentence.find("\" ") + 1;
    if (sentence.find(" member") == std::string::npos)
      EXPECT_EQ(Refusal(named), "the node at \"\"" + sentence.substr(cause));
    else
      EXPECT_EQ(VornikGetType(VornikGetParent(named)), 7);
  }
}

// A path too long for the sentence keeps its end, after "...", cut at a whole
// character; so do positions.
TEST_F(JsonWriting, LongPathsAreCutFromTheirStart) {
  // {"ééé...": {"ééé...": ... [NaN] }}: keys of two-byte characters, forty deep.
  const std::string key(2 * 11, 'x');
  std::string accented;
  for (int i = 0; i < 11; ++i) accented += "\xc3\xa9";
  double top = MakeKind(0, ValueKind::Object);
  double at = top;
  for (int i = 0; i < 40; ++i) {
    const double member = MakeText(at, (i % 2 ? key : accented).c_str());
    at = MakeKind(member, i == 39 ? ValueKind::Array : ValueKind::Object);
  }
  Make(at, std::numeric_limits<double>::quiet_NaN());
  const std::string sentence = Refusal(top);
  const std::string prefix = "the node at \"...";
  const std::string suffix = "/" + key + "/0\" holds NaN, which JSON cannot write";
  ASSERT_EQ(sentence.rfind(prefix, 0), 0u) << sentence;
  ASSERT_GE(sentence.size(), suffix.size());
  EXPECT_EQ(sentence.substr(sentence.size() - suffix.size()), suffix) << sentence;
  EXPECT_LT(sentence.size(), 256u);
  // No character is cut in two: the text after "..." starts at a whole one.
  EXPECT_NE(static_cast<unsigned char>(sentence[prefix.size()]) & 0xC0, 0x80) << sentence;

  // Positions below a repeated key, deep enough to be cut too.
  VornikFree(0);
  const double o = Build(0, "{\"k\":0,\"k\":[]}");
  at = VornikGetChild(VornikGetChild(o, 1), 0);
  for (int i = 0; i < 30; ++i) at = MakeKind(at, ValueKind::Array);
  Make(at, std::numeric_limits<double>::quiet_NaN());
  const std::string cut = Refusal(o);
  EXPECT_EQ(cut.rfind("child .../0/0/", 0), 0u) << cut;
  EXPECT_NE(cut.find("0/0 of the node at \"\" holds NaN"), std::string::npos) << cut;
}

// Every well-formed sequence is written, and each byte sequence that is not one is
// refused: overlong forms, surrogates, past U+10FFFF, a lone continuation, a sequence
// cut short (at the text's end too), at every place in a text around a word's length,
// after ASCII or after another sequence.
TEST_F(JsonWriting, TextsMustBeWellFormedUtf8) {
  const char* const good[] = {"\x7f", "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",
                              "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf3\xbf\xbf\xbf"};
  const char* const bad[] = {"\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xc2", "\xc2\x41", "\xe0\x9f\xbf",
                             "\xed\xa0\x80", "\xed\xbf\xbf", "\xe1\x80", "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80",
                             "\xf5\x80\x80\x80", "\xf8\x88\x80\x80\x80", "\xff", "\xfe", "\xf1\x80\x80"};
  for (std::size_t before = 0; before < 18; ++before) {
    for (std::size_t after : {0, 1, 9}) {
      // Straight after ASCII, and straight after a well-formed sequence of each length.
      for (const char* sequence : {"", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
        const std::string a = std::string(before, 'a') + sequence, b(after, 'b');
        for (const char* g : good) {
          VornikFree(0);
          const std::string text = a + g + b;
          EXPECT_EQ(SavedJson(MakeText(0, text.c_str()), 0), "\"" + text + "\"");
        }
        for (const char* x : bad) {
          VornikFree(0);
          const std::string text = a + x + b;
          EXPECT_EQ(Refusal(MakeText(0, text.c_str())), "the node at \"\" holds a text that is not well-formed UTF-8")
              << before << " " << after << " " << sequence << x;
        }
      }
    }
  }
}

// A text made shorter in place ends at its NUL: the bytes its block kept past it, here
// ill-formed ones and a lead byte cut at the NUL, are no part of it, in whatever place
// of a word the NUL falls and with the sequences before it whole or cut at it.
TEST_F(JsonWriting, ATextShortenedInPlaceEndsAtItsNul) {
  struct Case {
    const char* last;  // the text's end, after its ASCII
    bool wellFormed;
  };
  const Case cases[] = {{"", true}, {"\xc3\xa9", true}, {"\xf0\x9f\x98\x80", true}, {"\xe2\x82", false},
                        {"\xc3", false}};
  for (std::size_t ascii = 0; ascii < 20; ++ascii) {
    for (const Case& c : cases) {
      const std::string shorter = std::string(ascii, 'a') + c.last;
      // As long as the longer text, so that the shorter one is written in place.
      const std::string longer = shorter + std::string(shorter.size() + 12, '\xff');
      VornikFree(0);
      const double node = MakeText(0, longer.c_str());
      ASSERT_NE(VornikSetString(node, shorter.c_str()), 0);
      if (c.wellFormed) EXPECT_EQ(SavedJson(node, 0), "\"" + shorter + "\"") << ascii << " " << c.last;
      else EXPECT_EQ(Refusal(node), "the node at \"\" holds a text that is not well-formed UTF-8") << ascii;
    }
  }
}

// The JSON text lives until the next VornikSaveJSON that answers a text, apart from
// VornikSave's: each save leaves the other's text as it was, and a refused save (a bad
// argument, a subtree with no JSON form) leaves the last one.
TEST_F(JsonWriting, TheLentTextLastsUntilTheNextSaveOfItsOwn) {
  const double a = Build(0, "[1,\"two\"]");
  const char* json = VornikSaveJSON(a, 0);
  ASSERT_NE(json, nullptr);
  const char* tree = VornikSave(a);
  EXPECT_STREQ(tree, "[[],[1],[\"two\"]]");
  VornikSetReal(VornikGetChild(a, 0), 5);
  EXPECT_STREQ(VornikSave(a), "[[],[5],[\"two\"]]");
  EXPECT_STREQ(json, "[1,\"two\"]");
  // Refused saves.
  const double bad = Make(0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(VornikSaveJSON(bad, 0), nullptr);
  EXPECT_EQ(VornikSaveJSON(a, 9), nullptr);
  EXPECT_EQ(VornikSaveJSON(a, 0.5), nullptr);
  for (const bad_handle_case& badHandle : linked::BadHandlesHere(linked::EveryKindFrom(a))) {
    SCOPED_TRACE(badHandle.name);
    EXPECT_EQ(VornikSaveJSON(badHandle.handle, 0), nullptr);
  }
  EXPECT_STREQ(json, "[1,\"two\"]");
  // A JSON save leaves the tree format's text.
  tree = VornikSave(a);
  EXPECT_STREQ(VornikSaveJSON(a, 1), "[\n 5,\n \"two\"\n]");
  EXPECT_STREQ(tree, "[[],[5],[\"two\"]]");
}

// The sentences of the indent argument, and that a save that went well leaves none.
TEST_F(JsonWriting, IndentsFromZeroToEight) {
  const double a = Build(0, "[1]");
  for (double indent : {-1.0, 9.0, 0.5, 8.5, 1e300, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 4294967296.0}) {
    EXPECT_EQ(VornikSaveJSON(a, indent), nullptr) << indent;
    EXPECT_STREQ(VornikGetError(), "the indent argument is not a whole number from 0 to 8");
  }
  EXPECT_EQ(VornikSaveJSON(2.5, 0), nullptr);
  EXPECT_STREQ(VornikGetError(), "the node argument names no node");
  EXPECT_STREQ(VornikSaveJSON(a, 8), "[\n        1\n]");
  EXPECT_STREQ(VornikGetError(), "");
}

// ---- Depth ----

// An array ten million deep saves with no layout, and one ten thousand deep with two
// spaces a level, on a small stack: the writer does not recurse.
TEST_F(JsonWriting, DeepArraysSave) {
  OnSmallStack([] {
    constexpr std::size_t kDepth = 10'000'000;
    double at = MakeKind(0, ValueKind::Array);
    const double top = at;
    for (std::size_t i = 1; i < kDepth; ++i) at = MakeKind(at, ValueKind::Array);
    const char* text = VornikSaveJSON(top, 0);
    ASSERT_NE(text, nullptr);
    const std::size_t length = std::strlen(text);
    ASSERT_EQ(length, 2 * kDepth);
    bool shape = true;
    for (std::size_t i = 0; i < kDepth; ++i) shape &= text[i] == '[' && text[length - 1 - i] == ']';
    EXPECT_TRUE(shape);
    // The first node at fault at the bottom, named by its ten million positions, cut.
    Make(at, std::numeric_limits<double>::quiet_NaN());
    const char* const none = VornikSaveJSON(top, 0);
    EXPECT_EQ(none, nullptr);
    const std::string sentence = VornikGetError();
    EXPECT_EQ(sentence.rfind("the node at \".../0/0/", 0), 0u) << sentence;
    EXPECT_LT(sentence.size(), 256u);
    VornikFree(0);

    constexpr std::size_t kLaidDepth = 10'000;
    at = MakeKind(0, ValueKind::Array);
    const double laid = at;
    for (std::size_t i = 1; i < kLaidDepth; ++i) at = MakeKind(at, ValueKind::Array);
    Make(at, 7);
    // [\n  [\n    [ ... 7 ... \n    ]\n  ]\n]
    std::string expected;
    for (std::size_t i = 0; i < kLaidDepth; ++i) expected += std::string(2 * i, ' ') + "[\n";
    expected += std::string(2 * kLaidDepth, ' ') + "7";
    for (std::size_t i = kLaidDepth; i-- > 0;) expected += "\n" + std::string(2 * i, ' ') + "]";
    const char* laidText = VornikSaveJSON(laid, 2);
    ASSERT_NE(laidText, nullptr);
    EXPECT_TRUE(laidText == expected);
    VornikFree(0);
  });
}

}  // namespace

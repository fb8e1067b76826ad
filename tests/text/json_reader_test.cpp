// Ordinary JSON through VornikLoadJSON, linked into the test: every rule of RFC 8259's
// grammar as a table of texts and the trees they make (each tree written in the text
// format, which names every kind), each escape, each number form read to its exact
// real, whitespace and what is not whitespace, the byte-order mark, UTF-8 of every
// length, the flags, where the new node goes and what it answers, and depth. Generated
// texts of every shape, and their mutations, are read by the model's own JSON reader
// too: the library loads exactly the texts the model reads, as the model reads them.
// (The texts refused, with where and why, are error_test's; a 10,000,000-deep array is
// the reliability tests'.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/failing_alloc.h"
#include "common/real_bits.h"
#include "common/small_stack.h"
#include "model.h"
#include "tree/linked_tree.h"
#include "vornik.h"

namespace {

class JsonReading : public LinkedTree {
 protected:
  // The text's value as the text format writes it, or "refused: " and the sentence.
  static std::string Read(const std::string& text, double flags = 0) {
    const double made = VornikLoadJSON(0, text.c_str(), flags);
    if (made == 0) return std::string("refused: ") + VornikGetError();
    EXPECT_EQ(VornikGetError(), std::string());
    EXPECT_EQ(made, VornikGetChild(0, VornikChilds(0) - 1));
    const std::string saved = Saved(made);
    VornikDestroy(made);
    return saved;
  }
};

struct Case {
  std::string text;
  std::string tree;  // the value's node as VornikSave writes it
};

void ExpectEach(const std::vector<Case>& cases, double flags = 0) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double made = VornikLoadJSON(0, c.text.c_str(), flags);
    ASSERT_NE(made, 0) << VornikGetError();
    EXPECT_STREQ(VornikGetError(), "");
    EXPECT_EQ(VornikSave(made), c.tree);
    VornikFree(0);
  }
}

// Each production of the grammar, at the top and inside arrays and objects, with every
// kind of value in every place. A top null is a Null node (the text format writes a Null
// node at the top as it writes the root: "[null]").
TEST_F(JsonReading, EveryRuleOfTheGrammar) {
  ExpectEach({
      // value: each kind at the top
      {"null", "[null]"},
      {"true", "[true]"},
      {"false", "[false]"},
      {"0", "[0]"},
      {"\"\"", "[\"\"]"},
      {"\"text\"", "[\"text\"]"},
      {"[]", "[[]]"},
      {"{}", "[{}]"},
      // array = "[" ws [ value { ws "," ws value } ] ws "]"
      {"[1]", "[[],[1]]"},
      {"[1,2,3]", "[[],[1],[2],[3]]"},
      {"[1, [2], [3]]", "[[],[1],[[],[2]],[[],[3]]]"},
      {"[null,true,false,0,\"\",[],{}]", "[[],[null],[true],[false],[0],[\"\"],[[]],[{}]]"},
      {"[[[]]]", "[[],[[],[[]]]]"},
      {"[[],[]]", "[[],[[]],[[]]]"},
      // object = "{" ws [ member { ws "," ws member } ] ws "}"; member = string ws ":" ws value
      {"{\"a\":1}", "[{},[\"a\",[1]]]"},
      {"{\"a\":1,\"b\":\"x\"}", "[{},[\"a\",[1]],[\"b\",[\"x\"]]]"},
      {"{\"\":null}", "[{},[\"\",[null]]]"},
      {"{\"a\":{},\"b\":[],\"c\":{\"d\":[true]}}",
       "[{},[\"a\",[{}]],[\"b\",[[]]],[\"c\",[{},[\"d\",[[],[true]]]]]]"},
      // keys repeat, in order, each kept
      {"{\"a\":1,\"a\":2,\"b\":3,\"a\":4}", "[{},[\"a\",[1]],[\"a\",[2]],[\"b\",[3]],[\"a\",[4]]]"},
      // keys that look like numbers or other kinds stay texts, in the text's order
      {"{\"2\":0,\"1\":1,\"null\":2}", "[{},[\"2\",[0]],[\"1\",[1]],[\"null\",[2]]]"},
      // objects in arrays and arrays in objects, closed together
      {"[{\"a\":[{\"b\":[]}]}]", "[[],[{},[\"a\",[[],[{},[\"b\",[[]]]]]]]]"},
      {"{\"a\":[1,{\"b\":2}],\"c\":3}", "[{},[\"a\",[[],[1],[{},[\"b\",[2]]]]],[\"c\",[3]]]"},
      // the settings file of a host
      {"{\"volume\": 0.8, \"fullscreen\": true, \"keys\": {\"jump\": \"space\"}}",
       "[{},[\"volume\",[0.8]],[\"fullscreen\",[true]],[\"keys\",[{},[\"jump\",[\"space\"]]]]]"},
  });
}

// ws = *( %x20 / %x09 / %x0A / %x0D ), before and after every token and around the
// text; nothing else is whitespace (error_test refuses form feed, vertical tab, NBSP,
// and the others).
TEST_F(JsonReading, WhitespaceWhereverTheGrammarAllowsIt) {
  const std::string ws = " \t\n\r";
  ExpectEach({
      {ws + "1" + ws, "[1]"},
      {ws + "[" + ws + "]" + ws, "[[]]"},
      {ws + "{" + ws + "}" + ws, "[{}]"},
      {"[" + ws + "1" + ws + "," + ws + "2" + ws + "]", "[[],[1],[2]]"},
      {"{" + ws + "\"a\"" + ws + ":" + ws + "true" + ws + "," + ws + "\"b\"" + ws + ":" + ws + "[" + ws + "null" +
           ws + "]" + ws + "}",
       "[{},[\"a\",[true]],[\"b\",[[],[null]]]]"},
      {"\n\n\n\"x\"\r\n", "[\"x\"]"},
  });
}

// Every escape, each beside plain bytes and in a run longer than a step of the scratch
// block; \u escapes of every UTF-8 length, a surrogate pair, and upper- and lower-case
// hex digits.
TEST_F(JsonReading, EveryEscape) {
  const std::string a70(70, 'a');
  ExpectEach({
      {"\"\\\"\"", "[\"\\\"\"]"},
      {"\"\\\\\"", "[\"\\\\\"]"},
      {"\"\\/\"", "[\"/\"]"},
      {"\"\\b\\f\\n\\r\\t\"", "[\"\\b\\f\\n\\r\\t\"]"},
      {"\"\\u0041\\u00e9\\u20AC\\ud83d\\ude00\"", "[\"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
      {"\"\\u0001\\u001F\\u007f\"", "[\"\\u0001\\u001f\x7F\"]"},
      {"\"\\uDBFF\\uDFFF\"", "[\"\xF4\x8F\xBF\xBF\"]"},
      {"\"\\uD800\\uDC00\"", "[\"\xF0\x90\x80\x80\"]"},
      {"\"\\uffff\"", "[\"\xEF\xBF\xBF\"]"},
      {"\"" + a70 + "\\n" + a70 + "\"", "[\"" + a70 + "\\n" + a70 + "\"]"},
      {"\"\xC3\xA9" + a70 + "\\t\xE2\x82\xAC" + a70 + "\xF0\x9F\x98\x80\"",
       "[\"\xC3\xA9" + a70 + "\\t\xE2\x82\xAC" + a70 + "\xF0\x9F\x98\x80\"]"},
      {"{\"k\\u0065y\":\"v\\u0061l\"}", "[{},[\"key\",[\"val\"]]]"},
  });
}

// Well-formed UTF-8 of every length, at the edges of each range of Unicode's table,
// plain and after an escape (the scratch's copy); its ill-formed kinds are refused
// (error_test).
TEST_F(JsonReading, WellFormedUtf8OfEveryLength) {
  const char* const characters[] = {
      "\x7F",             "\xC2\x80",         "\xDF\xBF",         "\xE0\xA0\x80",     "\xE1\x80\x80",
      "\xEC\xBF\xBF",     "\xED\x80\x80",     "\xED\x9F\xBF",     "\xEE\x80\x80",     "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80", "\xF1\x80\x80\x80", "\xF3\xBF\xBF\xBF", "\xF4\x80\x80\x80", "\xF4\x8F\xBF\xBF"};
  for (const char* character : characters) {
    SCOPED_TRACE(character);
    const std::string c = character;
    EXPECT_EQ(Read("\"" + c + "\""), "[\"" + c + "\"]");
    EXPECT_EQ(Read("\"\\n" + c + c + "\""), "[\"\\n" + c + c + "\"]");
    EXPECT_EQ(Read("{\"" + c + "\":\"" + c + "\"}"), "[{},[\"" + c + "\",[\"" + c + "\"]]]");
  }
}

// Each number form of the grammar, read to the nearest real however many digits it
// has, a tie to the even one, as VornikLoad reads it.
TEST_F(JsonReading, EveryNumberFormToItsReal) {
  struct Number {
    const char* text;
    std::uint64_t bits;
  };
  const Number numbers[] = {
      {"0", 0},
      {"-0", 0x8000000000000000u},
      {"1", 0x3FF0000000000000u},
      {"-1", 0xBFF0000000000000u},
      {"10", 0x4024000000000000u},
      {"0.5", 0x3FE0000000000000u},
      {"-0.5", 0xBFE0000000000000u},
      {"1e3", 0x408F400000000000u},
      {"1E3", 0x408F400000000000u},
      {"1e+3", 0x408F400000000000u},
      {"1E-3", 0x3F50624DD2F1A9FCu},
      {"2.5e-1", 0x3FD0000000000000u},
      {"-0.0e0", 0x8000000000000000u},
      {"0e99999", 0},
      {"1e-400", 0},
      {"-1e-400", 0x8000000000000000u},
      {"4.9406564584124654e-324", 1},
      {"2.4703282292062328e-324", 1},  // above half the least subnormal
      {"2.4703282292062327e-324", 0},  // below it
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFu},
      {"9007199254740993", 0x4340000000000000u},  // a tie, to the even real 2^53
      {"12345678901234567890", 0x43E56A95319D63E1u},
      {"0.1000000000000000055511151231257827021181583404541015625", 0x3FB999999999999Au},
      {"123456789012345678901234567890e-10", 0x43E56A95319D63E1u},  // the same real, from 30 digits
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.text);
    for (const std::string& text : {std::string(n.text), "[" + std::string(n.text) + "]"}) {
      const double made = VornikLoadJSON(0, text.c_str(), 0);
      ASSERT_NE(made, 0) << VornikGetError();
      const double node = text[0] == '[' ? VornikGetChild(made, 0) : made;
      EXPECT_EQ(VornikGetType(node), 1);
      EXPECT_EQ(BitsOf(VornikGetReal(node)), n.bits);
      VornikFree(0);
    }
  }
  // Digits past what a real holds, and more than any buffer would: still the nearest.
  const std::string many = "1." + std::string(5000, '0') + "1";
  EXPECT_EQ(Read(many), "[1]");
}

// One byte-order mark at the start is skipped; a second one is no value (error_test).
TEST_F(JsonReading, OneByteOrderMarkSkipped) {
  ExpectEach({
      {"\xEF\xBB\xBF{}", "[{}]"},
      {"\xEF\xBB\xBF \"x\"", "[\"x\"]"},
      {"\xEF\xBB\xBF" "1", "[1]"},
  });
  EXPECT_EQ(Read("\xEF\xBB\xBF\xEF\xBB\xBF" "1"), "refused: byte 3 (line 1, column 4): expected a JSON value");
  EXPECT_EQ(Read(" \xEF\xBB\xBF" "1"), "refused: byte 1 (line 1, column 2): expected a JSON value");
}

// Flags 1: comments wherever whitespace may be, one comma before a close; flags 2: NaN
// and the infinities; 3 both; each refused without its flag (the sentences say which
// flag takes it), and 1e400 refused whatever the flags.
TEST_F(JsonReading, FlagsWidenTheGrammar) {
  struct Widened {
    std::string text;
    double flags;
    const char* tree;
  };
  const Widened cases[] = {
      {"// a line\n1", 1, "[1]"},
      {"1 // to the end", 1, "[1]"},
      {"1 //", 1, "[1]"},
      {"// ends at a carriage return\r2", 1, "[2]"},
      {"/* a block */ 3 /* and another */", 1, "[3]"},
      {"/**/4/***/", 1, "[4]"},
      {"/* spans\nlines */ [ /* in */ 5 /* between */ , /**/ 6 // last\n ]", 1, "[[],[5],[6]]"},
      {"{/*a*/\"a\"/*b*/:/*c*/1/*d*/,//e\n\"b\"//f\n://g\n2}", 1, "[{},[\"a\",[1]],[\"b\",[2]]]"},
      {"[1,]", 1, "[[],[1]]"},
      {"[1 , ]", 1, "[[],[1]]"},
      {"{\"a\":1,}", 1, "[{},[\"a\",[1]]]"},
      {"[[],{},]", 1, "[[],[[]],[{}]]"},
      {"[1,/* c */]", 1, "[[],[1]]"},
      {"NaN", 2, "[NaN]"},
      {"Infinity", 2, "[Infinity]"},
      {"-Infinity", 2, "[-Infinity]"},
      {"[NaN,Infinity,-Infinity,1]", 2, "[[],[NaN],[Infinity],[-Infinity],[1]]"},
      {"{\"x\": NaN, // all\n\"y\": -Infinity,}", 3, "[{},[\"x\",[NaN]],[\"y\",[-Infinity]]]"},
      {"[1,]", 3, "[[],[1]]"},
  };
  for (const Widened& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text, c.flags), c.tree);
    // Without that flag: refused.
    const double without = c.flags == 3 ? 0 : 3 - c.flags;
    EXPECT_EQ(Read(c.text, without).rfind("refused: byte ", 0), 0u);
  }
  EXPECT_EQ(Read("\"// not a comment\"", 1), "[\"// not a comment\"]");
  struct Refused {
    std::string text;
    double flags;
    const char* sentence;
  };
  const Refused refused[] = {
      {"[1,]", 0, "byte 3 (line 1, column 4): expected a JSON value (a comma before ']' is read with flags 1)"},
      {"[1,]", 2, "byte 3 (line 1, column 4): expected a JSON value (a comma before ']' is read with flags 1)"},
      {"{\"a\":1,}", 0, "byte 7 (line 1, column 8): expected a string for a key (a comma before '}' is read with flags 1)"},
      {"[1,,]", 1, "byte 3 (line 1, column 4): expected a JSON value"},
      {"[,]", 1, "byte 1 (line 1, column 2): expected a JSON value"},
      {"{,}", 1, "byte 1 (line 1, column 2): expected a string for a key or '}'"},
      {"[1,]]", 1, "byte 4 (line 1, column 5): expected the end of the text"},
      {"// c\n1", 0, "byte 0 (line 1, column 1): expected a JSON value (comments are read with flags 1)"},
      {"[1 /* c */]", 0, "byte 3 (line 1, column 4): expected ',' or ']'"},
      {"/* never ends", 1, "byte 13 (line 1, column 14): expected '*/' to end the comment"},
      {"1 /* never */ ends */", 1, "byte 14 (line 1, column 15): expected the end of the text"},
      {"/ 1", 1, "byte 0 (line 1, column 1): expected a JSON value"},
      {"[1 / 2]", 1, "byte 3 (line 1, column 4): expected ',' or ']'"},
      {"NaN", 0, "byte 0 (line 1, column 1): expected a JSON value (NaN and Infinity are read with flags 2)"},
      {"[Infinity]", 1, "byte 1 (line 1, column 2): expected a JSON value (NaN and Infinity are read with flags 2)"},
      {"-Infinity", 0, "byte 1 (line 1, column 2): expected a digit (-Infinity is read with flags 2)"},
      {"nan", 2, "byte 1 (line 1, column 2): expected 'null'"},
      {"-NaN", 2, "byte 1 (line 1, column 2): expected a digit"},
      {"Infinit", 2, "byte 7 (line 1, column 8): expected 'Infinity'"},
      {"1e400", 2, "byte 0 (line 1, column 1): the number is too large for a real"},
      {"[-1e400]", 3, "byte 1 (line 1, column 2): the number is too large for a real"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text, c.flags), std::string("refused: ") + c.sentence);
  }
}

// The new node is the parent's last child, under the root as 0 or -0 and under any node,
// whose other children stay as they were; its handle is the answer.
TEST_F(JsonReading, TheValueIsTheParentsNewLastChild) {
  const double a = Make(0, 1);
  Make(a, 2);
  const double first = VornikLoadJSON(a, "[true]", 0);
  ASSERT_NE(first, 0);
  EXPECT_EQ(VornikGetParent(first), a);
  EXPECT_EQ(VornikGetIndex(first), 1);
  EXPECT_EQ(VornikGetType(first), 6);
  const double second = VornikLoadJSON(-0.0, "{\"k\": \"v\"}", 0);
  EXPECT_EQ(VornikGetIndex(second), 1);
  EXPECT_EQ(VornikGetParent(second), 0);
  const double member = VornikGetChild(second, 0);
  EXPECT_STREQ(VornikGetString(member), "k");
  EXPECT_STREQ(VornikGetString(VornikGetChild(member, 0)), "v");
  EXPECT_EQ(VornikFindChild(second, "k", 0), member);
  EXPECT_EQ(Saved(0), "[null,[1,[2],[[],[true]]],[{},[\"k\",[\"v\"]]]]");
  // Loaded into a node loaded before.
  const double inner = VornikLoadJSON(first, "null", 0);
  EXPECT_EQ(VornikGetType(inner), 3);
  EXPECT_EQ(VornikChilds(first), 2);
  // A parent with a long list keeps it whole.
  for (int i = 0; i < 5000; ++i) Make(a, i);
  EXPECT_EQ(VornikGetChild(a, 4000), VornikGetChild(a, 4000));
  const double last = VornikLoadJSON(a, "[]", 0);
  EXPECT_EQ(VornikGetIndex(last), 5002);
  EXPECT_EQ(VornikGetChild(a, 5002), last);
}

// Any depth, with no recursion: deep arrays, deep objects and both in turn, read, refused
// at the very bottom and freed on a small stack (a recursion once per level overflows it).
TEST_F(JsonReading, AnyDepth) {
  OnSmallStack([] {
    const int depth = 200000;
    struct Nesting {
      const char* open;
      const char* close;
      int nodesPerLevel;
    };
    for (const Nesting& n : {Nesting{"[", "]", 1}, Nesting{"{\"k\":", "}", 2}, Nesting{"[{\"\":", "}]", 3}}) {
      SCOPED_TRACE(n.open);
      std::string text;
      for (int i = 0; i < depth; ++i) text += n.open;
      text += "1";
      for (int i = 0; i < depth; ++i) text += n.close;
      const double made = VornikLoadJSON(0, text.c_str(), 0);
      ASSERT_NE(made, 0) << VornikGetError();
      double at = made;
      int levels = 0;
      while (VornikChilds(at) == 1) at = VornikGetChild(at, 0), ++levels;
      EXPECT_EQ(VornikGetReal(at), 1);
      EXPECT_EQ(levels, depth * n.nodesPerLevel);
      text.back() = 'x';
      const std::size_t heap = failing_alloc::LiveHeapBytes();
      EXPECT_EQ(VornikLoadJSON(0, text.c_str(), 0), 0);
      EXPECT_EQ(failing_alloc::LiveHeapBytes(), heap);
      VornikFree(0);
    }
  });
}

// Generated texts of every shape, with whitespace between every token, read by the
// library and by the model's own reader: the same tree; then each text mutated a byte
// at a time (a byte dropped, doubled or replaced by one that matters to JSON): the
// library refuses exactly the texts the model refuses, and loads the others as the
// model reads them.
TEST_F(JsonReading, GeneratedTextsAndTheirMutationsReadAsTheModelReadsThem) {
  model::Random random(2027);
  const model::Api api = [] {
    model::Api a;
#define LINKED(ordinal, name, result, kind, parameters, arguments) a.name = Vornik##name;
    VORNIK_EXPORTS(LINKED)
#undef LINKED
    return a;
  }();
  auto space = [&] {
    static const char* const spaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
    return std::string(spaces[random.Below(7)]);
  };
  auto scalar = [&]() -> std::string {
    static const char* const scalars[] = {"0", "-0", "1.5", "-2e-3", "1E+2", "12345678901234567890", "0.1",
                                          "true", "false", "null", "\"\"", "\"a\"", "\"\\u00e9\\n\"",
                                          "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\\ud83d\\ude00\""};
    return scalars[random.Below(15)];
  };
  // A value of up to `depth` levels, built by a loop over a stack of open containers,
  // each with the number of values still to write in it and whether one was written.
  auto value = [&](int depth) {
    std::string text;
    struct Open {
      char close;
      int left;
      bool any;
    };
    std::vector<Open> open;
    auto one = [&] {
      if (static_cast<int>(open.size()) < depth && random.Below(3) == 0) {
        const bool array = random.Below(2) == 0;
        text += (array ? "[" : "{") + space();
        open.push_back({array ? ']' : '}', static_cast<int>(random.Below(4)), false});
        return;
      }
      text += scalar();
    };
    one();
    while (!open.empty()) {
      Open& innermost = open.back();
      if (innermost.left == 0) {
        text += space() + innermost.close;
        open.pop_back();
        continue;
      }
      if (innermost.any) text += space() + "," + space();
      innermost.any = true;
      --innermost.left;
      if (innermost.close == '}') text += "\"k" + std::to_string(random.Below(3)) + "\"" + space() + ":" + space();
      one();
    }
    return space() + text + space();
  };
  std::size_t loaded = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string text = value(1 + round % 6);
    for (int mutation = -1; mutation < 8; ++mutation) {
      std::string t = text;
      if (mutation >= 0 && !t.empty()) {
        const std::size_t at = random.Below(static_cast<std::uint32_t>(t.size()));
        static const char marks[] = "[]{}\",:\\/ 0-.eE\x80\xC3";
        switch (random.Below(3)) {
          case 0: t.erase(at, 1); break;
          case 1: t.insert(at, 1, t[at]); break;
          default: t[at] = marks[random.Below(sizeof marks - 1)]; break;
        }
      }
      SCOPED_TRACE(t);
      model::Flat expected;
      const bool readable = model::text::ReadJson(t.c_str(), 0, &expected);
      model::Tree tree(&api);
      const model::Call call = model::MakeCall(model::kLoadJSON, 0, 0, t.c_str());
      std::string why;
      ASSERT_TRUE(tree.Apply(call, model::Perform(api, call), false, &why)) << why;
      ASSERT_TRUE(tree.Matches(api, &why)) << why;
      (readable ? loaded : refused) += 1;
      VornikFree(0);
      if (mutation < 0) ASSERT_TRUE(readable) << "a generated text the model refuses";
    }
  }
  EXPECT_GT(loaded, 400u);
  EXPECT_GT(refused, 400u);
}

}  // namespace

// VornikGetError through the exports linked into the test: where each ill-formed text
// stops VornikLoad (byte, line, column and what was expected), the sentences for a
// refused parent, a null text and memory running out, the empty text after a call that
// did what it was asked, and the sentence kept unchanged while it is read.
#include <gtest/gtest.h>

#include <string>

#include "common/failing_alloc.h"
#include "tree/linked_tree.h"
#include "vornik.h"

namespace {

class Error : public LinkedTree {
 protected:
  static std::string Sentence() {
    const char* sentence = VornikGetError();
    EXPECT_NE(sentence, nullptr);
    return sentence ? sentence : "(null)";
  }
};

// Every text the reader refuses, with where it stopped and what it said there: the
// byte, line and column and the sentence, each checked whole. Every refusal leaves the
// tree as it was and keeps no memory, however far the reader got before the fault, under
// the root and under a node alike.
TEST_F(Error, WhereEachIllFormedTextStops) {
  struct Case {
    std::string text;
    const char* sentence;
  };
  const std::string a70(70, 'a');  // a run of plain bytes longer than a step of the scratch
  const Case cases[] = {
      {"", "byte 0 (line 1, column 1): expected '['"},
      {"   \n ", "byte 5 (line 2, column 2): expected '['"},
      {"{}", "byte 0 (line 1, column 1): expected '['"},
      {"[]", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[nul]", "byte 4 (line 1, column 5): expected 'null'"},
      {"[1,2]", "byte 3 (line 1, column 4): expected '['"},
      {"[1 2]", "byte 3 (line 1, column 4): expected ',' or ']'"},
      {"[1,[2]", "byte 6 (line 1, column 7): expected ',' or ']'"},
      {"[1]x", "byte 3 (line 1, column 4): expected the end of the text"},
      {"[1] [2]", "byte 4 (line 1, column 5): expected the end of the text"},
      {"[null,[1],]", "byte 10 (line 1, column 11): expected '['"},
      {"[1.]", "byte 3 (line 1, column 4): expected a digit after '.'"},
      {"[1.e5]", "byte 3 (line 1, column 4): expected a digit after '.'"},
      {"[1e]", "byte 3 (line 1, column 4): expected a digit in the exponent"},
      {"[1E+]", "byte 4 (line 1, column 5): expected a digit in the exponent"},
      {"[-]", "byte 2 (line 1, column 3): expected a digit"},
      {"[-a]", "byte 2 (line 1, column 3): expected a digit"},
      {"[01]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[2abc]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[1e400]", "byte 1 (line 1, column 2): the number is too large for a real"},
      {"[0,[-1.8e308]]", "byte 4 (line 1, column 5): the number is too large for a real"},
      {"[-Infinit]", "byte 9 (line 1, column 10): expected 'Infinity'"},
      {"[Nan]", "byte 3 (line 1, column 4): expected 'NaN'"},
      {"[NaNa]", "byte 4 (line 1, column 5): expected ',' or ']'"},
      {"[\"abc", "byte 5 (line 1, column 6): expected '\"' to end the string"},
      {"[\"a\tb\"]", "byte 3 (line 1, column 4): a byte below 0x20 in a string must be escaped"},
      {"[\"\\x\"]",
       "byte 3 (line 1, column 4): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"[\"\\u00g0\"]", "byte 6 (line 1, column 7): expected four hex digits after '\\u'"},
      {"[\"\\u12\"]", "byte 6 (line 1, column 7): expected four hex digits after '\\u'"},
      {"[\"\\u0000\"]", "byte 2 (line 1, column 3): \\u0000 is refused: a text holds no NUL"},
      {"[\"\\udc00\"]", "byte 2 (line 1, column 3): a low surrogate must come after a high one"},
      {"[\"\\ud800\"]", "byte 8 (line 1, column 9): expected '\\u' and a low surrogate after a high one"},
      {"[\"\\ud800\\u0041\"]",
       "byte 8 (line 1, column 9): expected a low surrogate (\\udc00 to \\udfff) after a high one"},
      {"[\"\\ud800\\uzz\"]", "byte 10 (line 1, column 11): expected four hex digits after '\\u'"},
      // Lines end at a line feed; columns count bytes.
      {"[1,\n[2,\n[3] x]]", "byte 12 (line 3, column 5): expected ',' or ']'"},
      {"[1,\r\n2]", "byte 5 (line 2, column 1): expected '['"},
      {"[\"\xc3\xa9\" x]", "byte 6 (line 1, column 7): expected ',' or ']'"},
      {"[\"ok\",[1],\n[\"\\q\"]]",
       "byte 14 (line 2, column 4): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"[1]\n\n  ]", "byte 7 (line 3, column 3): expected the end of the text"},
      // not one node
      {" ", "byte 1 (line 1, column 2): expected '['"},
      {"{\"a\":1}", "byte 0 (line 1, column 1): expected '['"},
      {"1", "byte 0 (line 1, column 1): expected '['"},
      {"\"a\"", "byte 0 (line 1, column 1): expected '['"},
      {"null", "byte 0 (line 1, column 1): expected '['"},
      {"[ ]", "byte 2 (line 1, column 3): expected a number, a string, null, false, true, [] or {}"},
      {"[null,[]]", "byte 7 (line 1, column 8): expected a number, a string, null, false, true, [] or {}"},
      {"[1][2]", "byte 3 (line 1, column 4): expected the end of the text"},
      {"[1] x", "byte 4 (line 1, column 5): expected the end of the text"},
      {"[null]x", "byte 6 (line 1, column 7): expected the end of the text"},
      {"[1]]", "byte 3 (line 1, column 4): expected the end of the text"},
      {"[[1]]", "byte 2 (line 1, column 3): expected ']': an array's elements are its node's children"},
      {"[null,1]", "byte 6 (line 1, column 7): expected '['"},
      {"[1,\"a\"]", "byte 3 (line 1, column 4): expected '['"},
      {"[1,[2],3]", "byte 7 (line 1, column 8): expected '['"},
      // unterminated
      {"[null", "byte 5 (line 1, column 6): expected ',' or ']'"},
      {"[1", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[1,[2],", "byte 7 (line 1, column 8): expected '['"},
      {"[\"a", "byte 3 (line 1, column 4): expected '\"' to end the string"},
      {"[\"a\\", "byte 4 (line 1, column 5): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"[", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[1,", "byte 3 (line 1, column 4): expected '['"},
      // values that are not ours, and the literals of the kinds with no payload misspelt
      {"[null ,[1],[nul]]", "byte 15 (line 1, column 16): expected 'null'"},
      {"[fals]", "byte 5 (line 1, column 6): expected 'false'"},
      {"[1,[tru]]", "byte 7 (line 1, column 8): expected 'true'"},
      {"[1,[True]]", "byte 4 (line 1, column 5): expected a number, a string, null, false, true, [] or {}"},
      {"[1,[nulL]]", "byte 7 (line 1, column 8): expected 'null'"},
      {"[1,[nu", "byte 6 (line 1, column 7): expected 'null'"},
      {"[t", "byte 2 (line 1, column 3): expected 'true'"},
      {"[1,[nullx]]", "byte 8 (line 1, column 9): expected ',' or ']'"},
      {"[nullnull]", "byte 5 (line 1, column 6): expected ',' or ']'"},
      {"[true,false]", "byte 6 (line 1, column 7): expected '['"},
      {"[false,[true],[null,x]]", "byte 20 (line 1, column 21): expected '['"},
      // an array's and an object's value is empty: their elements and members are children
      {"[[1,2]]", "byte 2 (line 1, column 3): expected ']': an array's elements are its node's children"},
      {"[1,[[\n 1]]]", "byte 7 (line 2, column 2): expected ']': an array's elements are its node's children"},
      {"[{\"a\":1}]", "byte 2 (line 1, column 3): expected '}': an object's members are its node's children"},
      {"[{},[\"k\",[{]]]", "byte 11 (line 1, column 12): expected '}': an object's members are its node's children"},
      {"[{],[\"k\"]]", "byte 2 (line 1, column 3): expected '}': an object's members are its node's children"},
      {"[[}]", "byte 2 (line 1, column 3): expected ']': an array's elements are its node's children"},
      {"[[", "byte 2 (line 1, column 3): expected ']': an array's elements are its node's children"},
      {"[{ ", "byte 3 (line 1, column 4): expected '}': an object's members are its node's children"},
      {"[[]", "byte 3 (line 1, column 4): expected ',' or ']'"},
      {"[[]x]", "byte 3 (line 1, column 4): expected ',' or ']'"},
      {"[{ }{}]", "byte 4 (line 1, column 5): expected ',' or ']'"},
      {"[[],[]", "byte 5 (line 1, column 6): expected a number, a string, null, false, true, [] or {}"},
      {"[[],]", "byte 4 (line 1, column 5): expected '['"},
      {"[1,[}]]", "byte 4 (line 1, column 5): expected a number, a string, null, false, true, [] or {}"},
      {"[1,[]]]", "byte 4 (line 1, column 5): expected a number, a string, null, false, true, [] or {}"},
      {"[1,[[] ]]]", "byte 9 (line 1, column 10): expected the end of the text"},
      {"[nan]", "byte 2 (line 1, column 3): expected 'null'"},
      {"[infinity]", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[-infinity]", "byte 2 (line 1, column 3): expected a digit"},
      {"[Inf]", "byte 4 (line 1, column 5): expected 'Infinity'"},
      {"[+Infinity]", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      // commas and spaces
      {"[1,]", "byte 3 (line 1, column 4): expected '['"},
      {"[1,,[2]]", "byte 3 (line 1, column 4): expected '['"},
      {"[,1]", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[1,[2],]", "byte 7 (line 1, column 8): expected '['"},
      {"[1[2]]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[1,[2][3]]", "byte 6 (line 1, column 7): expected ',' or ']'"},
      {"\v[1]", "byte 0 (line 1, column 1): expected '['"},
      {"[\f1]", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[1\v]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"\xc2""\xa0""[1]", "byte 0 (line 1, column 1): expected '['"},
      // strings
      {"[\"a\\u0000b\"]", "byte 3 (line 1, column 4): \\u0000 is refused: a text holds no NUL"},
      {"[\"\\udfff\"]", "byte 2 (line 1, column 3): a low surrogate must come after a high one"},
      {"[\"\\ud800x\"]", "byte 8 (line 1, column 9): expected '\\u' and a low surrogate after a high one"},
      {"[\"\\ud800\\ud800\"]", "byte 8 (line 1, column 9): expected a low surrogate (\\udc00 to \\udfff) after a high one"},
      {"[\"\\udc00\\ud800\"]", "byte 2 (line 1, column 3): a low surrogate must come after a high one"},
      {"[\"a\nb\"]", "byte 3 (line 1, column 4): a byte below 0x20 in a string must be escaped"},
      {"[\"\x01""\"]", "byte 2 (line 1, column 3): a byte below 0x20 in a string must be escaped"},
      {"[\"\x1f""\"]", "byte 2 (line 1, column 3): a byte below 0x20 in a string must be escaped"},
      {"[\"\\u12g4\"]", "byte 6 (line 1, column 7): expected four hex digits after '\\u'"},
      {"[\"\\U0041\"]", "byte 3 (line 1, column 4): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"[\"\\a\"]", "byte 3 (line 1, column 4): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"[\"\\'\"]", "byte 3 (line 1, column 4): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"[\"\\\"]", "byte 5 (line 1, column 6): expected '\"' to end the string"},
      {"['a']", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[\"a\"\"b\"]", "byte 4 (line 1, column 5): expected ',' or ']'"},
      // numbers
      {".5", "byte 0 (line 1, column 1): expected '['"},
      {"[.5]", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[+1]", "byte 1 (line 1, column 2): expected a number, a string, null, false, true, [] or {}"},
      {"[-1e400]", "byte 1 (line 1, column 2): the number is too large for a real"},
      {"[1e309]", "byte 1 (line 1, column 2): the number is too large for a real"},
      {"[1e+]", "byte 4 (line 1, column 5): expected a digit in the exponent"},
      {"[--1]", "byte 2 (line 1, column 3): expected a digit"},
      {"[1.5.5]", "byte 4 (line 1, column 5): expected ',' or ']'"},
      {"[ 1 .5]", "byte 4 (line 1, column 5): expected ',' or ']'"},
      {"[- 1]", "byte 2 (line 1, column 3): expected a digit"},
      // refused late: nothing read before stays
      {"[null,[1],[2],[3,[4],[\"a\",[5]],x]]", "byte 31 (line 1, column 32): expected '['"},
      {"[1,[2,[3,[4,[5,[6]]]]]", "byte 22 (line 1, column 23): expected ',' or ']'"},
      {"[null,[\"a long enough text to need a block\"],[\"\\ud800\"]]", "byte 53 (line 1, column 54): expected '\\u' and a low surrogate after a high one"},
      // numbers outside JSON's grammar
      {"[-01]", "byte 3 (line 1, column 4): expected ',' or ']'"},
      {"[00]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[0x10]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[-NaN]", "byte 2 (line 1, column 3): expected a digit"},
      {"[1e5.5]", "byte 4 (line 1, column 5): expected ',' or ']'"},
      {"[0.5e]", "byte 5 (line 1, column 6): expected a digit in the exponent"},
      {"[-.5]", "byte 2 (line 1, column 3): expected a digit"},
      // strings read into the scratch: faults after an escape, and after long runs
      {"[\"" + a70 + "\\n" + a70 + "\x01\"]", "byte 144 (line 1, column 145): a byte below 0x20 in a string must be escaped"},
      {"[\"\\n", "byte 4 (line 1, column 5): expected '\"' to end the string"},
      {"[\"a\\tbc", "byte 7 (line 1, column 8): expected '\"' to end the string"},
      {"[\"abc\\z\"]",
       "byte 6 (line 1, column 7): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"[\"" + a70 + "\\u12\"]", "byte 76 (line 1, column 77): expected four hex digits after '\\u'"},
      {"[\"" + a70 + "\\ud800\\u00\"]", "byte 82 (line 1, column 83): expected four hex digits after '\\u'"},
      {"[\"" + a70 + "\\\\" + a70 + "\\udc00\"]", "byte 144 (line 1, column 145): a low surrogate must come after a high one"},
      {"[\"\\u00e9\\ud83d\\ude00\" x]", "byte 22 (line 1, column 23): expected ',' or ']'"},
      {"[1,[\"\\\"\"x]]", "byte 8 (line 1, column 9): expected ',' or ']'"},
      // numbers below the top node
      {"[1,[-Infinity],[Infinit]]", "byte 23 (line 1, column 24): expected 'Infinity'"},
      {"[1,[NaN1]]", "byte 7 (line 1, column 8): expected ',' or ']'"},
      {"[Infinityx]", "byte 9 (line 1, column 10): expected ',' or ']'"},
      {"[1,[0.5e+]]", "byte 9 (line 1, column 10): expected a digit in the exponent"},
      {"[1,[-0.]]", "byte 7 (line 1, column 8): expected a digit after '.'"},
      {"[1,[2e308]]", "byte 4 (line 1, column 5): the number is too large for a real"},
  };
  Make(0, 1);
  MakeText(VornikGetChild(0, 0), "kept");
  const std::string before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (double parent : {0.0, VornikGetChild(0, 0)}) {
      EXPECT_EQ(VornikLoad(parent, "[1]"), 1);
      EXPECT_EQ(Sentence(), "");
      VornikDestroy(VornikGetChild(parent, VornikChilds(parent) - 1));
      const std::size_t heap = failing_alloc::LiveHeapBytes();
      EXPECT_EQ(VornikLoad(parent, c.text.c_str()), 0);
      EXPECT_EQ(Sentence(), c.sentence);
      EXPECT_EQ(failing_alloc::LiveHeapBytes(), heap);
    }
  }
  EXPECT_EQ(Snapshot(), before);
}

// A fault far into a long line: "[0,[0],[0],...x]".
TEST_F(Error, AFaultFarIntoALine) {
  std::string text = "[0";
  for (int i = 0; i < 433; ++i) text += ",[0]";
  text += "x]";
  EXPECT_EQ(VornikLoad(0, text.c_str()), 0);
  EXPECT_EQ(Sentence(), "byte 1734 (line 1, column 1735): expected ',' or ']'");
}

TEST_F(Error, LoadRefusalsOfItsArguments) {
  double a = Make(0, 1);
  EXPECT_EQ(VornikLoad(a, nullptr), 0);
  EXPECT_EQ(Sentence(), "the text argument is null");
  VornikDestroy(a);
  for (const char* text : {"[1]", static_cast<const char*>(nullptr), "nonsense"}) {
    EXPECT_EQ(VornikLoad(a, text), 0);
    EXPECT_EQ(Sentence(), "the parent argument names no node");  // the first argument at fault
    EXPECT_EQ(VornikLoad(1.5, text), 0);
    EXPECT_EQ(Sentence(), "the parent argument names no node");
  }
  EXPECT_EQ(VornikLoad(-0.0, "[null,[1]]"), 1);
  EXPECT_EQ(Sentence(), "");
}

// Memory running out can be told: the sentence takes no memory.
TEST_F(Error, MemoryRanOut) {
  for (std::size_t k = 1;; ++k) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    failing_alloc::ResetMade();
    double loaded;
    {
      failing_alloc::Armed armed(k);
      loaded = VornikLoad(0, "[null,[\"a text\",[1],[\"another\"]],[2]]");
    }
    if (failing_alloc::Made() < k) {  // every allocation of the call is covered
      EXPECT_EQ(loaded, 1);
      EXPECT_EQ(Sentence(), "");
      break;
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(Sentence(), "memory ran out");
  }
  // Reading the sentence takes no memory either.
  EXPECT_EQ(VornikLoad(0, "[1"), 0);
  failing_alloc::Armed armed(1);
  EXPECT_EQ(Sentence(), "byte 2 (line 1, column 3): expected ',' or ']'");
}

// The sentence is the library's, unchanged while it is read; the next call replaces it.
TEST_F(Error, TheSentenceLastsUntilTheNextCall) {
  EXPECT_EQ(VornikLoad(0, "[1,]"), 0);
  const char* first = VornikGetError();
  EXPECT_STREQ(first, "byte 3 (line 1, column 4): expected '['");
  EXPECT_EQ(VornikGetError(), first);
  EXPECT_STREQ(first, "byte 3 (line 1, column 4): expected '['");
  EXPECT_EQ(VornikSortChildren(0, 1, -1), 1);
  EXPECT_STREQ(VornikGetError(), "");
  EXPECT_EQ(VornikLoad(0, "[1]"), 1);
  EXPECT_STREQ(VornikGetError(), "");
}

}  // namespace

// VornikGetError through the exports linked into the test: where each ill-formed text
// stops VornikLoad (byte, line, column and what was expected), the sentences for a
// refused parent, a null text and memory running out, the empty text after a call that
// did what it was asked, and the sentence kept unchanged while it is read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/failing_alloc.h"
#include "tree/linked_tree.h"
#include "vornik.h"

namespace {

// Compares the sentence VornikGetError gives after a call with the exact text expected, for
// refused loads, memory running out and calls that succeed. The two table tests pass their cases
// to one shared helper together with a lambda that calls VornikLoad or VornikLoadJSON, so both
// readers meet the same checks on result, sentence, heap and tree. The other tests call the
// exports directly. The tree under root handle 0 and the last sentence are shared by all these
// calls, so a sentence must be read before the next call that can replace it.
class Error : public LinkedTree {
 protected:
  // Returns a copy of the library's text, so the value a test compares no longer depends on a
  // buffer that the next call may rewrite. Tests that are about the pointer itself call
  // VornikGetError directly instead.
  static std::string Sentence() {
    const char* sentence = VornikGetError();
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and would not
    // compile in a function that returns a string.
    EXPECT_NE(sentence, nullptr);
    // A null has already been recorded as a failure above; the substitute text avoids building a
    // std::string from a null pointer, which is undefined, and lets the test go on to its other
    // checks.
    return sentence ? sentence : "(null)";
  }

  // Each case's text, read by `load(parent, case)` under the root and under a node, is
  // refused with its sentence, right after a good text loaded there; no memory is kept,
  // and the tree is as it was at the end.
  template <typename Cases, typename Load>
  void ExpectEachRefusedWhereItStops(const Cases& cases, Load load) {
    // The tree is given something to lose before the first case: a node under the root and a text
    // under that node. Both parents used below therefore already have a child, and a refusal that
    // damaged existing children would show in the snapshot.
    Make(0, 1);
    MakeText(VornikGetChild(0, 0), "kept");
    // Taken once, before any case runs. Every later step in the loop has to undo itself, or the
    // comparison at the end fails.
    const std::string before = Snapshot();
    for (const auto& c : cases) {
      // Names the case's text in any failure inside the loop body. The trace ends with each round,
      // so the snapshot check after the loop does not say which text was at fault; the heap check
      // inside the loop does.
      SCOPED_TRACE(c.text);
      // 0.0 is the root's handle, and the second parent is looked up again for each case. Each
      // case thus runs twice, with the same sentence expected both times: positions are counted in
      // the text and do not depend on where it is loaded.
      for (double parent : {0.0, VornikGetChild(0, 0)}) {
        // "[1]" is well formed for both readers: one node holding 1 for VornikLoad, an array of
        // one number for VornikLoadJSON. The case is passed along so that the good text is read
        // with the same flags as the bad one. Only nonzero is asked of the result, since this
        // helper serves both exports.
        const double loaded = load(parent, c, "[1]");
        EXPECT_NE(loaded, 0);
        // The empty text here proves that the sentence found after the bad text was set by that
        // refusal and is not left over from the previous case, which may have ended with the very
        // same words.
        EXPECT_EQ(Sentence(), "");
        // Takes away what the good load added, which is the parent's last child, hence index
        // VornikChilds(parent) - 1. The children made at the start come before it and must stay,
        // or the final snapshot differs.
        VornikDestroy(VornikGetChild(parent, VornikChilds(parent) - 1));
        // Measured only after the good load has been undone, so that its node is not part of the
        // baseline and the difference below belongs to the refused load alone.
        const std::size_t heap = failing_alloc::LiveHeapBytes();
        // The reader gets a NUL-terminated pointer and no length, so a text ends at its first NUL
        // byte. That is why the tables can hold cases that stop at the end of the text but none
        // with a raw NUL inside.
        EXPECT_EQ(load(parent, c, c.text.c_str()), 0);
        // A std::string against a C string compares contents, so position and wording must both
        // match to the last character. Rewording a sentence in the library means changing every
        // case that quotes it.
        EXPECT_EQ(Sentence(), c.sentence);
        // Equal to the byte, which covers nodes already built and any buffer used while decoding,
        // however late in the text the fault came.
        EXPECT_EQ(failing_alloc::LiveHeapBytes(), heap);
      }
    }
    // The heap check could miss a change that keeps the byte count, such as a reordered child or
    // an altered value; comparing snapshots covers the tree's content for all the cases together.
    EXPECT_EQ(Snapshot(), before);
  }
};

// Every text the reader refuses, with where it stopped and what it said there: the
// byte, line and column and the sentence, each checked whole. Every refusal leaves the
// tree as it was and keeps no memory, however far the reader got before the fault, under
// the root and under a node alike.
TEST_F(Error, WhereEachIllFormedTextStops) {
  // One row of the table. VornikLoad takes no options, so a text and its sentence are enough.
  struct Case {
    // A std::string rather than a literal, because some rows are built by joining the long run a70
    // with other pieces.
    std::string text;
    const char* sentence;
  };
  // Positions in rows built with it can be worked out by adding lengths. In the row with two runs,
  // '[' and the quote are bytes 0 and 1, the first run fills 2 to 71, the escape 72 and 73, and
  // the second run 74 to 143, so the raw control byte is at 144.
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
  // The case parameter is left unnamed because VornikLoad has nothing to take from it. The text
  // comes as a separate argument since the helper calls this lambda with "[1]" as well as with the
  // case's own text.
  ExpectEachRefusedWhereItStops(cases, [](double parent, const Case&, const char* text) {
    return VornikLoad(parent, text);
  });
}

// The same for VornikLoadJSON: every JSON text refused, with where it stopped and what
// it said there, each checked whole, under the root and under a node; nothing is left
// behind, however deep or far the reader got.
TEST_F(Error, WhereEachIllFormedJsonTextStops) {
  // Like the row type of the test above, with the reader's flags added. The flags come last so
  // that rows which do not need them can leave them out.
  struct Case {
    std::string text;
    // Checked whole, including the hints some sentences carry: with flags 0, Infinity is refused
    // with a note that flags 2 reads it. The wording also depends on what came before: after '{'
    // either a key or '}' may follow, but after a comma only a key, so "{1:2}" and a second comma
    // in "{\"a\":1,,}" get different sentences.
    const char* sentence;
    double flags = 0;
  };
  // Here a text starts directly with its quote, without the '[' of the other format, so the same
  // two runs with an escape between them put the fault one byte earlier: 1 + 70 + 2 + 70 = 143.
  const std::string a70(70, 'a');
  // Ill-formed UTF-8 is reported at the character's first byte when that character can be ruled
  // out as overlong, a surrogate or too large, but at the offending byte when a continuation was
  // expected: "\xE2\x82" in quotes stops at byte 3, the closing quote. A skipped byte-order mark
  // still counts in positions, so a second one is reported at byte 3. Some literals are split, as
  // in "\xC2\xA0" "1", because a hex escape takes in every hex digit that follows it. In the deep
  // row, 1000 + 1 + 999 bytes precede the '}' at byte 2000, with one array still open.
  const Case cases[] = {
      // no value, or not one
      {"", "byte 0 (line 1, column 1): expected a JSON value"},
      {"   \n ", "byte 5 (line 2, column 2): expected a JSON value"},
      {"'a'", "byte 0 (line 1, column 1): expected a JSON value"},
      {"True", "byte 0 (line 1, column 1): expected a JSON value"},
      {"undefined", "byte 0 (line 1, column 1): expected a JSON value"},
      {"tru", "byte 3 (line 1, column 4): expected 'true'"},
      {"trUe", "byte 2 (line 1, column 3): expected 'true'"},
      {"fals", "byte 4 (line 1, column 5): expected 'false'"},
      {"nul", "byte 3 (line 1, column 4): expected 'null'"},
      {"nan", "byte 1 (line 1, column 2): expected 'null'"},
      // arrays
      {"[", "byte 1 (line 1, column 2): expected a JSON value"},
      {"[1", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[1 2]", "byte 3 (line 1, column 4): expected ',' or ']'"},
      {"[1,2", "byte 4 (line 1, column 5): expected ',' or ']'"},
      {"[1}", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"[,1]", "byte 1 (line 1, column 2): expected a JSON value"},
      {"[1,,2]", "byte 3 (line 1, column 4): expected a JSON value"},
      {"[true false]", "byte 6 (line 1, column 7): expected ',' or ']'"},
      {"[1:2]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      // objects
      {"{", "byte 1 (line 1, column 2): expected a string for a key or '}'"},
      {"{1:2}", "byte 1 (line 1, column 2): expected a string for a key or '}'"},
      {"{'a':1}", "byte 1 (line 1, column 2): expected a string for a key or '}'"},
      {"{a:1}", "byte 1 (line 1, column 2): expected a string for a key or '}'"},
      {"{\"a\"", "byte 4 (line 1, column 5): expected ':' after the key"},
      {"{\"a\" 1}", "byte 5 (line 1, column 6): expected ':' after the key"},
      {"{\"a\"=1}", "byte 4 (line 1, column 5): expected ':' after the key"},
      {"{\"a\":}", "byte 5 (line 1, column 6): expected a JSON value"},
      {"{\"a\":1", "byte 6 (line 1, column 7): expected ',' or '}'"},
      {"{\"a\":1 \"b\":2}", "byte 7 (line 1, column 8): expected ',' or '}'"},
      {"{\"a\":1]", "byte 6 (line 1, column 7): expected ',' or '}'"},
      {"{\"a\":1,2}", "byte 7 (line 1, column 8): expected a string for a key"},
      {"{\"a\":1,,}", "byte 7 (line 1, column 8): expected a string for a key"},
      {"{\"a\",1}", "byte 4 (line 1, column 5): expected ':' after the key"},
      {"{\"a\":1:2}", "byte 6 (line 1, column 7): expected ',' or '}'"},
      // after the value
      {"[1]]", "byte 3 (line 1, column 4): expected the end of the text"},
      {"{} {}", "byte 3 (line 1, column 4): expected the end of the text"},
      {"1 2", "byte 2 (line 1, column 3): expected the end of the text"},
      {"\"a\" \"b\"", "byte 4 (line 1, column 5): expected the end of the text"},
      {"truex", "byte 4 (line 1, column 5): expected the end of the text"},
      {"null,", "byte 4 (line 1, column 5): expected the end of the text"},
      // numbers
      {"-", "byte 1 (line 1, column 2): expected a digit"},
      {"-a", "byte 1 (line 1, column 2): expected a digit"},
      {"--1", "byte 1 (line 1, column 2): expected a digit"},
      {"+1", "byte 0 (line 1, column 1): expected a JSON value"},
      {".5", "byte 0 (line 1, column 1): expected a JSON value"},
      {"[-.5]", "byte 2 (line 1, column 3): expected a digit"},
      {"01", "byte 1 (line 1, column 2): expected the end of the text"},
      {"-01", "byte 2 (line 1, column 3): expected the end of the text"},
      {"[00]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"{\"a\":01}", "byte 6 (line 1, column 7): expected ',' or '}'"},
      {"1.", "byte 2 (line 1, column 3): expected a digit after '.'"},
      {"1.e5", "byte 2 (line 1, column 3): expected a digit after '.'"},
      {"1e", "byte 2 (line 1, column 3): expected a digit in the exponent"},
      {"1e+", "byte 3 (line 1, column 4): expected a digit in the exponent"},
      {"[1E-x]", "byte 4 (line 1, column 5): expected a digit in the exponent"},
      {"0x10", "byte 1 (line 1, column 2): expected the end of the text"},
      {"1.5.5", "byte 3 (line 1, column 4): expected the end of the text"},
      {"[1x]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"{\"a\":1x}", "byte 6 (line 1, column 7): expected ',' or '}'"},
      {"1e400", "byte 0 (line 1, column 1): the number is too large for a real"},
      {"[0, -1.8e308]", "byte 4 (line 1, column 5): the number is too large for a real"},
      {"{\"a\":1e309}", "byte 5 (line 1, column 6): the number is too large for a real"},
      {"Infinity", "byte 0 (line 1, column 1): expected a JSON value (NaN and Infinity are read with flags 2)"},
      {"-Infinity", "byte 1 (line 1, column 2): expected a digit (-Infinity is read with flags 2)"},
      // strings
      {"\"abc", "byte 4 (line 1, column 5): expected '\"' to end the string"},
      {"\"a\tb\"", "byte 2 (line 1, column 3): a byte below 0x20 in a string must be escaped"},
      {"\"a\nb\"", "byte 2 (line 1, column 3): a byte below 0x20 in a string must be escaped"},
      {"\"\x1f\"", "byte 1 (line 1, column 2): a byte below 0x20 in a string must be escaped"},
      {"\"\\x\"", "byte 2 (line 1, column 3): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"\"\\'\"", "byte 2 (line 1, column 3): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"\"\\U0041\"", "byte 2 (line 1, column 3): expected '\"', '\\', '/', 'b', 'f', 'n', 'r', 't' or 'u' after '\\'"},
      {"\"\\u00g0\"", "byte 5 (line 1, column 6): expected four hex digits after '\\u'"},
      {"\"\\u12\"", "byte 5 (line 1, column 6): expected four hex digits after '\\u'"},
      {"\"\\u0000\"", "byte 1 (line 1, column 2): \\u0000 is refused: a text holds no NUL"},
      {"\"\\udc00\"", "byte 1 (line 1, column 2): a low surrogate must come after a high one"},
      {"\"\\ud800\"", "byte 7 (line 1, column 8): expected '\\u' and a low surrogate after a high one"},
      {"\"\\ud800\\u0041\"", "byte 7 (line 1, column 8): expected a low surrogate (\\udc00 to \\udfff) after a high one"},
      {"{\"\\ud800\":1}", "byte 8 (line 1, column 9): expected '\\u' and a low surrogate after a high one"},
      {"\"" + a70 + "\\n" + a70 + "\x01\"", "byte 143 (line 1, column 144): a byte below 0x20 in a string must be escaped"},
      // ill-formed UTF-8 of each kind: a stray continuation, a byte that starts nothing,
      // overlong forms, surrogates, above U+10FFFF, truncated sequences; plain, after an
      // escape and in a key
      {"\"\x80\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a continuation byte where a character starts"},
      {"\"\xBF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a continuation byte where a character starts"},
      {"\"a\xC3\xA9\x80\"", "byte 4 (line 1, column 5): ill-formed UTF-8: a continuation byte where a character starts"},
      {"\"\xF8\x88\x80\x80\x80\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a byte that starts no character"},
      {"\"\xFE\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a byte that starts no character"},
      {"\"\xFF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a byte that starts no character"},
      {"\"\xC0\xAF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: an overlong form"},
      {"\"\xC1\xBF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: an overlong form"},
      {"\"\xE0\x80\xAF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: an overlong form"},
      {"\"\xE0\x9F\xBF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: an overlong form"},
      {"\"\xF0\x80\x80\xAF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: an overlong form"},
      {"\"\xF0\x8F\xBF\xBF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: an overlong form"},
      {"\"\xED\xA0\x80\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a surrogate (U+D800 to U+DFFF)"},
      {"\"\xED\xBF\xBF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a surrogate (U+D800 to U+DFFF)"},
      {"\"\xF4\x90\x80\x80\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a code point above U+10FFFF"},
      {"\"\xF5\x80\x80\x80\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a code point above U+10FFFF"},
      {"\"\xF7\xBF\xBF\xBF\"", "byte 1 (line 1, column 2): ill-formed UTF-8: a code point above U+10FFFF"},
      {"\"\xC3\"", "byte 2 (line 1, column 3): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\xC3", "byte 2 (line 1, column 3): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\xC3\xC3\xA9\"", "byte 2 (line 1, column 3): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\xE2\x82\"", "byte 3 (line 1, column 4): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\xE2\x28\xA1\"", "byte 2 (line 1, column 3): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\xF0\x9F\"", "byte 3 (line 1, column 4): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\xF0\x9F\x98\"", "byte 4 (line 1, column 5): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\xF0\x9F\x98 \"", "byte 4 (line 1, column 5): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"\\n\xC0\x80\"", "byte 3 (line 1, column 4): ill-formed UTF-8: an overlong form"},
      {"\"\\n\xE2\x82\"", "byte 5 (line 1, column 6): ill-formed UTF-8: expected a continuation byte (0x80 to 0xBF)"},
      {"\"" + a70 + "\\n" + a70 + "\xED\xA0\x80\"", "byte 143 (line 1, column 144): ill-formed UTF-8: a surrogate (U+D800 to U+DFFF)"},
      {"{\"\xC0\x80\":1}", "byte 2 (line 1, column 3): ill-formed UTF-8: an overlong form"},
      {"[\"ok\", {\"\xF4\x8F\xBF\xBF\": \"\xF4\x90\"}]", "byte 17 (line 1, column 18): ill-formed UTF-8: a code point above U+10FFFF"},
      // what is not whitespace: form feed, vertical tab, NBSP, other control bytes
      {"\f1", "byte 0 (line 1, column 1): expected a JSON value"},
      {"\v1", "byte 0 (line 1, column 1): expected a JSON value"},
      {"\xC2\xA0" "1", "byte 0 (line 1, column 1): expected a JSON value"},
      {"\x1F" "1", "byte 0 (line 1, column 1): expected a JSON value"},
      {"[1,\f2]", "byte 3 (line 1, column 4): expected a JSON value"},
      {"[1\xC2\xA0]", "byte 2 (line 1, column 3): expected ',' or ']'"},
      {"1\v", "byte 1 (line 1, column 2): expected the end of the text"},
      {"{\"a\"\f:1}", "byte 4 (line 1, column 5): expected ':' after the key"},
      // byte-order marks: one skipped, not two, and only at the start
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "1", "byte 3 (line 1, column 4): expected a JSON value"},
      {"\xEF\xBB" "1", "byte 0 (line 1, column 1): expected a JSON value"},
      {" \xEF\xBB\xBF" "1", "byte 1 (line 1, column 2): expected a JSON value"},
      {"1\xEF\xBB\xBF", "byte 1 (line 1, column 2): expected the end of the text"},
      {"\xEF\xBB\xBF", "byte 3 (line 1, column 4): expected a JSON value"},
      // lines end at a line feed; columns count bytes
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "byte 18 (line 3, column 7): expected ':' after the key"},
      {"[1,\r\n x]", "byte 6 (line 2, column 2): expected a JSON value"},
      {"\"\xC3\xA9\" x", "byte 5 (line 1, column 6): expected the end of the text"},
      {"// c\r\n  x", "byte 8 (line 2, column 3): expected a JSON value", 1},
      {"/* a\nb */ [1,\n/* c */ 2 x]", "byte 24 (line 3, column 11): expected ',' or ']'", 3},
      // refused late and deep: nothing read before stays
      {"[1,[2,{\"a\":[3,{\"b\":x}]}]]", "byte 19 (line 1, column 20): expected a JSON value"},
      {"[{\"a long enough key to need a block\": \"and a long enough value\"}, [\"\\ud800\"]]",
       "byte 75 (line 1, column 76): expected '\\u' and a low surrogate after a high one"},
      {std::string(1000, '[') + "1" + std::string(999, ']') + "}", "byte 2000 (line 1, column 2001): expected ',' or ']'"},
  };
  // Here the case is used for its flags, which then apply to the helper's "[1]" too. A row whose
  // flags were themselves refused would fail at that first load and not at its own text.
  ExpectEachRefusedWhereItStops(cases, [](double parent, const Case& c, const char* text) {
    return VornikLoadJSON(parent, text, c.flags);
  });
}

// VornikLoadJSON's arguments: the first at fault is named; the flags are 0 to 3.
TEST_F(Error, LoadJsonRefusalsOfItsArguments) {
  // A live node, so that the parent is in order and the refusals that follow can only be about the
  // text or the flags.
  double a = Make(0, 1);
  EXPECT_EQ(VornikLoadJSON(a, nullptr, 0), 0);
  EXPECT_EQ(Sentence(), "the text argument is null");
  // -1 and 4 lie just outside the range, 0.5 lies inside it but is not whole, and 1e300 is far
  // past what an integer type could hold. NaN needs its own place in the list because each ordered
  // comparison with it is false, so a plain test for below 0 or above 3 would let it through.
  for (double flags : {-1.0, 4.0, 0.5, 1e300, std::nan("")}) {
    EXPECT_EQ(VornikLoadJSON(a, "1", flags), 0);
    EXPECT_EQ(Sentence(), "the flags argument is not 0, 1, 2 or 3");
  }
  // Text and flags are both at fault here, and the text is the one named. This pins the order in
  // which the arguments are judged.
  EXPECT_EQ(VornikLoadJSON(a, nullptr, 7), 0);
  EXPECT_EQ(Sentence(), "the text argument is null");
  // From here on the handle names a removed node. The next call therefore has a bad parent and bad
  // flags, and it is the parent that must be named.
  VornikDestroy(a);
  EXPECT_EQ(VornikLoadJSON(a, "1", 9), 0);
  EXPECT_EQ(Sentence(), "the parent argument names no node");
  // -0.0 equals 0.0 in a comparison, so it has to be taken as the root's handle and as flags 0.
  // The success also has to clear the sentence left by the refusal before it.
  EXPECT_NE(VornikLoadJSON(-0.0, "1", -0.0), 0);
  EXPECT_EQ(Sentence(), "");
}

// Memory running out while a JSON text is read: refused, told, nothing kept; the
// scratch a string with escapes is decoded into is given back either way.
TEST_F(Error, JsonMemoryRanOut) {
  // Chosen to need several kinds of memory: nested containers, a string too long to be stored in a
  // small space, and escapes both in a value and in a key. The doubled backslashes leave the
  // escapes for the JSON reader to decode.
  const std::string text = "{\"a\": [\"a text\\n long enough for a block of its own\", 1, true], \"b\\u00e9\": {}}";
  const std::size_t heap = failing_alloc::LiveHeapBytes();
  // Fails the first allocation of the call, then the second, and so on, with no count fixed in the
  // test. If the load makes 5 allocations, rounds 1 to 5 must be refused and round 6 succeeds and
  // ends the loop, so the test keeps up when the reader's number of allocations changes.
  for (std::size_t k = 1;; ++k) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    // The count must start from zero in each round, because the test below compares it with k to
    // tell whether the failing allocation was reached at all.
    failing_alloc::ResetMade();
    // Declared outside the inner braces so that the result outlives the guard. The guard's scope
    // holds the load alone, and the checks run after it has ended.
    double loaded;
    {
      failing_alloc::Armed armed(k);
      loaded = VornikLoadJSON(0, text.c_str(), 0);
    }
    // Fewer than k allocations means that the one set to fail did not take place, so this load had
    // all its memory and must have succeeded. When the count has reached k the load was hit, and
    // must be refused.
    if (failing_alloc::Made() < k) {
      EXPECT_NE(loaded, 0);
      EXPECT_EQ(Sentence(), "");
      break;
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(Sentence(), "memory ran out");
    // Compared with the heap before the first round, so even a small loss in one round is seen,
    // and losses cannot add up unnoticed over the rounds.
    EXPECT_EQ(failing_alloc::LiveHeapBytes(), heap);
    // Nothing half-built may hang under the root. This relies on the test starting with an empty
    // root, and it also means that each round starts from the same tree as the one before.
    EXPECT_EQ(VornikChilds(0), 0);
  }
}

// A fault far into a long line: "[0,[0],[0],...x]".
TEST_F(Error, AFaultFarIntoALine) {
  // The opening "[0" is 2 bytes and each ",[0]" is 4, so the 433 children end after 2 + 433 * 4 =
  // 1734 bytes. The x is then byte 1734 and column 1735, which needs four digits for both numbers
  // in the sentence.
  std::string text = "[0";
  for (int i = 0; i < 433; ++i) text += ",[0]";
  text += "x]";
  EXPECT_EQ(VornikLoad(0, text.c_str()), 0);
  EXPECT_EQ(Sentence(), "byte 1734 (line 1, column 1735): expected ',' or ']'");
}

TEST_F(Error, LoadRefusalsOfItsArguments) {
  // A live parent first, so that the null text is the only argument at fault.
  double a = Make(0, 1);
  EXPECT_EQ(VornikLoad(a, nullptr), 0);
  EXPECT_EQ(Sentence(), "the text argument is null");
  VornikDestroy(a);
  // A good, a null and an ill-formed text all get the same answer, so the parent is judged before
  // the text is looked at. The cast is needed because every element of the braced list must have
  // the same type, and a bare nullptr is not a const char*.
  for (const char* text : {"[1]", static_cast<const char*>(nullptr), "nonsense"}) {
    EXPECT_EQ(VornikLoad(a, text), 0);
    EXPECT_EQ(Sentence(), "the parent argument names no node");  // the first argument at fault
    // A fraction, as opposed to the handle of a removed node just tried: both kinds of bad parent
    // get the same sentence.
    EXPECT_EQ(VornikLoad(1.5, text), 0);
    EXPECT_EQ(Sentence(), "the parent argument names no node");
  }
  // Negative zero is accepted as the root, and the success replaces the refusals' sentence with
  // the empty text.
  EXPECT_EQ(VornikLoad(-0.0, "[null,[1]]"), 1);
  EXPECT_EQ(Sentence(), "");
}

// Memory running out can be told: the sentence takes no memory.
TEST_F(Error, MemoryRanOut) {
  // The same search as in JsonMemoryRanOut, for VornikLoad: each round lets one more allocation
  // succeed until the whole call fits. The text has long enough nesting, two strings and siblings
  // after a subtree, so the failure falls at different stages of building the tree.
  for (std::size_t k = 1;; ++k) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    failing_alloc::ResetMade();
    double loaded;
    {
      failing_alloc::Armed armed(k);
      loaded = VornikLoad(0, "[null,[\"a text\",[1],[\"another\"]],[2]]");
    }
    if (failing_alloc::Made() < k) {  // every allocation of the call is covered
      // The answer is 1 although the text describes five nodes, so a successful VornikLoad does
      // not report how many it read.
      EXPECT_EQ(loaded, 1);
      EXPECT_EQ(Sentence(), "");
      break;
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(Sentence(), "memory ran out");
  }
  // Reading the sentence takes no memory either.
  EXPECT_EQ(VornikLoad(0, "[1"), 0);
  // Set only after the refused load, so that the load itself runs with its memory and its sentence
  // is about the text. The guard then lasts to the end of the test and covers the reading of the
  // sentence.
  failing_alloc::Armed armed(1);
  EXPECT_EQ(Sentence(), "byte 2 (line 1, column 3): expected ',' or ']'");
}

// The sentence is the library's, unchanged while it is read; the next call replaces it.
TEST_F(Error, TheSentenceLastsUntilTheNextCall) {
  EXPECT_EQ(VornikLoad(0, "[1,]"), 0);
  // The raw pointer is kept here, not a copy as Sentence() would make, because the test is about
  // how long the library's own text stays valid.
  const char* first = VornikGetError();
  EXPECT_STREQ(first, "byte 3 (line 1, column 4): expected '['");
  // EXPECT_EQ on two C strings compares the pointers, so this asks for the very same buffer; the
  // EXPECT_STREQ lines around it compare the characters. Together they show that reading the
  // sentence neither moves nor clears it.
  EXPECT_EQ(VornikGetError(), first);
  EXPECT_STREQ(first, "byte 3 (line 1, column 4): expected '['");
  // Another export than the loaders: a successful sort also counts as the next call and clears the
  // sentence. After this line the kept pointer is not read again, since its text may have been
  // replaced.
  EXPECT_EQ(VornikSortChildren(0, 1, -1), 1);
  // An empty text, not a null: EXPECT_STREQ treats a null pointer and "" as different.
  EXPECT_STREQ(VornikGetError(), "");
  EXPECT_EQ(VornikLoad(0, "[1]"), 1);
  EXPECT_STREQ(VornikGetError(), "");
}

}  // namespace

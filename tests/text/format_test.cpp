// The text format through VornikSave and VornikLoad, linked into the test: the exact
// texts written for small trees, the texts read, round trips of whole trees and of every
// kind of real, the lifetime of the lent text and any depth. (The texts refused, with
// where and why, are error_test's; running out of memory is tried in the
// allocation-failure tests.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "boundary/bad_handles.h"
#include "common/failing_alloc.h"
#include "boundary/linked_handles.h"
#include "tree/linked_tree.h"
#include "common/real_bits.h"
#include "common/small_stack.h"
#include "text/escapes.h"
#include "text/format.h"
#include "vornik.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The same real: the same bits, any NaN for a NaN.
bool SameReal(double a, double b) { return std::isnan(a) ? std::isnan(b) : BitsOf(a) == BitsOf(b); }

class Text : public LinkedTree {
 protected:
  // A little tree to load into: root: [1 ["kept"]], [2]
  static void Furnish() {
    double a = Make(0, 1);
    MakeText(a, "kept");
    Make(0, 2);
  }
};

// ---- Writing ----

// The scans a string's bytes go through, against the one set of bytes a string must
// escape, for every byte: the word scan beside every other byte (a carry that marked a
// neighbour would show), the SSE2 scan in every place of sixteen, the writer's scan for
// the end of a run and the reader's table of run ends.
TEST(Escapes, EveryScanFindsExactlyTheBytesAStringMustEscape) {
  using vornik::text::MustEscape;
  int escaped = 0;
  for (unsigned c = 0; c < 256; ++c) escaped += MustEscape(static_cast<unsigned char>(c));
  EXPECT_EQ(escaped, 0x20 + 2);  // the controls, '"' and '\\'
  for (unsigned c = 0; c < 256; ++c) {
    const bool must = MustEscape(static_cast<unsigned char>(c));
    EXPECT_EQ(vornik::text::kRunEnds.byByte[c], must) << c;
    for (unsigned n = 0; n < 256; ++n) {
      // c in the second place of eight, n in the others: a carry runs upward from c and
      // into c from below.
      const std::uint64_t word = 0x0101010101010101u * n ^ (std::uint64_t{c ^ n} << 8);
      const std::uint64_t marks = vornik::text::EscapeMarks(word);
      const bool nMust = MustEscape(static_cast<unsigned char>(n));
      for (unsigned at = 0; at < 8; ++at)
        ASSERT_EQ((marks >> (8 * at + 7)) & 1, at == 1 ? must : nMust) << c << " beside " << n << " at " << at;
      ASSERT_EQ(marks & ~(0x8080808080808080u), 0u);
    }
    // PlainEnd, by words and by the bytes after them: c after a run of plain bytes, at
    // each place of a block of sixteen and a NUL.
    for (unsigned place = 0; place < 16; ++place) {
      char block[17];
      std::memset(block, 'a', sizeof block);
      block[place] = static_cast<char>(c);
      block[16] = '\0';
      EXPECT_EQ(vornik::text::PlainEnd(block, block + 16) - block, must ? place : 16) << c << " at " << place;
#if VORNIK_SCAN_SSE2
      __m128i bytes;
      std::memcpy(&bytes, block, 16);
      EXPECT_EQ(vornik::text::EscapeMask(bytes), must ? 1u << place : 0u) << c << " at " << place;
#endif
    }
  }
}

TEST_F(Text, SavedTextsOfSmallTrees) {
  struct Case {
    const char* name;
    void (*build)();
    const char* saved;
  };
  const Case cases[] = {
      {"the empty root", [] {}, "[null]"},
      {"a new node", [] { VornikCreate(0); }, "[null,[0]]"},
      {"nested", [] {
         double a = Make(0, 1.5);
         MakeText(a, "a");
         Make(Make(a, 2), 3);
       }, "[null,[1.5,[\"a\"],[2,[3]]]]"},
      {"siblings under the root", [] {
         Make(0, 1), Make(0, -2), MakeText(0, "");
       }, "[null,[1],[-2],[\"\"]]"},
      {"negative zero", [] { Make(0, -0.0); }, "[null,[-0]]"},
      {"infinities and NaN", [] {
         Make(0, kInf), Make(0, -kInf), Make(0, kNaN), Make(0, RealOf(0xFFF8000000000123ull));
       }, "[null,[Infinity],[-Infinity],[NaN],[NaN]]"},
      {"whole numbers", [] {
         Make(0, 123), Make(0, -7), Make(0, 9007199254740992.0);
       }, "[null,[123],[-7],[9007199254740992]]"},
      {"escapes", [] { MakeText(0, "\"\\\n\t\x01\x1f\b\f\r/"); },
       "[null,[\"\\\"\\\\\\n\\t\\u0001\\u001f\\b\\f\\r/\"]]"},
      {"bytes 0x7f and up as they are", [] { MakeText(0, "\x7f\x80\xc3\xa9\xff"); },
       "[null,[\"\x7f\x80\xc3\xa9\xff\"]]"},
      {"every kind with no payload", [] {
         for (double kind = 3; kind <= 7; ++kind) VornikSetKind(VornikCreate(0), kind);
       }, "[null,[null],[false],[true],[[]],[{}]]"},
      {"an object with members", [] {
         double o = VornikCreate(0);
         VornikSetKind(o, 7);
         MakeText(MakeText(o, "name"), "Ada");
         double tags = MakeText(o, "tags");
         double list = VornikCreate(tags);
         VornikSetKind(list, 6);
         MakeText(list, "x"), MakeText(list, "y");
         VornikSetKind(VornikCreate(MakeText(o, "admin")), 4);
         VornikSetKind(VornikCreate(MakeText(o, "note")), 3);
       }, "[null,[{},[\"name\",[\"Ada\"]],[\"tags\",[[],[\"x\"],[\"y\"]]],[\"admin\",[false]],[\"note\",[null]]]]"},
      {"children under kinds with no payload", [] {
         double t = VornikCreate(0);
         VornikSetKind(t, 5);
         VornikSetKind(Make(t, 1), 3);
         Make(Make(t, 2), 3);
       }, "[null,[true,[null],[2,[3]]]]"},
      {"every control byte", [] {
         std::string all;
         for (int c = 1; c < 0x20; ++c) all.push_back(static_cast<char>(c));
         MakeText(0, all.c_str());
       }, "[null,[\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e"
          "\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a"
          "\\u001b\\u001c\\u001d\\u001e\\u001f\"]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VornikFree(0);
    c.build();
    EXPECT_EQ(Saved(0), c.saved);
    EXPECT_EQ(Saved(-0.0), c.saved);
  }
}

// A string as the writer must quote it, a byte at a time.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += "0123456789abcdef"[c >> 4];
          out += "0123456789abcdef"[c & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Texts are written sixteen or eight bytes at a time, the last bytes of a block from its
// last word: an escape at every place of texts of every length around a few words,
// texts of escapes only, every byte value at every place in sixteen, and texts rewritten
// shorter in place, whose old bytes after the NUL (escapes among them) must not be
// written. Each text is read back to itself too.
TEST_F(Text, EveryPlaceOfAnEscapeInTextsOfEveryLength) {
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 33; ++length)
    for (const char escape : {'"', '\\', '\n', '\x01', '\x1f'}) {
      texts.push_back(std::string(length, 'x'));
      for (std::size_t place = 0; place < length; ++place) {
        std::string text(length, 'x');
        text[place] = escape;
        texts.push_back(text);
      }
      texts.push_back(std::string(length, escape));
    }
  std::string everyByte;
  for (int c = 1; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
  for (std::size_t shift = 0; shift < 16; ++shift)
    texts.push_back(everyByte.substr(shift) + everyByte.substr(0, shift));
  for (const std::string& text : texts) {
    VornikFree(0);
    MakeText(0, text.c_str());
    ASSERT_EQ(Saved(0), "[null,[" + Quoted(text) + "]]") << Quoted(text);
    const std::string saved = Saved(0);
    VornikFree(0);
    ASSERT_EQ(VornikLoad(0, saved.c_str()), 1) << saved;
    ASSERT_EQ(Saved(0), saved);
  }
  // The old texts' bytes fill the blocks' first sixteen, the word after and the last
  // bytes: the NUL of the shorter text falls in each, escapes after it in all.
  const std::string olds[] = {"\"\"\"\"\"\"\"\"\\\\\\\\\\\\\\\\\n\n\n\n\n\n\n\n",
                              std::string(13, '"') + std::string(14, '\x01') + std::string(13, '\\')};
  for (const std::string& old : olds)
    for (std::size_t length = 0; length < old.size(); ++length)
      for (const char fill : {'y', '\t'}) {
        SCOPED_TRACE(old.size());
        SCOPED_TRACE(length);
        VornikFree(0);
        double a = MakeText(0, old.c_str());
        const std::string shorter(length, fill);
        ASSERT_EQ(VornikSetString(a, shorter.c_str()), 1);
        EXPECT_EQ(Saved(a), "[" + Quoted(shorter) + "]");
      }
}

// A text made shorter in place in a long block is given room for its bytes as written,
// which bytes stored at once may reach past: its NUL lies among the first bytes of the
// last sixteen its block is scanned by, where the store reaches furthest. Saved after
// a text of every length around the one that puts it at the very end of a new saving
// buffer (4 KiB), so that any byte stored past its room lands past the buffer.
TEST_F(Text, ATextMadeShorterInALongBlockStaysInItsRoom) {
  const double record = Make(0, 0);
  const std::string longer(2000, 'z');
  for (const std::size_t length : {1984, 1985, 1986, 1987, 1990, 1999}) {
    SCOPED_TRACE(length);
    VornikFree(record);
    const double before = MakeText(record, "");
    const double after = MakeText(record, longer.c_str());
    const std::string shorter(length, 'a');
    ASSERT_EQ(VornikSetString(after, shorter.c_str()), 1);
    ASSERT_EQ(VornikGetString(after), std::string(shorter));
    vornik::text::ReleaseSaved();
    for (std::size_t filler = 2000; filler <= 2150; ++filler) {
      const std::string text(filler, 'y');
      ASSERT_EQ(VornikSetString(before, text.c_str()), 1);
      ASSERT_EQ(Saved(record), "[0,[\"" + text + "\"],[\"" + shorter + "\"]]") << filler;
    }
  }
}

// Whole numbers at every number of digits, each side of every power of ten, save as
// their digits and load back to themselves.
TEST_F(Text, WholeNumbersOfEveryLength) {
  std::string expected = "[null";
  for (double ten = 1; ten <= 1e16; ten *= 10)
    for (const double x : {ten - 1, ten, ten + 1, -ten, -(ten + 1)}) {
      if (x == 0) continue;
      Make(0, x);
      char digits[32];
      std::snprintf(digits, sizeof digits, ",[%.0f]", x);
      expected += digits;
    }
  expected += "]";
  EXPECT_EQ(Saved(0), expected);
  VornikFree(0);
  ASSERT_EQ(VornikLoad(0, expected.c_str()), 1);
  EXPECT_EQ(Saved(0), expected);
}

// A node's own subtree, its value first; the rest of the tree is not written.
TEST_F(Text, SaveOfOneNode) {
  double a = Make(0, 1);
  double b = MakeText(a, "b");
  Make(Make(b, 2), 3);
  Make(a, 4);
  Make(0, 5);
  EXPECT_EQ(Saved(b), "[\"b\",[2,[3]]]");
  EXPECT_EQ(Saved(a), "[1,[\"b\",[2,[3]]],[4]]");
  EXPECT_EQ(Saved(VornikGetChild(a, 1)), "[4]");
  for (const bad_handle_case& bad : linked::BadHandlesHere(linked::EveryKindFrom(b))) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(VornikSave(bad.handle), nullptr);
  }
}

// Reals in the shortest form that reads back to the same bits, laid out as ECMAScript
// writes numbers.
TEST_F(Text, RealsInTheShortestForm) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {10, "10"},
      {100, "100"},
      {123, "123"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3, "0.3333333333333333"},
      {4.35, "4.35"},
      {0.000001, "0.000001"},
      {0.000123, "0.000123"},
      {1.2345678901234567e-5, "0.000012345678901234568"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1.5, "-1.5"},
      {5e-324, "5e-324"},
      {1.5e-323, "1.5e-323"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    VornikFree(0);
    Make(0, c.x);
    EXPECT_EQ(Saved(0), std::string("[null,[") + c.text + "]]") << c.text;
  }
}

// ---- Reading ----

TEST_F(Text, LoadedTreesAreAppended) {
  Furnish();
  double a = VornikGetChild(0, 0);
  // A node with a value goes under the parent with its subtree.
  EXPECT_EQ(VornikLoad(a, "[5,[6],[\"x\",[7]]]"), 1);
  EXPECT_EQ(Saved(0), "[null,[1,[\"kept\"],[5,[6],[\"x\",[7]]]],[2]]");
  double loaded = VornikGetChild(a, 1);
  EXPECT_EQ(VornikGetParent(loaded), a);
  EXPECT_EQ(VornikGetParent(VornikGetChild(loaded, 1)), loaded);
  // A node whose value is null gives its children, in order.
  EXPECT_EQ(VornikLoad(0, "[null,[8],[9,[\"y\"]]]"), 1);
  EXPECT_EQ(Saved(0), "[null,[1,[\"kept\"],[5,[6],[\"x\",[7]]]],[2],[8],[9,[\"y\"]]]");
  EXPECT_EQ(VornikLoad(loaded, "[null,[3]]"), 1);
  EXPECT_EQ(Saved(loaded), "[5,[6],[\"x\",[7]],[3]]");
  EXPECT_EQ(VornikLoad(-0.0, "[4]"), 1);
  EXPECT_EQ(Saved(VornikGetChild(0, 4)), "[4]");
  // An empty whole tree loads nothing, and says it loaded.
  const std::string before = Snapshot();
  EXPECT_EQ(VornikLoad(0, "[null]"), 1);
  EXPECT_EQ(VornikLoad(a, " [ null ] "), 1);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Text, LoadRefusesNullTextAndBadParents) {
  Furnish();
  const std::string before = Snapshot();
  EXPECT_EQ(VornikLoad(0, nullptr), 0);
  EXPECT_EQ(VornikLoad(VornikGetChild(0, 0), nullptr), 0);
  for (const bad_handle_case& bad : linked::BadHandlesHere(linked::EveryKindFrom(VornikGetChild(0, 0)))) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(VornikLoad(bad.handle, "[1,[2]]"), 0);
    EXPECT_EQ(VornikLoad(bad.handle, "[null,[1]]"), 0);
    EXPECT_EQ(VornikLoad(bad.handle, "[null]"), 0);
  }
  EXPECT_EQ(Snapshot(), before);
}

// Texts the reader takes, with the tree each gives loaded under an empty root.
TEST_F(Text, AcceptedTexts) {
  struct Case {
    const char* text;
    const char* saved;
  };
  const Case cases[] = {
      {"[null]", "[null]"},
      {" \t\r\n[ \t\r\nnull \t\r\n] \t\r\n", "[null]"},
      {"\n[\n1\n,\n[\n\"a\"\n]\n,\r[2\t]\t]\n", "[null,[1,[\"a\"],[2]]]"},
      {"[ null , [ 1 , [ 2 ] ] , [ 3 ] ]", "[null,[1,[2]],[3]]"},
      {"[1,[2,[3,[4]]],[5]]", "[null,[1,[2,[3,[4]]],[5]]]"},
      {"[\"\"]", "[null,[\"\"]]"},
      {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "[null,[\"\\\"\\\\/\\b\\f\\n\\r\\t\"]]"},
      {"[\"\\u0041\\u00e9\\u00E9\"]", "[null,[\"A\xc3\xa9\xc3\xa9\"]]"},
      {"[\"\\u0001\\u001F\\u007f\"]", "[null,[\"\\u0001\\u001f\x7f\"]]"},
      {"[\"\x7f\x80\xff raw\"]", "[null,[\"\x7f\x80\xff raw\"]]"},
      {"[NaN,[Infinity],[-Infinity]]", "[null,[NaN,[Infinity],[-Infinity]]]"},
      {"[-0,[0],[2E0],[2e+0],[5e-1],[-0.5e1],[0.25]]", "[null,[-0,[0],[2],[2],[0.5],[-5],[0.25]]]"},
      // the kinds with no payload, in a node's value place, whitespace inside the brackets
      {"[true]", "[null,[true]]"},
      {"[false]", "[null,[false]]"},
      {"[1,[null]]", "[null,[1,[null]]]"},
      {"[1,[true]]", "[null,[1,[true]]]"},
      {"[null,[null]]", "[null,[null]]"},
      {"[null,[1,[null]]]", "[null,[1,[null]]]"},
      {"[[]]", "[null,[[]]]"},
      {"[ [ \t\r\n] ]", "[null,[[]]]"},
      {"[{ }]", "[null,[{}]]"},
      {"[{\n}, [ \"k\" , [ [ ] , [ null ] ] ] ]", "[null,[{},[\"k\",[[],[null]]]]]"},
      {"[null,[false,[true,[null]]],[[],[{},[[]]]]]", "[null,[false,[true,[null]]],[[],[{},[[]]]]]"},
      {"[{},[\"name\",[\"Ada\"]],[\"tags\",[[],[\"x\"],[\"y\"]]],[\"admin\",[false]],[\"note\",[null]]]",
       "[null,[{},[\"name\",[\"Ada\"]],[\"tags\",[[],[\"x\"],[\"y\"]]],[\"admin\",[false]],[\"note\",[null]]]]"},
      {"[null ,[null ],[true\t]]", "[null,[null],[true]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VornikFree(0);
    EXPECT_EQ(VornikLoad(0, c.text), 1);
    EXPECT_EQ(Saved(0), c.saved);
  }
}

// The bytes of a loaded text: escapes decode to UTF-8, surrogate pairs to one code point.
TEST_F(Text, EscapesDecodeToUtf8) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {"[\"\\u0041\"]", "A"},
      {"[\"\\u007f\"]", "\x7f"},
      {"[\"\\u0080\"]", "\xc2\x80"},
      {"[\"\\u00e9\"]", "\xc3\xa9"},
      {"[\"\\u07ff\"]", "\xdf\xbf"},
      {"[\"\\u0800\"]", "\xe0\xa0\x80"},
      {"[\"\\u20ac\"]", "\xe2\x82\xac"},
      {"[\"\\uffff\"]", "\xef\xbf\xbf"},
      {"[\"\\ud800\\udc00\"]", "\xf0\x90\x80\x80"},
      {"[\"\\ud83d\\ude00\"]", "\xf0\x9f\x98\x80"},
      {"[\"\\uD83D\\uDE00\"]", "\xf0\x9f\x98\x80"},
      {"[\"\\udbff\\udfff\"]", "\xf4\x8f\xbf\xbf"},
      {"[\"a\\u00e9b\\ud83d\\ude00c\"]", "a\xc3\xa9" "b\xf0\x9f\x98\x80" "c"},
      {"[\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"]", "/\b\f\n\r\t\"\\"},
      {"[\"\xc3\xa9\"]", "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VornikFree(0);
    ASSERT_EQ(VornikLoad(0, c.text), 1);
    const char* got = VornikGetString(VornikGetChild(0, 0));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), c.bytes);
  }
}

// Numbers read correctly rounded.
TEST_F(Text, NumbersReadCorrectlyRounded) {
  struct Case {
    const char* text;
    double x;
  };
  const Case cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"-0.0", -0.0},
      {"0.1", 0.1},
      {"1E2", 100},
      {"1e+2", 100},
      {"1e-2", 0.01},
      {"-0.5e1", -5},
      {"12.5E-1", 1.25},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
      {"2.4703282292062328e-324", 4.9e-324},  // just above half the least subnormal
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"9007199254740993", 9007199254740992.0},  // a tie, to even
      {"9007199254740995", 9007199254740996.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0.000000000000000000000000000000000000000000001", 1e-45},
      {"1e-400", 0.0},  // underflows to zero
      {"-1e-400", -0.0},
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},  // exactly halfway: even
      {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VornikFree(0);
    ASSERT_EQ(VornikLoad(0, (std::string("[") + c.text + "]").c_str()), 1);
    EXPECT_EQ(BitsOf(VornikGetReal(VornikGetChild(0, 0))), BitsOf(c.x));
  }
}

// ---- Round trips ----

TEST_F(Text, WholeTreeRoundTrips) {
  // root: [1.5 ["a" [-0] [""]] [NaN]], ["\x01\"\\\xff"], [1e300 [[2]]]
  double a = Make(0, 1.5);
  double t = MakeText(a, "a");
  Make(t, -0.0);
  MakeText(t, "");
  Make(a, kNaN);
  MakeText(0, "\x01\"\\\xff");
  Make(Make(Make(0, 1e300), 2), 3);
  const std::string saved = Saved(0);
  EXPECT_EQ(VornikFree(0), 1);
  EXPECT_EQ(VornikLoad(0, saved.c_str()), 1);
  EXPECT_EQ(Saved(0), saved);
  // Loading it again appends a second copy; the new nodes have handles of their own.
  EXPECT_EQ(VornikLoad(0, saved.c_str()), 1);
  EXPECT_EQ(VornikChilds(0), 6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Saved(VornikGetChild(0, i)), Saved(VornikGetChild(0, i + 3)));
    EXPECT_NE(VornikGetChild(0, i), VornikGetChild(0, i + 3));
  }
  // Under a node, the saved whole tree's children go under that node.
  VornikFree(0);
  double under = VornikCreate(0);
  EXPECT_EQ(VornikLoad(under, saved.c_str()), 1);
  EXPECT_EQ(Saved(under), "[0," + saved.substr(6));
}

// Every kind at every place: each of the seven kinds as a node of each kind's child, a
// leaf and a node with children, first and last among its siblings, at the top of a
// saved subtree and deep in it. The whole tree saves and loads back as itself; so does
// each node saved alone and loaded under the root, and each node's copy, but for a null
// saved alone, which loads as its children (a top null stands for a saved root).
TEST_F(Text, EveryKindAtEveryPlaceSavesAndLoadsBackAsItself) {
  auto give = [](double node, int kind) {
    if (kind == 1) VornikSetReal(node, -1.5);
    else if (kind == 2) VornikSetString(node, "t\"");
    else VornikSetKind(node, kind);
  };
  std::vector<double> nodes;
  for (int outer = 1; outer <= 7; ++outer)
    for (int inner = 1; inner <= 7; ++inner) {
      // outer: [inner], [inner: [inner: [outer]]], [inner]
      double o = VornikCreate(0);
      give(o, outer);
      double leaf = VornikCreate(o), mid = VornikCreate(o);
      give(leaf, inner), give(mid, inner);
      double deep = VornikCreate(mid);
      give(deep, inner);
      give(VornikCreate(deep), outer);
      give(VornikCreate(o), inner);
      nodes.insert(nodes.end(), {o, leaf, mid, deep});
    }
  const std::string whole = Saved(0);
  for (double node : nodes) {
    SCOPED_TRACE(Saved(node));
    const std::string alone = Saved(node);
    double copy = VornikCopyNode(node, 0);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(Saved(copy), alone);
    EXPECT_EQ(VornikGetType(copy), VornikGetType(node));
    VornikDestroy(copy);
    const double count = VornikChilds(0);
    ASSERT_EQ(VornikLoad(0, alone.c_str()), 1);
    if (VornikGetType(node) == 3) {
      // Its children, each as itself, and no null node.
      ASSERT_EQ(VornikChilds(0), count + VornikChilds(node));
      for (double i = 0; i < VornikChilds(node); ++i)
        EXPECT_EQ(Saved(VornikGetChild(0, count + i)), Saved(VornikGetChild(node, i)));
      for (double i = 0; i < VornikChilds(node); ++i) VornikDestroy(VornikGetChild(0, count));
    } else {
      ASSERT_EQ(VornikChilds(0), count + 1);
      EXPECT_EQ(Saved(VornikGetChild(0, count)), alone);
      VornikDestroy(VornikGetChild(0, count));
    }
    EXPECT_EQ(Saved(0), whole);
  }
  EXPECT_EQ(VornikFree(0), 1);
  EXPECT_EQ(VornikLoad(0, whole.c_str()), 1);
  EXPECT_EQ(Saved(0), whole);
  for (double i = 0; i < VornikChilds(0); ++i) EXPECT_EQ(VornikGetType(VornikGetChild(0, i)), 1 + static_cast<int>(i) / 7);
}

// Every real comes back with its bits: awkward ones, then random bit patterns (any NaN
// comes back as a NaN).
TEST_F(Text, EveryRealRoundTrips) {
  std::vector<double> reals = {
      0.0, -0.0, 1, -1, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 100, 1e21, 1e22, 1e23, 1e-7, 1.5e-7, 0.000001,
      123456789, 9007199254740991.0, 9007199254740992.0, 9007199254740994.0, 18014398509481988.0,
      4.35, 5e-324, -5e-324, 1e-323, 2.2250738585072009e-308, 2.2250738585072014e-308,
      1.7976931348623157e308, -1.7976931348623157e308, 8.98846567431158e307, 2.5e-321,
      kInf, -kInf, kNaN, RealOf(0xFFF8000000000000ull), RealOf(0x7FF0000000000001ull),
      RealOf(0x7FEFFFFFFFFFFFFEull), RealOf(0x3FEFFFFFFFFFFFFFull), RealOf(0x3FF0000000000001ull),
      RealOf(0x4340000000000001ull), RealOf(0x0010000000000001ull), RealOf(0x000FFFFFFFFFFFFFull),
      1e15, 1e16, 1e17, 123e18, 5e-310, 1.23456789012345e-300, 0.1 + 0.2, 1e308 * 1.5,
  };
  std::uint64_t random = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 4000; ++i) {
    random ^= random << 13, random ^= random >> 7, random ^= random << 17;
    reals.push_back(RealOf(random));
  }
  for (double x : reals) Make(0, x);
  const std::string saved = Saved(0);
  VornikFree(0);
  ASSERT_EQ(VornikLoad(0, saved.c_str()), 1);
  ASSERT_EQ(VornikChilds(0), static_cast<double>(reals.size()));
  for (std::size_t i = 0; i < reals.size(); ++i) {
    const double got = VornikGetReal(VornikGetChild(0, static_cast<double>(i)));
    EXPECT_TRUE(SameReal(reals[i], got)) << "bits " << std::hex << BitsOf(reals[i]) << " came back as "
                                         << BitsOf(got);
  }
  EXPECT_EQ(Saved(0), saved);
}

// ---- The lent text ----

TEST_F(Text, LentTextLastsUntilTheNextSave) {
  double a = MakeText(0, "first");
  const char* lent = VornikSave(a);
  ASSERT_NE(lent, nullptr);
  // Calls other than Save leave it as it was.
  VornikSetString(a, "changed");
  VornikCreate(a);
  VornikLoad(0, "[1,[2]]");
  VornikDestroy(VornikGetChild(0, 1));
  EXPECT_STREQ(lent, "[\"first\"]");
  // A refused Save answers null and leaves it readable and unchanged.
  for (const bad_handle_case& bad : linked::BadHandlesHere(linked::EveryKindFrom(a))) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(VornikSave(bad.handle), nullptr);
  }
  EXPECT_STREQ(lent, "[\"first\"]");
  EXPECT_STREQ(VornikSave(a), "[\"changed\",[0]]");
}

// A small text saved after a large one does not keep the large one's block.
TEST_F(Text, ASmallSaveGivesBackALargeBlock) {
  const std::size_t start = failing_alloc::LiveHeapBytes();
  std::string big(4 << 20, 'x');
  double a = MakeText(0, big.c_str());
  const std::size_t withText = failing_alloc::LiveHeapBytes();
  ASSERT_GE(withText - start, big.size());
  const char* large = VornikSave(a);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(std::strlen(large), big.size() + 4);
  EXPECT_GE(failing_alloc::LiveHeapBytes() - withText, big.size());
  double small = Make(0, 1);
  EXPECT_STREQ(VornikSave(small), "[1]");
  EXPECT_STREQ(VornikSave(small), "[1]");
  EXPECT_LT(failing_alloc::LiveHeapBytes() - withText, std::size_t{64} << 10);
}

// ---- Depth ----

// A chain ten million deep saves and loads with a small stack: neither recurses.
TEST_F(Text, TenMillionDeepChainSavesAndLoads) {
  OnSmallStack([] {
    constexpr int kDepth = 10'000'000;
    double top = Make(0, 7);
    double node = top;
    for (int i = 0; i < kDepth; ++i) node = VornikCreate(node);
    const char* lent = VornikSave(top);
    ASSERT_NE(lent, nullptr);
    const std::string saved = lent;
    std::string expected = "[7";  // [7,[0,[0, ... [0]]] ... ]
    for (int i = 0; i < kDepth; ++i) expected += ",[0";
    expected.append(kDepth + 1, ']');
    ASSERT_TRUE(saved == expected);
    VornikFree(0);
    ASSERT_EQ(VornikLoad(0, saved.c_str()), 1);
    int depth = 0;
    for (double at = VornikGetChild(VornikGetChild(0, 0), 0); at != 0; at = VornikGetChild(at, 0)) ++depth;
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(VornikSave(0) + std::string(), "[null," + saved + "]");
    VornikFree(0);
  });
}

// ---- Running out of memory ----

}  // namespace

// The documents of the save and load patterns, and the one of the memory check: a tree
// of values kept apart from every library, and the JSON text every JSON library reads.
//
// The text is in Vornik's format (a node is an array whose first element is its value
// and whose other elements are its children; the top node's value is null) and is
// written here, not by any of the libraries measured: reals in the shortest form that
// reads back to the same bits, laid out as JavaScript does (which is what VornikSave
// writes), texts with `"`, `\` and control bytes escaped and every byte above 0x7F as a
// \u escape of its UTF-8 character. Each library reads this same text into its own
// tree, and its save writes that tree back.
#ifndef VORNIK_BENCH_DOCUMENTS_H
#define VORNIK_BENCH_DOCUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The four documents of the save and load patterns.
enum class DocumentKind { kReals, kWhole, kTexts, kRecords };
inline constexpr DocumentKind kDocumentKinds[] = {DocumentKind::kReals, DocumentKind::kWhole,
                                                  DocumentKind::kTexts, DocumentKind::kRecords};
// "reals", "whole", "texts", "records": the third part of the patterns' names.
const char* DocumentName(DocumentKind kind);

// A node's value: a real, or a text (its bytes, UTF-8, no NUL).
struct DocumentValue {
  bool isText;
  double real;
  std::string text;
};

// The nodes below the top node in depth-first order (a node, then its subtree, then its
// next sibling), each with its number of children. The top node's value is null.
struct Document {
  std::vector<DocumentValue> values;
  std::vector<std::uint32_t> childCounts;
  std::uint32_t topChildren = 0;
  std::size_t Nodes() const { return values.size(); }
};

// The document of that kind, made once per process (the same on every run):
//   kReals    a balanced tree (10 children a node, 5 levels: 111,110 nodes), every node
//             a real drawn uniformly from the bit patterns of finite doubles, so that
//             nearly every one needs 16 or 17 significant digits and many a large
//             exponent;
//   kWhole    the same tree of whole numbers from 0 to 9,999;
//   kTexts    the same tree of short texts, each with a quote, a backslash, a line feed
//             and one or two "é" (written \u00e9);
//   kRecords  1,000 records, each a short text over 9 whole numbers, each over 10 leaves
//             alternately a real with two decimals (k / 100) and a short text: 100,000
//             nodes.
const Document& GetDocument(DocumentKind kind);

// `records` records of the kRecords shape, each with `fields` fields of `leaves` leaves.
Document MakeRecords(std::int64_t records, std::int64_t fields, std::int64_t leaves);

// The document as JSON text in Vornik's format, no whitespace.
std::string JsonText(const Document& doc);

// Appends `x` as VornikSave writes it: the shortest decimal that reads back to the same
// bits, laid out as JavaScript's Number.prototype.toString does.
void AppendReal(std::string& out, double x);

// The significant digits of the shortest form of `x`.
int ShortestDigits(double x);

}  // namespace bench

#endif

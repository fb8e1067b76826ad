// The ordinary JSON documents of the json_* patterns, in the three shapes that JSON
// libraries are usually measured on, made here (the same text on every run, by a fixed
// seed) and read by every library from the same text:
//
//   numbers  about 2 MB of GeoJSON: a feature collection of polygons whose rings are
//            arrays of [longitude, latitude] pairs, each a real of 15 to 17 significant
//            digits (as a survey's coordinates, converted, have);
//   objects  about 1.7 MB of an event catalogue: many small objects whose keys repeat
//            from one to the next, holding whole numbers (ids, times in milliseconds,
//            prices), short texts, null, false and true;
//   texts    about 0.6 MB of a social feed: nested objects holding long strings, some
//            with every non-ASCII character written as a \u escape, some as raw UTF-8
//            (Latin, Cyrillic, Japanese and emoji), with escaped quotes, line feeds and
//            slashes among them.
//
// The text has no whitespace and is laid out as JavaScript's JSON.stringify lays out
// what it reads, except for the \u escapes of the texts document (JSON.stringify writes
// those characters as UTF-8): a writer that writes what it read the way JavaScript does
// gives back the numbers and objects documents byte for byte.
#ifndef VORNIK_BENCH_JSON_DOCUMENTS_H
#define VORNIK_BENCH_JSON_DOCUMENTS_H

#include <cstdint>
#include <string>

namespace bench {

enum class JsonShape { kNumbers, kObjects, kTexts };
inline constexpr JsonShape kJsonShapes[] = {JsonShape::kNumbers, JsonShape::kObjects, JsonShape::kTexts};

// "numbers", "objects", "texts": the end of the patterns' names.
const char* JsonShapeName(JsonShape shape);

// A document's text and what it holds: its values (each number, string, literal,
// array and object, the top one included; an object's keys are not values) and its
// keys.
struct JsonDocumentText {
  std::string text;
  std::int64_t values = 0;
  std::int64_t keys = 0;
  std::int64_t reals = 0;           // numbers that are not whole
  std::int64_t realDigits = 0;      // their significant digits, in all
  std::int64_t escapes = 0;         // \u escapes
};

// The document of that shape, made once per process.
const JsonDocumentText& GetJsonDocument(JsonShape shape);

}  // namespace bench

#endif

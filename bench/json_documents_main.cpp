// Writes the ordinary JSON documents of the json_* patterns (json_documents.h) into a
// folder, for the script hosts to read the very text the suite's libraries read:
// <folder>/<document>.json, and <folder>/documents.txt with a line per document: its
// name and its number of JSON values (keys not counted).
#include <cstdio>
#include <string>

#include "json_documents.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::FILE* index = std::fopen((folder + "/documents.txt").c_str(), "w");
  if (!index) return 1;
  for (bench::JsonShape shape : bench::kJsonShapes) {
    const bench::JsonDocumentText& doc = bench::GetJsonDocument(shape);
    const std::string name = bench::JsonShapeName(shape);
    std::FILE* out = std::fopen((folder + "/" + name + ".json").c_str(), "wb");
    if (!out || std::fwrite(doc.text.data(), 1, doc.text.size(), out) != doc.text.size()) return 1;
    std::fclose(out);
    std::fprintf(index, "%s %lld\n", name.c_str(), static_cast<long long>(doc.values));
  }
  return std::fclose(index) == 0 ? 0 : 1;
}

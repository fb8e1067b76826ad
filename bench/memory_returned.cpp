// What the process keeps after the library let go of a large tree: its resident memory
// (/proc/self/statm) before the work, its peak during the work (VmHWM) and after it.
// One case a process, with glibc's allocator as any host gets it (the benchmark
// program's settings keep released memory in the process: the opposite of what this
// measures):
//
//   walked   1,000,000 lists of 3 children each (4,000,000 nodes), each read once at
//            its middle position (which gives it a cursor), then VornikFree(0);
//   load     a document of 10,000,000 nodes (the records document's records, 100 times
//            over) loaded into the root, then VornikFree(0);
//   refused  the same text with a syntax error at its very end: VornikLoad reads all of
//            it and refuses it.
//
// The text is made before the first measurement and kept to the last. Prints one line:
//   <case> before <bytes> peak <bytes> after <bytes>
// Usage: vornik_memory_returned walked|load|refused
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "documents.h"
#include "vornik.h"

namespace {

// Resident bytes now (/proc/self/statm).
double Resident() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Starts the peak over from what is resident now (Linux 4.0 on: "5" to clear_refs).
void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The highest resident bytes since ResetPeak (VmHWM in /proc/self/status).
double Peak() {
  double kib = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
    std::fclose(status);
  }
  return kib * 1024;
}

constexpr long kLists = 1000000;
constexpr int kCopies = 100;  // of the records document's 100,000 nodes

// The records document's records kCopies times over, below one top node.
std::string BigText() {
  const std::string one = bench::JsonText(bench::GetDocument(bench::DocumentKind::kRecords));
  const std::string head = "[null,";
  const std::string records = one.substr(head.size(), one.size() - head.size() - 1);
  std::string text;
  text.reserve(head.size() + kCopies * (records.size() + 1) + 1);
  text += head;
  for (int i = 0; i < kCopies; ++i) {
    if (i > 0) text += ',';
    text += records;
  }
  text += ']';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  double before = 0, peak = 0;
  if (which == "walked") {
    ResetPeak();
    before = Resident();
    for (long i = 0; i < kLists; ++i) {
      const double list = VornikCreate(0);
      for (int k = 0; k < 3; ++k) VornikCreate(list);
    }
    for (long i = 0; i < kLists; ++i)
      if (VornikGetChild(VornikGetChild(0, static_cast<double>(i)), 1) == 0) return 1;
  } else if (which == "load" || which == "refused") {
    std::string text = BigText();
    if (which == "refused") text.back() = '}';
    ResetPeak();
    before = Resident();
    const double loaded = VornikLoad(0, text.c_str());
    if (loaded != (which == "load" ? 1.0 : 0.0)) return 1;
    if (VornikChilds(0) != (which == "load" ? kCopies * 1000.0 : 0.0)) return 1;
  } else {
    std::fprintf(stderr, "usage: %s walked|load|refused\n", argv[0]);
    return 2;
  }
  peak = Peak();
  VornikFree(0);
  const double after = Resident();
  std::printf("%s before %.0f peak %.0f after %.0f\n", which.c_str(), before, peak, after);
  return 0;
}

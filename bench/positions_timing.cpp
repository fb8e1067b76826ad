// Time per step of the positional patterns that once went quadratic, at 10,000 and
// 1,000,000 children, through the exports: a quick look at the costs, not a benchmark
// of record (that is tree_bench.cpp). Prints one line per pattern and size.
//
//   positions_timing [sizes...]      default: 10000 1000000
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vornik.h"

namespace {

using Clock = std::chrono::steady_clock;

struct List {
  double parent;
  std::vector<double> handles;  // the children in their first order
};

List Make(long n) {
  List list{VornikCreate(0), {}};
  list.handles.reserve(n);
  for (long i = 0; i < n; ++i) list.handles.push_back(VornikCreate(list.parent));
  return list;
}

double sink = 0;

// Runs `steps` steps of a pattern on a fresh list of n children, a few times; the
// fastest run's ns per step (the machine may be shared).
template <class Step>
double Time(long n, long steps, Step step) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    List list = Make(n);
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < steps; ++i) step(list, i);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    VornikFree(0);
    if (run == 0 || ns < best) best = ns;
  }
  return best / static_cast<double>(steps);
}

void Report(const char* name, long n, double ns) { std::printf("%-44s n = %8ld  %9.1f ns/step\n", name, n, ns); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {10000, 1000000};
  // The slabs a pattern's new nodes will need, touched once beforehand: the system's
  // cost of handing out fresh pages is not what is measured.
  long most = 0;
  for (long n : sizes) most = n > most ? n : most;
  Make(3 * most);
  VornikFree(0);
  for (long n : sizes) {
    const long quarter = n / 4;
    Report("plain walk by index", n, Time(n, n, [](List& l, long i) { sink += VornikGetChild(l.parent, i); }));
    Report("1 walk by index, destroy the child 5 ahead", n, Time(n, n / 2 - 3, [](List& l, long i) {
             sink += VornikGetChild(l.parent, i);
             VornikDestroy(l.handles[2 * i + 5]);
           }));
    Report("2 destroy near the front, GetChild mid", n, Time(n, quarter, [n](List& l, long i) {
             VornikDestroy(l.handles[10 + i]);
             sink += VornikGetChild(l.parent, n / 2);
           }));
    {
      double at = 0;
      Report("3 GetIndex walk, destroy near the front", n, Time(n, quarter, [&at, n](List& l, long i) {
               if (i == 0) at = l.handles[n / 2];
               sink += VornikGetIndex(at);
               at = VornikGetNext(at);
               VornikDestroy(l.handles[10 + i]);
             }));
    }
    {
      double other = 0;
      Report("4 GetIndex walk, move the child 100 behind", n, Time(n, n / 2, [&other, n](List& l, long i) {
               if (i == 0) other = VornikCreate(0);
               sink += VornikGetIndex(l.handles[n / 4 + i]);
               if (i >= 100) VornikCaptureChild(other, l.handles[n / 4 + i - 100]);
             }));
    }
    Report("5 walk by index, InsertChild at 5", n, Time(n, n, [](List& l, long i) {
             sink += VornikGetChild(l.parent, i);
             VornikInsertChild(l.parent, 5);
           }));
    Report("6 two positions read in step", n, Time(n, n / 2, [n](List& l, long i) {
             sink += VornikGetChild(l.parent, i);
             sink += VornikGetChild(l.parent, n / 2 + i);
           }));
    {
      unsigned seed = 1;
      Report("random GetChild", n, Time(n, n, [&seed, n](List& l, long) {
               seed = seed * 1103515245u + 12345u;
               sink += VornikGetChild(l.parent, static_cast<double>((seed >> 4) % n));
             }));
    }
  }
  return sink == 42 ? 1 : 0;
}

// The whole library with the x87 unit left at 24-bit precision, as a Direct3D 9 host
// leaves it. The library and this program are built with -mfpmath=387, so any
// floating-point arithmetic in the conversions at the boundary (handles, positions,
// counts) or in the text format would run on the x87 unit and round to 24 bits. The
// expected answers come first, at full precision; then the precision is lowered and
// every answer must be the same, bit for bit.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/check.h"
#include "common/real_bits.h"
#include "vornik.h"

namespace {

std::uint16_t ControlWord() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetControlWord(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// Reals whose every bit matters: 24-bit rounding anywhere would change them.
const std::uint64_t kAwkward[] = {
    0x3FB999999999999Aull,  // 0.1
    0x3FD5555555555555ull,  // 1/3
    0x4340000000000001ull,  // 2^53 + 2
    0x433FFFFFFFFFFFFFull,  // 2^53 - 1
    0x0000000000000001ull,  // the least subnormal
    0x000FFFFFFFFFFFFFull,  // the largest subnormal
    0x7FEFFFFFFFFFFFFFull,  // the largest real
    0xC0934A456D5CFAADull,  // -1234.5678
    0x8000000000000000ull,  // -0
    0x4170000001000000ull,  // 16777216.0625
};

struct Answers {
  std::vector<double> handles;  // as VornikGetChild gives them, in order
  std::vector<double> parents;
  std::vector<double> positions;
  double childs;
  double truncated;  // child at 1.99
  double negativeZero;
  double beyond;  // child at 2^32 + 1
  std::string saved;
  std::vector<std::uint64_t> loaded;  // the reals after a save and a load
  double version;
};

// Builds the same tree and asks the same questions; the tree is left empty.
Answers Ask() {
  Answers a;
  const double list = VornikCreate(0);
  for (std::uint64_t bits : kAwkward) VornikSetReal(VornikCreate(list), RealOf(bits));
  VornikSetString(VornikInsertChild(list, 3), "text");
  a.childs = VornikChilds(list);
  for (double i = 0; i < a.childs; ++i) {
    const double child = VornikGetChild(list, i);
    a.handles.push_back(child);
    a.parents.push_back(VornikGetParent(child));
    a.positions.push_back(VornikGetIndex(child));
  }
  a.truncated = VornikGetChild(list, 1.99);
  a.negativeZero = VornikGetChild(list, -0.0);
  a.beyond = VornikGetChild(list, 4294967297.0);
  a.saved = VornikSave(0);
  VornikFree(0);
  VornikLoad(0, a.saved.c_str());
  const double again = VornikGetChild(0, 0);
  for (double c = VornikGetChild(again, 0); c != 0; c = VornikGetNext(c))
    if (VornikGetType(c) == 1) a.loaded.push_back(BitsOf(VornikGetReal(c)));
  a.version = VornikGetVersion();
  VornikFree(0);
  return a;
}

}  // namespace

int main() {
  const Answers full = Ask();
  CHECK(full.loaded.size() == sizeof kAwkward / sizeof kAwkward[0]);
  for (std::size_t i = 0; i < full.loaded.size(); ++i) CHECK(full.loaded[i] == kAwkward[i]);

  const std::uint16_t saved = ControlWord();
  SetControlWord(static_cast<std::uint16_t>(saved & ~0x0300u));  // precision: 24 bits
  {
    // The precision is really lowered: one third rounds to 24 bits.
    volatile double one = 1.0, three = 3.0;
    volatile double third = one / three;
    CHECK(BitsOf(third) != 0x3FD5555555555555ull);
  }
  const Answers shortPrecision = Ask();
  SetControlWord(saved);

  // Handles differ between the two runs (new slots); their relations must not.
  const Answers& s = shortPrecision;
  CHECK(s.childs == full.childs);
  CHECK(s.handles.size() == full.handles.size());
  for (std::size_t i = 0; i < s.handles.size() && i < full.handles.size(); ++i) {
    CHECK(s.handles[i] != 0);
    CHECK(s.parents[i] == s.parents[0]);
    CHECK(BitsOf(s.positions[i]) == BitsOf(full.positions[i]));
  }
  CHECK(s.handles.size() > 1 && s.truncated == s.handles[1]);
  CHECK(s.negativeZero == s.handles[0]);
  CHECK(s.beyond == 0);
  CHECK(s.saved == full.saved);
  CHECK(s.loaded == full.loaded);
  CHECK(BitsOf(s.version) == BitsOf(full.version));
  if (check::failures) return check::Finish("x87_library_test");
  std::printf("x87 at 24 bits: %zu nodes, %zu bytes saved, the same answers\n", s.handles.size(),
              s.saved.size());
  return 0;
}

// Signalling NaNs and subnormals across the boundary, passed and read as a host that
// unmasks the floating-point exceptions does: no call may raise an exception or set a
// flag in the host's floating-point state. A signalling NaN in every real argument of
// every export gets the export's refusal (or, as the value of VornikSetReal, is stored
// as its quiet form); a subnormal, a NaN's payload, -0 and the infinities are stored and
// read back bit for bit, saved, loaded, copied and sorted; and the state's flags are the
// same after each call as before it. On 32-bit x86 the state is the x87 unit's, with the
// control word the process started with and with 0x1332 (invalid operation, division by
// zero and overflow unmasked: a Delphi program's default); on x86-64 it is MXCSR's, as
// it starts and with the same three unmasked.
//
// The exports are called the way a careful host calls them, so that the host itself
// raises nothing: on 32-bit x86 every real argument is pushed as its 64 bits, through a
// pointer of the same convention with 64-bit integers in the real's places, and a real
// result is taken off the x87 stack as an 80-bit real (a store that raises nothing) and
// turned into bits by integer operations; on x86-64 reals travel in SSE registers, whose
// moves raise nothing. The same runner serves the tests that link the library in and the
// host programs that load a shipped library by path: it is handed the exports' addresses
// by ordinal.
#ifndef VORNIK_TESTS_FLOAT_STATE_H
#define VORNIK_TESTS_FLOAT_STATE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "export_list.h"

namespace float_state {

#if defined(__i386__) || defined(_M_IX86)
inline constexpr bool kX87 = true;
#else
inline constexpr bool kX87 = false;
#endif

// ---- The floating-point state ----

// The exception flags of the state: the x87 status word's low byte (the six flags, the
// stack fault and the summary), or MXCSR's six flags.
inline unsigned Flags() {
#if defined(__i386__)
  unsigned short status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return status & 0xFFu;
#else
  return _mm_getcsr() & 0x3Fu;
#endif
}

inline void ClearFlags() {
#if defined(__i386__)
  __asm__ volatile("fnclex");
#else
  _mm_setcsr(_mm_getcsr() & ~0x3Fu);
#endif
}

// The control: the x87 control word, or MXCSR less its flags.
inline unsigned Control() {
#if defined(__i386__)
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
#else
  return _mm_getcsr() & ~0x3Fu;
#endif
}

inline void SetControl(unsigned control) {
  ClearFlags();
#if defined(__i386__)
  const unsigned short word = static_cast<unsigned short>(control);
  __asm__ volatile("fldcw %0" : : "m"(word));
#else
  _mm_setcsr(control);
#endif
}

// The control with invalid operation, division by zero and overflow unmasked: 0x1332 on
// the x87 (53-bit precision, as Delphi sets it), and the same three cleared in MXCSR.
inline unsigned Unmasked() { return kX87 ? 0x1332u : (Control() & ~0x0680u); }

// ---- Calls as the host makes them ----

// An argument: a real's bits, or a text.
struct Arg {
  std::uint64_t bits;
  const char* text;
};

// A result: a real's bits (`exact`: the real the library returned is a 64-bit real), or
// a text.
struct Outcome {
  std::uint64_t bits;
  const char* text;
  bool exact;
};

template <class T>
struct Pass;
template <>
struct Pass<double> {
#if defined(__i386__)
  using type = std::uint64_t;  // pushed as the 64 bits the real's place holds
  static type Of(const Arg& a) { return a.bits; }
#else
  using type = double;
  static type Of(const Arg& a) {
    double x;
    std::memcpy(&x, &a.bits, sizeof x);
    return x;
  }
#endif
};
template <>
struct Pass<const char*> {
  using type = const char*;
  static type Of(const Arg& a) { return a.text; }
};

#if defined(__i386__)
// The bits of the 64-bit real an 80-bit one holds, by integer operations; `exact` false
// when it holds none.
inline Outcome FromExtended(const unsigned char (&bytes)[10]) {
  std::uint64_t significand;
  std::memcpy(&significand, bytes, sizeof significand);
  const unsigned top = static_cast<unsigned>(bytes[8]) | static_cast<unsigned>(bytes[9]) << 8;
  const std::uint64_t sign = std::uint64_t{top >> 15} << 63;
  const int exponent = static_cast<int>(top & 0x7FFF);
  const std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  if (exponent == 0 && significand == 0) return {sign, nullptr, true};
  if (!(significand >> 63)) return {0, nullptr, false};  // no integer bit: no 64-bit real
  if (exponent == 0x7FFF)
    return {sign | std::uint64_t{0x7FF} << 52 | ((significand >> 11) & kFraction), nullptr,
            (significand & 0x7FF) == 0};
  const int biased = exponent - 16383 + 1023;
  if (biased >= 0x7FF) return {0, nullptr, false};
  if (biased >= 1)
    return {sign | std::uint64_t(biased) << 52 | ((significand >> 11) & kFraction), nullptr,
            (significand & 0x7FF) == 0};
  const int shift = 15372 - exponent;  // a subnormal's: f = significand >> shift
  if (shift > 63) return {0, nullptr, false};
  return {sign | significand >> shift, nullptr, (significand & ((std::uint64_t{1} << shift) - 1)) == 0};
}
#endif

template <class T>
struct Back;
template <>
struct Back<double> {
#if defined(__i386__)
  using type = long double;  // taken off the x87 stack in its 80-bit form
  static Outcome Of(long double r) {
    unsigned char bytes[10];
    std::memcpy(bytes, &r, sizeof bytes);
    return FromExtended(bytes);
  }
#else
  using type = double;
  static Outcome Of(double r) {
    std::uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    return {bits, nullptr, true};
  }
#endif
};
template <>
struct Back<const char*> {
  using type = const char*;
  static Outcome Of(const char* r) { return {0, r, true}; }
};

#if defined(__clang__)
#define FLOAT_STATE_OTHER_TYPE __attribute__((no_sanitize("function")))
#else
#define FLOAT_STATE_OTHER_TYPE
#endif

template <class F>
struct Caller;
template <class R, class... P>
struct Caller<R(VORNIK_CALL*)(P...)> {
  static constexpr int kArgs = sizeof...(P);
  static Outcome Call(void* function, const Arg* args) {
    using Raw = typename Back<R>::type(VORNIK_CALL*)(typename Pass<P>::type...);
    return With(reinterpret_cast<Raw>(function), args, std::index_sequence_for<P...>());
  }
  // The call goes through a pointer of another C type of the same convention on purpose;
  // the sanitizer's check of a call's function type is told so.
  template <class Raw, std::size_t... I>
  FLOAT_STATE_OTHER_TYPE static Outcome With(Raw function, const Arg* args, std::index_sequence<I...>) {
    (void)args;
    return Back<R>::Of(function(Pass<P>::Of(args[I])...));
  }
};

// One export: its argument kinds, its result kind, and its call.
struct Row {
  int ordinal;
  const char* name;
  int result;
  int args;
  int kinds[4];
  Outcome (*call)(void* function, const Arg* args);
};

#define FLOAT_STATE_KIND(kind, name, root) VORNIK_ARG_##kind,
#define FLOAT_STATE_ROW(ordinal, name, result, kind, parameters, arguments)              \
  {ordinal, "Vornik" #name, kind, Caller<result(VORNIK_CALL*) parameters>::kArgs, {arguments}, \
   &Caller<result(VORNIK_CALL*) parameters>::Call},
inline const Row kRows[] = {VORNIK_EXPORT_TABLE(FLOAT_STATE_ROW, FLOAT_STATE_KIND)};
#undef FLOAT_STATE_ROW
#undef FLOAT_STATE_KIND

inline bool IsText(int kind) { return VORNIK_ARG_IS_TEXT(kind); }

// ---- The runner ----

struct Report {
  unsigned controls[2] = {0, 0};  // the two controls the calls were made with
  std::size_t calls = 0;
  std::vector<std::string> failures;
};

// What the runner knows of the library: each export's address, by ordinal less one.
struct Library {
  void* functions[VORNIK_EXPORT_COUNT];
};

inline std::string Hex(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// The case the runner is in, for a host's handler of a floating-point exception.
inline char current[160] = "";

class Runner {
 public:
  Runner(const Library& library, Report* report) : library_(library), report_(report) {}

  // Every case with the control as it is, then with the three exceptions unmasked; the
  // control as it was before, after.
  void Run() {
    const unsigned before = Control();
    report_->controls[0] = before;
    report_->controls[1] = Unmasked();
    for (const unsigned control : report_->controls) {
      control_ = control;
      SetControl(control);
      SignallingNaNsFirst();
      BuildTree();
      SignallingNaNsInEveryArgument();
      AwkwardRealsInEveryArgument();
      AwkwardRealsStoredAndRead();
      Expect(Call(Export(18), {}), {VersionBits(), nullptr, true});
      Call(Export(5), {{0, nullptr}});  // VornikFree(0)
      SignallingNaNsFirst();          // and again after it
    }
    SetControl(before);
  }

 private:
  static constexpr std::uint64_t kOne = 0x3FF0000000000000u;
  static constexpr std::uint64_t kMinusOne = 0xBFF0000000000000u;
  static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;
  static constexpr std::uint64_t kSignalling[] = {0x7FF0000000000001u, 0xFFF4000000000000u,
                                                  0x7FF7FFFFFFFFFFFFu};

  static const Row& Export(int ordinal) { return kRows[ordinal - 1]; }

  void Fail(const std::string& what) { report_->failures.push_back(what); }

  // One call, its flags checked: none set by it but those `allowed`.
  Outcome Call(const Row& row, std::vector<Arg> args, const std::string& what = "", unsigned allowed = 0) {
    std::snprintf(current, sizeof current, "%s%s%s, control 0x%04x", row.name, what.empty() ? "" : " ", what.c_str(),
                  control_);
    args.resize(4, Arg{0, nullptr});
    ClearFlags();
    const Outcome out = row.call(library_.functions[row.ordinal - 1], args.data());
    const unsigned flags = Flags();
    ClearFlags();
    ++report_->calls;
    if (flags & ~allowed) report_->failures.push_back(std::string(current) + ": the call set the flags " + Hex(flags));
    return out;
  }

  std::uint64_t Handle(const Outcome& out, const char* what) {
    if (!out.exact || out.bits == 0) Fail(std::string(current) + ": no handle from " + what);
    return out.bits;
  }

  // The good value of each argument kind, on the tree BuildTree made.
  Arg Good(int kind) const {
    switch (kind) {
      case VORNIK_ARG_NODE_OR_ROOT: return {parent_, nullptr};
      case VORNIK_ARG_NODE: return {child_, nullptr};
      case VORNIK_ARG_CHILD_POSITION:
      case VORNIK_ARG_INSERT_POSITION:
      case VORNIK_ARG_MOVE_POSITION:
      case VORNIK_ARG_FROM_POSITION: return {0, nullptr};
      case VORNIK_ARG_ORDER: return {kOne, nullptr};
      case VORNIK_ARG_FIELD: return {kMinusOne, nullptr};
      case VORNIK_ARG_REAL: return {0x3FF8000000000000u, nullptr};  // 1.5
      case VORNIK_ARG_STORED_TEXT:
      case VORNIK_ARG_READ_TEXT: return {0, "x"};
      case VORNIK_ARG_TREE_TEXT: return {0, "[0]"};
      case VORNIK_ARG_PATH: return {0, "/0"};
      case VORNIK_ARG_SWITCH: return {kOne, nullptr};  // 0 stays the root
      case VORNIK_ARG_JSON_TEXT: return {0, "[0.5, -1e-310]"};
      case VORNIK_ARG_JSON_FLAGS: return {0, nullptr};
      case VORNIK_ARG_INDENT: return {0x4000000000000000u, nullptr};  // 2
    }
    return {0, nullptr};
  }

  // The refusal of an export, by its result kind.
  // VornikGetVersion's number as a real's bits: the header's version, below 2^21.
  static std::uint64_t VersionBits() {
    const std::uint64_t n = VORNIK_VERSION_MAJOR * 10000 + VORNIK_VERSION_MINOR * 100 + VORNIK_VERSION_PATCH;
    unsigned length = 0;
    while (n >> length) ++length;
    return std::uint64_t{1023 + length - 1} << 52 | ((n << (53 - length)) & ((std::uint64_t{1} << 52) - 1));
  }

  static Outcome Refusal(int result) {
    if (result == VORNIK_RESULT_TEXT) return {0, nullptr, true};
    return {result == VORNIK_RESULT_POSITION ? kMinusOne : 0, nullptr, true};
  }

  // As the first calls of a load or after VornikFree(0): every real argument a
  // signalling NaN at once, every text null; every call refused.
  void SignallingNaNsFirst() {
    for (const Row& row : kRows) {
      if (row.result == VORNIK_RESULT_CONSTANT || row.result == VORNIK_RESULT_SENTENCE) continue;
      std::vector<Arg> args;
      for (int i = 0; i < row.args; ++i)
        args.push_back(IsText(row.kinds[i]) ? Arg{0, nullptr} : Arg{kSignalling[0], nullptr});
      const Outcome out = Call(row, args, "with every real a signalling NaN");
      Expect(out, Refusal(row.result));
    }
  }

  void Expect(const Outcome& got, const Outcome& want) {
    if (!got.exact) Fail(std::string(current) + ": returned no 64-bit real");
    else if (got.bits != want.bits || got.text != want.text)
      Fail(std::string(current) + ": returned " + Hex(got.bits) + " for " + Hex(want.bits));
  }

  // parent: a node of the root with the children child and other, other with a child.
  void BuildTree() {
    parent_ = Handle(Call(Export(3), {{0, nullptr}}), "VornikCreate(0)");
    child_ = Handle(Call(Export(3), {{parent_, nullptr}}), "VornikCreate(parent)");
    const std::uint64_t other = Handle(Call(Export(3), {{parent_, nullptr}}), "VornikCreate(parent)");
    Handle(Call(Export(3), {{other, nullptr}}), "VornikCreate(other)");
  }

  void SignallingNaNsInEveryArgument() {
    for (const Row& row : kRows)
      for (int i = 0; i < row.args; ++i) {
        if (IsText(row.kinds[i])) continue;
        for (const std::uint64_t nan : kSignalling) {
          std::vector<Arg> args;
          for (int j = 0; j < row.args; ++j) args.push_back(Good(row.kinds[j]));
          args[i].bits = nan;
          const std::string what = "with the signalling NaN " + Hex(nan) + " as argument " + std::to_string(i + 1);
          const Outcome out = Call(row, args, what);
          if (row.kinds[i] != VORNIK_ARG_REAL) {
            Expect(out, Refusal(row.result));
            continue;
          }
          Expect(out, {kOne, nullptr, true});
          const Outcome stored = Call(Export(8), {{child_, nullptr}}, "of the signalling NaN stored");
          Expect(stored, {nan | kQuietBit, nullptr, true});
        }
      }
  }

  // Every real argument of every export given reals that a conversion could flag: a
  // fraction (inexact), a subnormal (denormal), a real too large for any integer
  // (invalid), -0, the infinities, a quiet NaN. What each call answers is the bad-argument
  // runner's to check; here only that none sets a flag, but for MXCSR's inexact flag,
  // which a 64-bit build's truncation of a position that is a fraction sets (as any
  // inexact operation does). The tree is built again after each call, which may have
  // changed it.
  void AwkwardRealsInEveryArgument() {
    static constexpr std::uint64_t kAwkward[] = {
        0x3FF8000000000000u, 0xBFE0000000000000u, 0x3FE0000000000000u, 0x0000000000000001u,
        0x8000000000000001u, 0x7FEFFFFFFFFFFFFFu, 0x43F0000000000000u, 0xC3E0000000000001u,
        0x8000000000000000u, 0x7FF0000000000000u, 0xFFF0000000000000u, 0x7FF8000000000000u};
    for (const Row& row : kRows)
      for (int i = 0; i < row.args; ++i) {
        if (IsText(row.kinds[i])) continue;
        for (const std::uint64_t real : kAwkward) {
          Call(Export(5), {{0, nullptr}});  // VornikFree(0)
          BuildTree();
          std::vector<Arg> args;
          for (int j = 0; j < row.args; ++j) args.push_back(Good(row.kinds[j]));
          args[i].bits = real;
          const bool position = row.kinds[i] == VORNIK_ARG_CHILD_POSITION || row.kinds[i] == VORNIK_ARG_INSERT_POSITION ||
                                row.kinds[i] == VORNIK_ARG_MOVE_POSITION || row.kinds[i] == VORNIK_ARG_FROM_POSITION;
          Call(row, args, "with " + Hex(real) + " as argument " + std::to_string(i + 1), !kX87 && position ? 0x20u : 0u);
          if (row.kinds[i] == VORNIK_ARG_SWITCH) Call(row, {{kOne, nullptr}});  // -0 turned it off
        }
      }
    Call(Export(5), {{0, nullptr}});
    BuildTree();
  }

  // Reals whose loads and stores the x87 unit flags or traps, and their neighbours: each
  // stored, read back, saved, loaded back, copied and sorted among its siblings.
  void AwkwardRealsStoredAndRead() {
    static constexpr std::uint64_t kAwkward[] = {
        0x0000000000000001u, 0x000FFFFFFFFFFFFFu, 0x8000000000000001u, 0x0008000000000000u,
        0x0010000000000000u, 0x7FEFFFFFFFFFFFFFu, 0x7FF8000000000123u, 0xFFF8000000000000u,
        0x7FF0000000000000u, 0xFFF0000000000000u, 0x8000000000000000u, 0x3FF8000000000000u};
    for (const std::uint64_t bits : kAwkward) {
      const std::string what = "with " + Hex(bits);
      Expect(Call(Export(11), {{child_, nullptr}, {bits, nullptr}}, what), {kOne, nullptr, true});
      Expect(Call(Export(8), {{child_, nullptr}}, what), {bits, nullptr, true});
      const Outcome saved = Call(Export(21), {{child_, nullptr}}, what);
      if (!saved.text) {
        Fail(std::string(current) + ": saved nothing");
        continue;
      }
      const std::string text = saved.text;
      const std::uint64_t holder = Handle(Call(Export(3), {{0, nullptr}}), "VornikCreate(0)");
      Expect(Call(Export(20), {{holder, nullptr}, {0, text.c_str()}}, what), {kOne, nullptr, true});
      const std::uint64_t loaded = Handle(Call(Export(6), {{holder, nullptr}, {0, nullptr}}), "VornikGetChild");
      // The text format has one NaN: a NaN's payload is not saved.
      const bool nan = (bits & ~(std::uint64_t{1} << 63)) > 0x7FF0000000000000u;
      Expect(Call(Export(8), {{loaded, nullptr}}, what + " loaded"), {nan ? 0x7FF8000000000000u : bits, nullptr, true});
      const std::uint64_t copy = Handle(Call(Export(14), {{child_, nullptr}, {holder, nullptr}}), "VornikCopyNode");
      Expect(Call(Export(8), {{copy, nullptr}}, what + " copied"), {bits, nullptr, true});
      Expect(Call(Export(24), {{holder, nullptr}, {kOne, nullptr}, {kMinusOne, nullptr}}, what), {kOne, nullptr, true});
      Expect(Call(Export(24), {{parent_, nullptr}, {kMinusOne, nullptr}, {kMinusOne, nullptr}}, what),
             {kOne, nullptr, true});
      Expect(Call(Export(4), {{holder, nullptr}}, what), {kOne, nullptr, true});
    }
  }

  const Library& library_;
  Report* report_;
  unsigned control_ = 0;
  std::uint64_t parent_ = 0;
  std::uint64_t child_ = 0;
};

}  // namespace float_state

#endif

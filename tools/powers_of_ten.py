#!/usr/bin/env python3
"""Writes src/text/powers_of_ten.h, the table of powers of ten that the real conversions
in src/text/number.cpp multiply by, and checks the facts their exactness rests on.

    tools/powers_of_ten.py            writes the table (to stdout with -)
    tools/powers_of_ten.py --check    checks the table's uses, without writing

The table holds, for every j in [MIN, MAX], the 128-bit significand of 10^j rounded up:
T_j = ceil(10^j * 2^(127 - f(j))), f(j) = floor(log2 10^j), so 2^127 <= T_j < 2^128 and
T_j = 10^j * 2^(127 - f(j)) + d with 0 <= d < 1; d = 0 exactly when 0 <= j <= 55 (then
5^j < 2^128 and the power is exact).

The checks (each also runs before writing):
  - the multiply-and-shift forms of floor(log2 10^j), floor(log10 2^q) and
    floor(log10 (3/4 * 2^q)) that number.cpp uses are exact over the ranges it uses;
  - the writer's products: for every binary exponent q of a double, every x the writer
    forms as m * 2^q * 10^-k (k its decimal exponent for q, m one of 4c - 2, 4c - 1,
    4c, 4c + 2 for the mantissas c of that exponent) is either a whole number or at
    least M / 2^128 away from every whole number, M = m * 2^h the 64-bit multiplier
    the writer uses (h in [0, 4]). The product T_-k * M / 2^128 overshoots x by d * M /
    2^128 < M / 2^128, so its integer part is x's, and its 128-bit fraction is below M
    exactly when x is whole. Per q, x = n * 2^(q+1) * 10^-k for the even m = 2n, and the
    least distance is found exactly over every n from 1 to the largest (more than the
    writer forms) by walking the Stern-Brocot tree of that ratio: the continued-fraction
    way of finding the smallest fractional parts of n * ratio, from above and from below,
    for n up to a bound; the three m of a power of two with a nearer lower neighbour
    (4c - 1 among them) are checked one by one. The product itself is checked at the
    ends of each range and at random.
"""

import math
import random
import sys
from fractions import Fraction

MIN = -342  # a reading's 19 digits times 10^-342 is its least scale above zero
MAX = 324   # the writer scales by 10^-k for k down to -324 (2^-1074 is near 4.9e-324)

# The writer's binary exponents: a double is c * 2^q, q in [-1074, 971].
Q_MIN, Q_MAX = -1074, 971

# The multiply-and-shift logarithms; number.cpp keeps the same constants.
LOG2_10 = (1741647, 19)    # floor(j log2 10) = (j * 1741647) >> 19
LOG10_2 = (315653, 20)     # floor(q log10 2) = (q * 315653) >> 20
LOG10_3_4 = (-131237, 20)  # floor(q log10 2 + log10 3/4) = (q * 315653 - 131237) >> 20


def floor_log2_pow10(j):
    """floor(log2 10^j), exactly."""
    if j >= 0:
        return (10 ** j).bit_length() - 1
    d = 10 ** -j
    e = -(d.bit_length() - 1)  # 2^e >= 1/d
    while Fraction(1, d) < Fraction(2) ** e:
        e -= 1
    return e


def floor_log10(x):
    """floor(log10 x) of a positive Fraction, exactly."""
    k = math.floor(math.log10(x.numerator) - math.log10(x.denominator))
    while Fraction(10) ** k > x:
        k -= 1
    while Fraction(10) ** (k + 1) <= x:
        k += 1
    return k


def significand(j):
    """T_j, and whether it is exact."""
    f = floor_log2_pow10(j)
    x = Fraction(10) ** j * Fraction(2) ** (127 - f)
    t = math.ceil(x)
    assert 2 ** 127 <= t < 2 ** 128, j
    return t, x.denominator == 1


def check_logarithms():
    c, s = LOG2_10
    for j in range(MIN, MAX + 1):
        assert (j * c) >> s == floor_log2_pow10(j), ("log2 10^j", j)
        assert abs(j * c) < 2 ** 31
    c, s = LOG10_2
    d, _ = LOG10_3_4
    for q in range(Q_MIN, Q_MAX + 1):
        assert (q * c) >> s == floor_log10(Fraction(2) ** q), ("log10 2^q", q)
        three_quarters = Fraction(3, 4) * Fraction(2) ** q
        assert (q * c + d) >> s == floor_log10(three_quarters), ("log10 3/4 2^q", q)
        assert abs(q * c) + abs(d) < 2 ** 31


def least_residues(a, b, bound):
    """For 0 < a < b: the least of (a * n) mod b and the least of (-a * n) mod b over
    1 <= n <= bound, both positive (b must exceed bound when gcd(a, b) = 1).

    Walks the Stern-Brocot tree: (ip, xp) and (in_, yn) are indices whose residues are
    xp and -yn, the best so far on either side; the next best on the side with the
    larger gap is the sum of the two, taken as many times as it stays on that side."""
    ip, xp = 0, b        # index 0, residue b (that is 0): the start of the positive side
    in_, yn = 1, b - a   # index 1, residue a - b
    while True:
        if xp > yn:
            steps = (xp - 1) // yn
            room = (bound - ip) // in_
            if room < steps:
                return xp - room * yn if room else xp, yn
            ip, xp = ip + steps * in_, xp - steps * yn
        elif yn > xp:
            steps = (yn - 1) // xp
            room = (bound - in_) // ip
            if room < steps:
                return xp, yn - room * xp
            in_, yn = in_ + steps * ip, yn - steps * xp
        else:
            # Both gaps are 1: their sum, a residue of zero, lies at index b > bound.
            assert ip + in_ > bound, "a residue of zero within the bound"
            return xp, yn


def self_test_least_residues():
    rng = random.Random(7)
    for _ in range(3000):
        b = rng.randrange(2, 5000)
        a = rng.randrange(1, b)
        if math.gcd(a, b) != 1:
            continue
        bound = rng.randrange(1, b)
        lo = min((a * n) % b for n in range(1, bound + 1))
        hi = min((-a * n) % b for n in range(1, bound + 1))
        assert least_residues(a, b, bound) == (lo, hi), (a, b, bound)


def writer_k(q, irregular):
    c, s = LOG10_2
    d = LOG10_3_4[0] if irregular else 0
    return (q * c + d) >> s


def check_writer(table):
    """The writer's products: returns the least margin found, log2 of the distance to a
    whole number over the bound M / 2^128 it must reach."""
    worst = None
    for q in range(Q_MIN, Q_MAX + 1):
        for irregular in (False, True):
            if irregular and q == Q_MIN:
                continue
            k = writer_k(q, irregular)
            t, _ = table[-k]
            h = q + floor_log2_pow10(-k) + 1
            assert 0 <= h <= 4, (q, h)
            c_low = 1 if q == Q_MIN else 2 ** 52
            c_high = 2 ** 53 - 1
            ratio = Fraction(2) ** q * Fraction(10) ** -k
            if irregular:
                for m in (4 * 2 ** 52 - 1, 4 * 2 ** 52, 4 * 2 ** 52 + 2):
                    x = m * ratio
                    dist = min(x - math.floor(x), math.ceil(x) - x)
                    if dist:
                        margin = dist / Fraction(m << h, 2 ** 128)
                        worst = margin if worst is None else min(worst, margin)
                    check_product(t, m << h, x)
                continue
            # m = 2n, n from 2 c_low - 1 to 2 c_high + 1: x = n * (2 ratio), and every
            # multiplier is at most (4 c_high + 2) << h.
            step = 2 * ratio
            a, b = step.numerator, step.denominator
            n_high = 2 * c_high + 1
            most = (2 * n_high) << h
            assert most < 2 ** 64
            if b < 2 ** 64:
                dist = Fraction(1, b)  # a fraction of x is a multiple of 1/b
            else:
                lo, hi = least_residues(a % b, b, n_high)
                dist = Fraction(min(lo, hi), b)
            margin = dist / Fraction(most, 2 ** 128)
            worst = margin if worst is None else min(worst, margin)
            rng = random.Random(q * 2 + irregular)
            for n in [2 * c_low - 1, 2 * c_low, n_high] + [
                    rng.randrange(2 * c_low - 1, n_high + 1) for _ in range(4)]:
                check_product(t, (2 * n) << h, n * step)
    assert worst >= 1, worst
    return math.log2(worst)


def check_product(t, multiplier, x):
    """The writer's rounding to odd of x from the table's product: the integer part,
    its last bit set when the 128-bit fraction reaches the multiplier."""
    p = t * multiplier
    whole = p >> 128
    inexact = (p & (2 ** 128 - 1)) >= multiplier
    expected = math.floor(x) | (1 if x.denominator != 1 else 0)
    assert whole | inexact == expected, (multiplier, x)


def write(table, out):
    rows = []
    for j in range(MIN, MAX + 1):
        t, exact = table[j]
        note = "exact" if exact else "rounded up"
        rows.append("    {0x%016XU, 0x%016XU},  // 10^%d, %s"
                    % (t >> 64, t & (2 ** 64 - 1), j, note))
    out.write("""\
// Generated by tools/powers_of_ten.py; do not edit.
//
// The powers of ten 10^j for j in [%d, %d], as 128-bit significands rounded up:
//   kPowersOfTen[j - kMinPowerOfTen] = {high, low} = T_j = ceil(10^j * 2^(127 - f(j))),
//   f(j) = floor(log2 10^j), so 2^127 <= T_j < 2^128 and
//   10^j = (T_j - d) * 2^(f(j) - 127) with 0 <= d < 1, d = 0 exactly when 0 <= j <= 55.
// A product of T_j by a 64-bit multiplier n therefore exceeds the exact n * 10^j (at the
// same scale) by n * d, less than 2^64 units of its 192 bits: number.cpp's comments say
// why that error never changes an answer. The writer uses j in [-292, 324], the reader
// j in [-342, 308].
#ifndef VORNIK_TEXT_POWERS_OF_TEN_H
#define VORNIK_TEXT_POWERS_OF_TEN_H

#include <cstdint>

namespace vornik {
namespace text {

inline constexpr int kMinPowerOfTen = %d;
inline constexpr int kMaxPowerOfTen = %d;
inline constexpr int kExactPowersOfTen = 55;  // 10^0 .. 10^55 are exact

inline constexpr std::uint64_t kPowersOfTen[%d][2] = {
%s
};

}  // namespace text
}  // namespace vornik

#endif  // VORNIK_TEXT_POWERS_OF_TEN_H
""" % (MIN, MAX, MIN, MAX, MAX - MIN + 1, "\n".join(rows)))


def main(argv):
    table = {j: significand(j) for j in range(MIN, MAX + 1)}
    assert all(table[j][1] == (0 <= j <= 55) for j in table)
    check_logarithms()
    self_test_least_residues()
    least = check_writer(table)
    print("checks passed: the writer's products keep a margin of 2^%.2f or more" % least,
          file=sys.stderr)
    if "--check" in argv:
        return 0
    if "-" in argv:
        write(table, sys.stdout)
    else:
        import os
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "text",
                            "powers_of_ten.h")
        with open(path, "w") as out:
            write(table, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#include "number/soft_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace veltra {
namespace {

constexpr std::uint64_t kOne = std::uint64_t{1} << 63;  // the significand of a power of two

// significand * 2^(exponent - 63), the significand's top bit set.
SoftExtended V(std::uint64_t significand, std::int32_t exponent, bool negative = false) {
  return {significand, exponent, negative, SoftKind::Finite};
}

::testing::AssertionResult Same(const SoftExtended& got, const SoftExtended& want) {
  if (got.kind == want.kind && got.negative == want.negative &&
      (got.kind != SoftKind::Finite ||
       (got.significand == want.significand && got.exponent == want.exponent))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "got kind " << static_cast<int>(got.kind) << " " << (got.negative ? "-" : "+")
         << "0x" << got.significand << std::dec << " exponent " << got.exponent;
}

// Expected values worked out with exact rational arithmetic (Python's fractions), rounded once
// to 64 bits, nearest, ties to even. Every row sits on or next to a rounding boundary.
TEST(SoftExtended, OperationsRoundOnceToSixtyFourBits) {
  enum Op { Add, Subtract, Multiply, Divide };
  struct Row {
    Op op;
    SoftExtended a, b, want;
  };
  const Row kRows[] = {
      {Add, V(kOne, 0), V(kOne, -64), V(kOne, 0)},                   // 1 + 2^-64: a tie, down
      {Add, V(kOne | 1, 0), V(kOne, -64), V(kOne | 2, 0)},           // a tie, up to even
      {Add, V(~std::uint64_t{0}, 0), V(kOne, -64), V(kOne, 1)},      // a tie that carries
      {Subtract, V(kOne, 0), V(kOne, -65), V(kOne, 0)},              // 1 - 2^-65: a tie, up
      // 1 - 2^-65 - 2^-128: below the tie only through bits far beyond the 64
      {Subtract, V(kOne, 0), V(kOne | 1, -65), V(~std::uint64_t{0}, -1)},
      {Add, V(kOne, 5), V(kOne, 5, true), {0, 0, false, SoftKind::Zero}},  // x - x is +0
      {Multiply, V(~std::uint64_t{0}, 0), V(~std::uint64_t{0}, 0), V(0xfffffffffffffffe, 1)},
      {Multiply, V(kOne | 1, 0), V(kOne | 1, 0), V(kOne | 2, 0)},
      {Multiply, V(0xc000000000000001, 0), V(0xaaaaaaaaaaaaaaab, 0), V(kOne | 1, 1)},
      {Multiply, V(kOne, 16383), V(kOne, 1, true), {0, 0, true, SoftKind::Infinite}},  // 2^16384
      {Multiply, V(~std::uint64_t{0}, 16383), V(kOne, 0), V(~std::uint64_t{0}, 16383)},
      {Divide, V(kOne, 0), V(0xc000000000000000, 1), V(0xaaaaaaaaaaaaaaab, -2)},  // 1 / 3
      {Divide, V(kOne, 0), V(0xa000000000000000, 3, true), V(0xcccccccccccccccd, -4, true)},
      {Divide, V(~std::uint64_t{0}, 0), V(kOne | 1, 0), V(0xfffffffffffffffd, 0)},
  };
  for (const Row& row : kRows) {
    SoftExtended got{};
    switch (row.op) {
      case Add: got = SoftAdd(row.a, row.b); break;
      case Subtract: got = SoftSubtract(row.a, row.b); break;
      case Multiply: got = SoftMultiply(row.a, row.b); break;
      case Divide: got = SoftDivide(row.a, row.b); break;
    }
    EXPECT_TRUE(Same(got, row.want)) << "row " << (&row - kRows);
  }
}

// A quotient of two 64-bit significands never lies exactly halfway between two 64-bit values:
// 2 * a * 2^k = (2q + 1) * b would make the odd part of a, (2q + 1) times that of b, wider than
// 64 bits. Round to even decides a division where the quotient is exact and lies halfway between
// two doubles, as for the digits over a power of ten of the number reader; at the 64th bit the
// remainder comes within half a unit of its divisor of the tie, and the nearer neighbour, not the
// even one, must win. Expected values from Python's fractions: the exact quotient rounded to 64
// bits, then to 53, to nearest, ties to even.
TEST(SoftExtended, DivisionAtAndNextToTies) {
  struct Row {
    SoftExtended a, b, want;  // want = a / b at 64 bits
    double wantDouble;
  };
  const Row kRows[] = {
      // (2^53 + 1) * 5 / 10 = 2^52 + 1/2, exactly, halfway between doubles: down to even.
      {SoftFromUnsigned(45035996273704965), SoftFromUnsigned(10), V(0x8000000000000400, 52),
       0x1p+52},
      // (2^53 + 3) * 5 / 10 = 2^52 + 3/2: up to even.
      {SoftFromUnsigned(45035996273704975), SoftFromUnsigned(10), V(0x8000000000000c00, 52),
       0x1.0000000000002p+52},
      // 1 / (2 - 2^-63) = 1/2 + 2^-65 + 2^-128 + ...: the remainder just above the half, up
      // to the odd 0x1.0000000000000002p-1 (ties to even would keep 1/2).
      {V(kOne, 0), V(~std::uint64_t{0}, 0), V(kOne | 1, -1), 0x1p-1},
      // The remainder just below the half (twice it is the divisor less one): down to the odd
      // 0x1.780afac6289863fap-1 (ties to even would go up).
      {V(0x9a6acc2fcc57d6ca, 0), V(0xd23f0824128b2f33, 0), V(0xbc057d63144c31fd, -1),
       0x1.780afac628986p-1},
  };
  for (const Row& row : kRows) {
    const SoftExtended got = SoftDivide(row.a, row.b);
    EXPECT_TRUE(Same(got, row.want)) << "row " << (&row - kRows);
    EXPECT_EQ(SoftToDouble(got), row.wantDouble) << std::hexfloat << row.wantDouble;
  }
}

TEST(SoftExtended, SquareRootsOfSquaresAndTheirNeighbours) {
  struct Row {
    SoftExtended a, want;
  };
  const Row kRows[] = {
      {V(0xfffffffe00000001, 63), V(0xffffffff00000000, 31)},  // (2^32 - 1)^2: exact
      {V(0xfffffffe00000002, 63), V(0xffffffff00000001, 31)},  // one above: rounds up
      {V(0xfffffffe00000000, 63), V(0xfffffffeffffffff, 31)},  // one below
      {V(kOne, 1), V(0xb504f333f9de6484, 0)},                  // the root of 2
      {V(kOne, -1138), V(kOne, -569)},                         // far below the double range
      {V(~std::uint64_t{0}, 16383), V(~std::uint64_t{0}, 8191)},
      {{0, 0, true, SoftKind::Zero}, {0, 0, true, SoftKind::Zero}},  // sqrt(-0) is -0
  };
  for (const Row& row : kRows) EXPECT_TRUE(Same(SoftSqrt(row.a), row.want)) << row.a.exponent;
  EXPECT_EQ(SoftSqrt(V(kOne, 0, true)).kind, SoftKind::NotANumber);
}

// One rounding from 64 bits to double, gradually into the subnormals and to an infinity at the
// bound halfway between the largest double and 2^1024.
TEST(SoftExtended, RoundsToDoubleAtTheEdgesOfItsRange) {
  struct Row {
    SoftExtended a;
    double want;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Row kRows[] = {
      {V(0xfffffffffffffc00, 1023), kInf},                   // the bound itself
      {V(0xfffffffffffffbff, 1023), 0x1.fffffffffffffp+1023},  // just below it
      {V(0xfffffffffffffc00, 1023, true), -kInf},
      {V(kOne | 0x400, -1022), 0x1p-1022},                   // a tie at the smallest normal
      {V(0x8000000000000c00, -1023), 0x0.8000000000001p-1022},  // subnormal, rounded up
      {V(0x80000000000c0000, -1030), 0x0.0100000000002p-1022},  // subnormal tie, to even
      {V(kOne, -1075), 0.0},                                 // 2^-1075: a tie, to zero
      {V(kOne | 1, -1075), 0x0.0000000000001p-1022},         // above it
      {V(0xc000000000000000, -1075), 0x0.0000000000001p-1022},
      {V(kOne, -1076, true), -0.0},                          // the sign stays
      {V(kOne, -20000), 0.0},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(SoftToDouble(row.a)),
              std::bit_cast<std::uint64_t>(row.want))
        << std::hexfloat << row.want;
  }
}

TEST(SoftExtended, ConvertsDoublesAndIntegersExactly) {
  EXPECT_TRUE(Same(SoftFromDouble(0x0.0000000000001p-1022), V(kOne, -1074)));
  EXPECT_TRUE(Same(SoftFromDouble(-0x1.fffffffffffffp+1023), V(0xfffffffffffff800, 1023, true)));
  EXPECT_TRUE(Same(SoftFromDouble(-0.0), {0, 0, true, SoftKind::Zero}));
  EXPECT_TRUE(Same(SoftFromUnsigned(0), {0, 0, false, SoftKind::Zero}));
  EXPECT_TRUE(Same(SoftFromUnsigned(std::uint64_t{1} << 63), V(kOne, 63)));
  EXPECT_TRUE(Same(SoftFromUnsigned(~std::uint64_t{0}), V(~std::uint64_t{0}, 63)));
  EXPECT_TRUE(SoftCompare(SoftFromDouble(-0.0), SoftFromDouble(0.0)) == 0);
  EXPECT_TRUE(SoftCompare(V(kOne, 3, true), V(kOne, 2, true)) < 0);
}

// A short decimal's one step: digits / 10^k to 64 bits, then to double. The rows are decimals
// whose 64-bit value lies so near a halfway point between doubles that the second rounding
// gives the other neighbour than the correctly rounded double (found by a search, worked out
// with Python's fractions).
TEST(SoftExtended, ShortDecimalsRoundTwice) {
  struct Row {
    std::uint64_t digits;
    int fractionDigits;
    double want;
  };
  const Row kRows[] = {
      {324115472757309, 8, 0x1.8ba615d211d72p+21},   // correctly rounded: ...d71p+21
      {7423989772169891, 7, 0x1.6200e009bc64cp+29},  // correctly rounded: ...64dp+29
      {6018069111784162, 8, 0x1.cb24698f156f2p+25},
      {0, 3, 0.0},
      {99999999, 0, 0x1.7d783fcp+26},
      {45035996273704965, 1, 0x1p+52},  // exactly 2^52 + 1/2 in 64 bits: to even
      {45035996273704975, 1, 0x1.0000000000002p+52},  // exactly 2^52 + 3/2: to even
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(SoftDecimalToDouble(row.digits, row.fractionDigits), row.want) << row.digits;
  }
}

}  // namespace
}  // namespace veltra

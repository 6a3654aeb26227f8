// The double-extended arithmetic of the converter in software: binary floating point with a
// 64-bit significand and the exponent range of the x87 double-extended format, written in
// standard C++ alone, so that every processor and compiler computes the same bits.
//
// Contract, for the operations below:
//   - Every result is the exact result rounded once to a 64-bit significand, to nearest, ties to
//     even; conversions from a double and from a 64-bit integer are exact.
//   - Overflow: a rounded result of 2^16384 or more is an infinity of its sign, as on the x87
//     unit with the overflow exception masked.
//   - Far below the double range the software keeps full precision where the x87 unit would
//     go gradually to its own subnormals (below 2^-16382): no lower exponent bound, except that
//     values below 2^-(2^24) become a zero of their sign. Every such value lies far below half
//     the smallest double subnormal (2^-1075) in both forms, so both round to the same double;
//     the converter's operands (doubles, powers of ten, digits) never make one a step that
//     another operation could bring back into the double range.
//   - Signed zeros follow IEEE 754: x - x is +0, -0 + -0 is -0, the sign of a product or
//     quotient is the exclusive or of the operands' signs, sqrt(-0) is -0.
//   - Infinities and NaNs follow IEEE 754 (inf - inf, 0 * inf, 0 / 0, inf / inf and the root of a
//     negative number give a NaN, which the converter never forms). A NaN has no payload.
//   - Rounding to double is one rounding of the 64-bit value (to nearest, ties to even),
//     gradually to double subnormals below 2^-1022, and to an infinity of the value's sign from
//     0x1.fffffffffffff8p+1023 on (halfway between the largest double and 2^1024).
#pragma once

#include <compare>
#include <cstdint>

namespace veltra {

enum class SoftKind : std::uint8_t { Zero, Finite, Infinite, NotANumber };

// A finite non-zero value is significand * 2^(exponent - 63) with the significand's top bit set,
// so that it lies in [2^exponent, 2^(exponent + 1)). The significand and exponent of a zero, an
// infinity and a NaN are 0.
struct SoftExtended {
  std::uint64_t significand;
  std::int32_t exponent;
  bool negative;
  SoftKind kind;
};

// The largest exponent of a finite value; a rounded result beyond it is infinite.
constexpr std::int32_t kSoftHighestExponent = 16383;

SoftExtended SoftFromDouble(double value);
SoftExtended SoftFromUnsigned(std::uint64_t value);

SoftExtended SoftAdd(SoftExtended a, SoftExtended b);
SoftExtended SoftSubtract(SoftExtended a, SoftExtended b);
SoftExtended SoftMultiply(SoftExtended a, SoftExtended b);
SoftExtended SoftDivide(SoftExtended a, SoftExtended b);
SoftExtended SoftSqrt(SoftExtended a);

// Ordered as the values are: -0 equals +0, a NaN is unordered with everything.
std::partial_ordering SoftCompare(SoftExtended a, SoftExtended b);

double SoftToDouble(SoftExtended a);

// The fused steps of the writing pass, each with the value of the operations above composed, and
// fast for the usual operands:
//   SoftPlanarDistance: sqrt(dx * dx + dy * dy) with dx = currentX - previousX and dy likewise,
//   every step rounded to 64 bits, the root then to double;
//   SoftAdvanceStation: station + distance rounded to 64 bits, then to double.
double SoftPlanarDistance(double currentX, double currentY, double previousX, double previousY);
double SoftAdvanceStation(double station, double distance);

// digits / 10^fractionDigits rounded to a 64-bit significand, then to double: the one step of a
// short decimal, its digits read as one integer. fractionDigits from 0 to 9.
double SoftDecimalToDouble(std::uint64_t digits, int fractionDigits);

}  // namespace veltra

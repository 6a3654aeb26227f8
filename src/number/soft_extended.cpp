#include "number/soft_extended.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "number/decimal_powers.h"
#include "number/wide_integer.h"

namespace veltra {
namespace {

using wide::Wide;

// Below this exponent a result becomes a zero of its sign (see the header).
constexpr std::int32_t kSoftLowestExponent = -(std::int32_t{1} << 24);

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

constexpr SoftExtended Zero(bool negative) { return {0, 0, negative, SoftKind::Zero}; }
constexpr SoftExtended Infinity(bool negative) { return {0, 0, negative, SoftKind::Infinite}; }
constexpr SoftExtended NotANumber() { return {0, 0, false, SoftKind::NotANumber}; }

// Rounding decides from data that is as good as random (the bits past the rounding position),
// so it computes the carry instead of branching on it.
inline std::uint64_t Mask(bool condition) { return std::uint64_t{0} - std::uint64_t{condition}; }

// A positive value in the making: significand (top bit set) * 2^(exponent - 63).
struct Positive {
  std::uint64_t significand;
  std::int64_t exponent;
};

// significand plus rest / 2^64 (and a sticky amount below rest) rounded to 64 bits.
inline Positive RoundRest(std::uint64_t significand, std::uint64_t rest, bool sticky,
                          std::int64_t exponent) {
  const bool up = (rest > kTopBit) | ((rest == kTopBit) & (sticky | ((significand & 1) != 0)));
  significand += std::uint64_t{up};
  if (significand == 0) return {kTopBit, exponent + 1};  // 2^64 - 1 rounded up
  return {significand, exponent};
}

// The value n * 2^scale (n not zero), plus an amount below n's last bit when `sticky`, rounded to
// a 64-bit significand. A sticky n must be wider than 64 bits, so that the amount lies below the
// rounding position.
SoftExtended Round(bool negative, Wide n, std::int64_t scale, bool sticky) {
  const int width = wide::BitWidth(n);
  const Wide top = wide::ShiftLeft(n, 128 - width);  // the leading bit at 127
  const auto [significand, exponent] = RoundRest(top.high, top.low, sticky, scale + width - 1);
  if (exponent > kSoftHighestExponent) return Infinity(negative);
  if (exponent < kSoftLowestExponent) return Zero(negative);
  return {significand, static_cast<std::int32_t>(exponent), negative, SoftKind::Finite};
}

// A 64-bit quotient or root q with what the division or root left over, folded into a second
// word that rounds as that remainder does: 0 when exact, below, at or above a half otherwise.
Wide WithRemainder(std::uint64_t q, std::strong_ordering twiceRemainderToUnit, bool exact) {
  if (exact) return {q, 0};
  if (twiceRemainderToUnit < 0) return {q, 1};
  if (twiceRemainderToUnit == 0) return {q, kTopBit};
  return {q, kTopBit | 1};
}

bool MagnitudeLess(SoftExtended a, SoftExtended b) {
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

SoftExtended AddFinite(SoftExtended a, SoftExtended b) {
  if (MagnitudeLess(a, b)) std::swap(a, b);
  const std::int64_t gap = std::int64_t{a.exponent} - b.exponent;
  const Wide larger{a.significand, 0};
  Wide smaller{b.significand, 0};
  bool sticky = false;
  if (gap >= 128) {
    smaller = {0, 0};
    sticky = true;
  } else if (gap > 0) {
    const Wide shifted = wide::ShiftRight(smaller, static_cast<int>(gap));
    sticky = gap > 64 && wide::Less(wide::ShiftLeft(shifted, static_cast<int>(gap)), smaller);
    smaller = shifted;
  }
  // Bits shifted out mark the lowest bit: 63 bits below any rounding position, it tells a
  // remainder from none without moving a result across a rounding boundary.
  if (sticky) smaller.low |= 1;
  const std::int64_t scale = std::int64_t{a.exponent} - 127;
  if (a.negative == b.negative) {
    const Wide sum = wide::Add(larger, smaller);
    if (sum.high < larger.high) {  // carry out of the 128 bits
      const Wide halved{kTopBit | (sum.high >> 1), (sum.low >> 1) | (sum.high << 63)};
      return Round(a.negative, halved, scale + 1, (sum.low & 1) != 0);
    }
    return Round(a.negative, sum, scale, false);
  }
  const Wide difference = wide::Subtract(larger, smaller);
  if (difference.high == 0 && difference.low == 0) return Zero(false);
  return Round(a.negative, difference, scale, false);
}

// The integer square root of n (n from 2^126 to 2^128 - 1) and what remains, n - root^2, which
// is at most 2 root: the double root of n, corrected by one Newton step in double to within one
// of the integer root, then made exact.
struct IntegerRoot {
  std::uint64_t root;
  Wide remainder;
};

inline Wide TwicePlusOne(std::uint64_t r) { return {r >> 63, (r << 1) | 1}; }

IntegerRoot IntegerSqrt(Wide n) {
  const double approximate = std::sqrt(static_cast<double>(n.high) * 0x1p64 +
                                       static_cast<double>(n.low));
  std::uint64_t r = approximate >= 0x1p64 ? ~std::uint64_t{0}
                                          : static_cast<std::uint64_t>(approximate);
  Wide square = wide::MultiplyFull(r, r);
  const bool below = wide::Less(square, n);
  const Wide gap = below ? wide::Subtract(n, square) : wide::Subtract(square, n);
  const double step = (static_cast<double>(gap.high) * 0x1p64 + static_cast<double>(gap.low)) /
                      (2.0 * static_cast<double>(r));
  if (below) {
    // Near 2^64 the double step may come out one too large; the root stays below 2^64.
    const auto up = static_cast<std::uint64_t>(step);
    r = up > ~r ? ~std::uint64_t{0} : r + up;
  } else {
    r -= static_cast<std::uint64_t>(std::ceil(step));
  }
  square = wide::MultiplyFull(r, r);
  while (wide::Less(n, square)) {  // (r - 1)^2 = r^2 - (2 (r - 1) + 1)
    --r;
    square = wide::Subtract(square, TwicePlusOne(r));
  }
  Wide remainder = wide::Subtract(n, square);
  while (wide::Less(Wide{r >> 63, r << 1}, remainder)) {  // (r + 1)^2 <= n
    remainder = wide::Subtract(remainder, TwicePlusOne(r));
    ++r;
  }
  return {r, remainder};
}

}  // namespace

SoftExtended SoftFromDouble(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7ff) return fraction == 0 ? Infinity(negative) : NotANumber();
  if (field == 0) {
    if (fraction == 0) return Zero(negative);
    const int leading = std::countl_zero(fraction);
    return {fraction << leading, -1074 + 63 - leading, negative, SoftKind::Finite};
  }
  return {(fraction | (std::uint64_t{1} << 52)) << 11, field - 1023, negative, SoftKind::Finite};
}

SoftExtended SoftFromUnsigned(std::uint64_t value) {
  if (value == 0) return Zero(false);
  const int leading = std::countl_zero(value);
  return {value << leading, 63 - leading, false, SoftKind::Finite};
}

SoftExtended SoftAdd(SoftExtended a, SoftExtended b) {
  if (a.kind == SoftKind::Finite && b.kind == SoftKind::Finite) return AddFinite(a, b);
  if (a.kind == SoftKind::NotANumber || b.kind == SoftKind::NotANumber) return NotANumber();
  if (a.kind == SoftKind::Infinite) {
    return b.kind == SoftKind::Infinite && b.negative != a.negative ? NotANumber() : a;
  }
  if (b.kind == SoftKind::Infinite) return b;
  if (a.kind == SoftKind::Zero) {
    return b.kind == SoftKind::Zero ? Zero(a.negative && b.negative) : b;
  }
  return a;  // b is a zero
}

SoftExtended SoftSubtract(SoftExtended a, SoftExtended b) {
  if (b.kind != SoftKind::NotANumber) b.negative = !b.negative;
  return SoftAdd(a, b);
}

SoftExtended SoftMultiply(SoftExtended a, SoftExtended b) {
  const bool negative = a.negative != b.negative;
  if (a.kind == SoftKind::Finite && b.kind == SoftKind::Finite) {
    return Round(negative, wide::MultiplyFull(a.significand, b.significand),
                 std::int64_t{a.exponent} + b.exponent - 126, false);
  }
  if (a.kind == SoftKind::NotANumber || b.kind == SoftKind::NotANumber) return NotANumber();
  if (a.kind == SoftKind::Infinite || b.kind == SoftKind::Infinite) {
    return a.kind == SoftKind::Zero || b.kind == SoftKind::Zero ? NotANumber()
                                                                : Infinity(negative);
  }
  return Zero(negative);
}

SoftExtended SoftDivide(SoftExtended a, SoftExtended b) {
  const bool negative = a.negative != b.negative;
  if (a.kind == SoftKind::Finite && b.kind == SoftKind::Finite) {
    // The numerator a * 2^63 or a * 2^64, whichever gives a quotient of exactly 64 bits.
    const bool atLeast = a.significand >= b.significand;
    const wide::NarrowQuotient q =
        atLeast ? wide::DivideNarrow(a.significand >> 1, a.significand << 63, b.significand)
                : wide::DivideNarrow(a.significand, 0, b.significand);
    const std::int64_t scale =
        std::int64_t{a.exponent} - b.exponent - (atLeast ? 63 : 64) - 64;
    // 2r against the divisor, without forming 2r: r against divisor - r.
    const Wide n = WithRemainder(q.quotient, q.remainder <=> b.significand - q.remainder,
                                 q.remainder == 0);
    return Round(negative, n, scale, false);
  }
  if (a.kind == SoftKind::NotANumber || b.kind == SoftKind::NotANumber) return NotANumber();
  if (a.kind == b.kind) return NotANumber();  // 0 / 0, inf / inf
  if (a.kind == SoftKind::Infinite || b.kind == SoftKind::Zero) return Infinity(negative);
  return Zero(negative);  // 0 / finite, finite / inf, 0 / inf
}

SoftExtended SoftSqrt(SoftExtended a) {
  if (a.kind == SoftKind::Zero) return a;
  if (a.kind == SoftKind::NotANumber || a.negative) return NotANumber();
  if (a.kind == SoftKind::Infinite) return a;
  // a = n * 2^(exponent - 63 - k) with n = significand * 2^k and an even power of two: k is 63
  // or 64, so that n lies in [2^126, 2^128) and its root in [2^63, 2^64).
  const int k = (a.exponent - 63) % 2 == 0 ? 64 : 63;
  const Wide n = wide::ShiftLeft({0, a.significand}, k);
  const auto [r, remainder] = IntegerSqrt(n);
  // The root is never halfway: (r + 1/2)^2 is not an integer. Above the half when n - r^2 > r.
  const std::strong_ordering twiceToUnit =
      remainder.high != 0 || remainder.low > r ? std::strong_ordering::greater
                                               : std::strong_ordering::less;
  const bool exact = remainder.high == 0 && remainder.low == 0;
  const std::int64_t scale = (std::int64_t{a.exponent} - 63 - k) / 2 - 64;
  return Round(false, WithRemainder(r, twiceToUnit, exact), scale, false);
}

std::partial_ordering SoftCompare(SoftExtended a, SoftExtended b) {
  if (a.kind == SoftKind::NotANumber || b.kind == SoftKind::NotANumber) {
    return std::partial_ordering::unordered;
  }
  if (a.kind == SoftKind::Zero && b.kind == SoftKind::Zero) return std::partial_ordering::equivalent;
  if (a.negative != b.negative || a.kind == SoftKind::Zero || b.kind == SoftKind::Zero) {
    // Different signs, or one zero: the sign of the non-zero operand decides.
    const bool aBelow = a.kind == SoftKind::Zero ? !b.negative : a.negative;
    return aBelow ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  std::partial_ordering magnitude = std::partial_ordering::equivalent;
  if (a.kind == SoftKind::Infinite || b.kind == SoftKind::Infinite) {
    if (a.kind != b.kind) {
      magnitude = a.kind == SoftKind::Infinite ? std::partial_ordering::greater
                                               : std::partial_ordering::less;
    }
  } else if (a.exponent != b.exponent) {
    magnitude = a.exponent <=> b.exponent;
  } else {
    magnitude = a.significand <=> b.significand;
  }
  return a.negative ? 0 <=> magnitude : magnitude;
}

double SoftToDouble(SoftExtended a) {
  const std::uint64_t sign = a.negative ? kTopBit : 0;
  switch (a.kind) {
    case SoftKind::Zero: return std::bit_cast<double>(sign);
    case SoftKind::Infinite: return std::bit_cast<double>(sign | 0x7ff0000000000000);
    case SoftKind::NotANumber: return std::numeric_limits<double>::quiet_NaN();
    case SoftKind::Finite: break;
  }
  if (a.exponent > 1023) return std::bit_cast<double>(sign | 0x7ff0000000000000);
  // Significand bits to drop: down to 53 bits, or to units of 2^-1074 below the normals.
  const bool normal = a.exponent >= -1022;
  const std::int64_t drop = normal ? 11 : -1011 - std::int64_t{a.exponent};
  std::uint64_t kept = 0;
  if (drop < 64) {
    kept = a.significand >> drop;
    const std::uint64_t rest = a.significand - (kept << drop);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  } else if (drop == 64) {
    kept = a.significand > kTopBit ? 1 : 0;  // in [2^-1075, 2^-1074): exactly 2^-1075 ties to 0
  }
  // The hidden bit adds one to the exponent field, and a carry out of the significand moves
  // into it by itself; past the largest exponent it reaches the infinity's bits.
  const std::uint64_t bits =
      normal ? (static_cast<std::uint64_t>(a.exponent + 1022) << 52) + kept : kept;
  return std::bit_cast<double>(sign | (bits < 0x7ff0000000000000 ? bits : 0x7ff0000000000000));
}

namespace {

// a - b exactly as magnitude * 2^scale (and the sign), for normal doubles whose exponents lie at
// most 10 apart: both significands aligned to the lower exponent stay below 2^63, so that their
// difference, and even their sum, fits 64 bits. False for every other pair.
bool ExactDifference(double a, double b, std::uint64_t& magnitude, std::int64_t& scale) {
  const std::uint64_t aBits = std::bit_cast<std::uint64_t>(a);
  const std::uint64_t bBits = std::bit_cast<std::uint64_t>(b);
  const int aField = static_cast<int>((aBits >> 52) & 0x7ff);
  const int bField = static_cast<int>((bBits >> 52) & 0x7ff);
  if (aField == 0 || aField == 0x7ff || bField == 0 || bField == 0x7ff) return false;
  const int lower = aField < bField ? aField : bField;
  if (aField - lower > 10 || bField - lower > 10) return false;
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t aAligned = ((aBits & kFraction) | (kFraction + 1)) << (aField - lower);
  const std::uint64_t bAligned = ((bBits & kFraction) | (kFraction + 1)) << (bField - lower);
  if ((aBits >> 63) != (bBits >> 63)) {
    magnitude = aAligned + bAligned;
  } else {
    magnitude = aAligned > bAligned ? aAligned - bAligned : bAligned - aAligned;
  }
  scale = lower - 1075;
  return true;
}

// The square of magnitude * 2^scale (magnitude not zero), rounded to 64 bits.
inline Positive SquareOf(std::uint64_t magnitude, std::int64_t scale) {
  const Wide product = wide::MultiplyFull(magnitude, magnitude);
  const int width = wide::BitWidth(product);
  const Wide top = wide::ShiftLeft(product, 128 - width);
  return RoundRest(top.high, top.low, false, 2 * scale + width - 1);
}

// a + b rounded to 64 bits, for exponents at most 63 apart: the exact sum fits 128 bits.
inline Positive SumOf(Positive a, Positive b) {
  const bool aLarger = a.exponent >= b.exponent;
  const Positive larger = aLarger ? a : b;
  const Positive smaller = aLarger ? b : a;
  const int gap = static_cast<int>(larger.exponent - smaller.exponent);
  const std::uint64_t high = larger.significand + (smaller.significand >> gap);
  const std::uint64_t low = (smaller.significand << 1) << (63 - gap);
  const bool carry = high < larger.significand;
  const int c = carry ? 1 : 0;
  // On a carry the sum is 2^128 + (high, low): one place down. The bit shifted out is 0, as the
  // smaller significand was shifted up by at least one place into low.
  const std::uint64_t significand = (high >> c) | (std::uint64_t{carry} << 63);
  const std::uint64_t rest = (low >> c) | ((high << 63) & Mask(carry));
  return RoundRest(significand, rest, false, larger.exponent + c);
}

// The root of a, rounded to 64 bits.
inline Positive RootOf(Positive a) {
  // a = n * 2^(exponent - 63 - k), n = significand * 2^k with k = 64 or 63, whichever makes the
  // power even; n lies in [2^126, 2^128) and its root in [2^63, 2^64).
  const bool odd = ((a.exponent - 63) & 1) != 0;
  const Wide n = odd ? Wide{a.significand >> 1, a.significand << 63} : Wide{a.significand, 0};
  // The double root, then one Newton step in double from the exact integer remainder: within
  // one of the integer root.
  const double approximate = std::sqrt(static_cast<double>(n.high) * 0x1p64);
  const double clamped = approximate < 0x1.fffffffffffffp63 ? approximate : 0x1.fffffffffffffp63;
  std::uint64_t r = static_cast<std::uint64_t>(static_cast<std::int64_t>(clamped - 0x1p63)) +
                    kTopBit;
  const Wide gap = wide::Subtract(n, wide::MultiplyFull(r, r));  // signed, in two's complement
  const double gapValue = static_cast<double>(static_cast<std::int64_t>(gap.high)) * 0x1p64 +
                          static_cast<double>(static_cast<std::int64_t>(gap.low >> 11)) * 0x1p11;
  const auto step = static_cast<std::int64_t>(gapValue / (2.0 * clamped));
  const std::uint64_t stepped = r + static_cast<std::uint64_t>(step);
  r = step > 0 && stepped < r ? ~std::uint64_t{0} : stepped;
  Wide remainder = wide::Subtract(n, wide::MultiplyFull(r, r));
  // One too large: (r - 1)^2 = r^2 - (2 (r - 1) + 1).
  const bool over = (remainder.high >> 63) != 0;
  r -= std::uint64_t{over};
  const Wide back = TwicePlusOne(r);
  remainder = wide::Add(remainder, {back.high & Mask(over), back.low & Mask(over)});
  // One too small: (r + 1)^2 <= n.
  const bool under = wide::Less(Wide{r >> 63, r << 1}, remainder);
  const Wide forward = TwicePlusOne(r);
  remainder = wide::Subtract(remainder, {forward.high & Mask(under), forward.low & Mask(under)});
  r += std::uint64_t{under};
  while ((remainder.high >> 63) != 0 || wide::Less(Wide{r >> 63, r << 1}, remainder)) {
    const IntegerRoot exact = IntegerSqrt(n);  // not reached: the steps above are within one
    r = exact.root;
    remainder = exact.remainder;
  }
  // Never halfway ((r + 1/2)^2 is no integer): up when the remainder exceeds r.
  const bool up = remainder.high != 0 || remainder.low > r;
  const std::int64_t exponent = (a.exponent - 63 - (odd ? 63 : 64)) / 2 + 63;
  r += std::uint64_t{up};
  if (r == 0) return {kTopBit, exponent + 1};
  return {r, exponent};
}

// a rounded to double, for exponents of the normal doubles (up to the overflow to infinity).
inline double NormalToDouble(Positive a) {
  std::uint64_t kept = a.significand >> 11;
  const std::uint64_t rest = a.significand & 0x7ff;
  kept += static_cast<std::uint64_t>((rest > 0x400) | ((rest == 0x400) & ((kept & 1) != 0)));
  const std::uint64_t bits = (static_cast<std::uint64_t>(a.exponent + 1022) << 52) + kept;
  return std::bit_cast<double>(bits < 0x7ff0000000000000 ? bits : 0x7ff0000000000000);
}

SoftExtended Extended(Positive a) {
  if (a.exponent > kSoftHighestExponent) return Infinity(false);
  return {a.significand, static_cast<std::int32_t>(a.exponent), false, SoftKind::Finite};
}

}  // namespace

double SoftPlanarDistance(double currentX, double currentY, double previousX, double previousY) {
  // Neighbouring points lie close together: each difference is exact in 64 bits and formed in
  // integers, and only the squares, the sum and the root round.
  std::uint64_t dx, dy;
  std::int64_t dxScale, dyScale;
  if (ExactDifference(currentX, previousX, dx, dxScale) &&
      ExactDifference(currentY, previousY, dy, dyScale)) {
    if (dx == 0 && dy == 0) return 0.0;
    Positive sum;
    if (dx == 0 || dy == 0) {
      sum = dx == 0 ? SquareOf(dy, dyScale) : SquareOf(dx, dxScale);
    } else {
      const Positive dx2 = SquareOf(dx, dxScale);
      const Positive dy2 = SquareOf(dy, dyScale);
      const std::int64_t apart = dx2.exponent - dy2.exponent;
      if (apart > 63 || apart < -63) {
        return SoftToDouble(SoftSqrt(SoftAdd(Extended(dx2), Extended(dy2))));
      }
      sum = SumOf(dx2, dy2);
    }
    const Positive root = RootOf(sum);
    if (root.exponent >= -1022 && root.exponent <= 1023) return NormalToDouble(root);
    return SoftToDouble(Extended(root));
  }
  const SoftExtended dxAny = SoftSubtract(SoftFromDouble(currentX), SoftFromDouble(previousX));
  const SoftExtended dyAny = SoftSubtract(SoftFromDouble(currentY), SoftFromDouble(previousY));
  const SoftExtended sum = SoftAdd(SoftMultiply(dxAny, dxAny), SoftMultiply(dyAny, dyAny));
  return SoftToDouble(SoftSqrt(sum));
}

double SoftAdvanceStation(double station, double distance) {
#if FLT_EVAL_METHOD == 0
  // The double sum and its exact error (two-sum: the sum of two doubles is their double sum plus
  // a double). Rounding the exact sum to 64 bits and then to double gives the double sum unless
  // the 64-bit value lands on the halfway point between two doubles: only an error within
  // 2^-12 units in the last place of the half can do that. Away from a power of two, where the
  // spacing of the doubles changes, that settles nearly every sum in a few double operations.
  const double sum = station + distance;
  const double distancePart = sum - station;
  const double stationPart = sum - distancePart;
  const double error = (station - stationPart) + (distance - distancePart);
  if (error == 0) return sum;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(sum);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  if (field > 52 && field < 0x7ff && (bits & kFraction) != 0) {
    const double unit = std::bit_cast<double>(static_cast<std::uint64_t>(field - 52) << 52);
    if (std::fabs(error) < unit * 0x1.ffcp-2) return sum;  // below (1/2 - 2^-12) units
  }
#endif
  return SoftToDouble(SoftAdd(SoftFromDouble(distance), SoftFromDouble(station)));
}

namespace {

// digits / kDivisor as SoftDecimalToDouble gives it, in integer arithmetic alone: the truncated
// 64-bit quotient from two divisions by the constant (multiplications, once compiled), rounded
// by its remainder to 64 bits, then to 53. kDivisor below 2^32, so that the second dividend fits.
template <std::uint64_t kDivisor>
double DecimalQuotient(std::uint64_t digits) {
  if (digits == 0) return 0.0;
  const int leading = std::countl_zero(digits);
  const std::uint64_t dividend = digits << leading;
  const std::uint64_t quotientHigh = dividend / kDivisor;
  // The further quotient bits that complete 64, from the remainder (below 2^32) shifted up.
  const int further = std::countl_zero(quotientHigh);
  const std::uint64_t next = (dividend % kDivisor) << further;
  std::uint64_t quotient = (quotientHigh << further) | (next / kDivisor);
  const std::uint64_t remainder = next % kDivisor;
  std::int64_t exponent = 63 - leading - further;
  // To 64 bits: 2 * remainder against the divisor (the remainder is below 2^32, no overflow).
  // Computed, not branched on: the remainder is as good as random.
  quotient += static_cast<std::uint64_t>((2 * remainder > kDivisor) |
                                         ((2 * remainder == kDivisor) & ((quotient & 1) != 0)));
  if (quotient == 0) {  // 2^64 - 1 rounded up
    quotient = kTopBit;
    ++exponent;
  }
  // To 53 bits; the hidden bit adds one to the exponent field, a carry moves into it.
  std::uint64_t kept = quotient >> 11;
  const std::uint64_t rest = quotient & 0x7ff;
  kept += static_cast<std::uint64_t>((rest > 0x400) | ((rest == 0x400) & ((kept & 1) != 0)));
  return std::bit_cast<double>((static_cast<std::uint64_t>(exponent + 1022) << 52) + kept);
}


}  // namespace

double SoftDecimalToDouble(std::uint64_t digits, int fractionDigits) {
#if FLT_EVAL_METHOD == 0
  // Most digits fit a double exactly, and then the double quotient q is the correctly rounded
  // value of x = digits / 10^k. Rounding x to 64 bits first and then to double gives q too,
  // unless x lies within 2^-12 units in the last place of a halfway point between doubles.
  // With q = Q * 2^e (Q of 53 bits), x - q = d * 2^e / 10^k for the integer
  // d = digits * 2^-e - Q * 10^k, which |x - q| <= 2^e / 2 bounds by 10^k / 2: computed modulo
  // 2^64 it comes out exactly. The halfway point is near when 4096 |d| >= 2047 * 10^k.
  // (Next to a power of two, where the spacing halves below q, q stays right all the same:
  // the 64-bit value rounds onto q or onto the halfway point below it, which ties to q.)
  if (digits != 0 && digits < (std::uint64_t{1} << 53)) {
    const std::uint64_t scale = kDecimalPowers[fractionDigits];
    const double quotient = static_cast<double>(digits) / static_cast<double>(scale);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(quotient);
    const int shift = 1075 - static_cast<int>(bits >> 52);  // -e; the quotient is below 2^53
    const std::uint64_t units = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const std::uint64_t scaledDigits = shift < 64 ? digits << shift : 0;
    const auto d = static_cast<std::int64_t>(scaledDigits - units * scale);
    const std::uint64_t distance = static_cast<std::uint64_t>(d < 0 ? -d : d);
    if (4096 * distance < 2047 * scale) return quotient;
  }
#endif
  switch (fractionDigits) {
    case 0: return DecimalQuotient<1>(digits);
    case 1: return DecimalQuotient<10>(digits);
    case 2: return DecimalQuotient<100>(digits);
    case 3: return DecimalQuotient<1000>(digits);
    case 4: return DecimalQuotient<10000>(digits);
    case 5: return DecimalQuotient<100000>(digits);
    case 6: return DecimalQuotient<1000000>(digits);
    case 7: return DecimalQuotient<10000000>(digits);
    case 8: return DecimalQuotient<100000000>(digits);
    default: return DecimalQuotient<1000000000>(digits);
  }
}

}  // namespace veltra

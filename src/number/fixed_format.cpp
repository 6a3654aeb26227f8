#include "number/fixed_format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "number/wide_integer.h"

namespace veltra {
namespace {

using wide::Wide;

// Bounds of the fixed form. The upper one, (2^64 - 13) * 2^55, lies between the doubles
// 2^119 - 2^66 and 2^119; the largest double it admits is therefore 2^119 - 2^66.
constexpr double kFixedLowest = 0x1p-116;
constexpr double kFixedHighest = 0x1.fffffffffffffp118;

constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;

using fixed_format_detail::kDigitPairs;

// v / 10^k, k from 0 to 19, with a constant divisor in each case (a multiplication, not a
// division instruction).
inline std::uint64_t DivideByPow10(std::uint64_t v, int k) {
  switch (k) {
    case 0: return v;
    case 1: return v / 10u;
    case 2: return v / 100u;
    case 3: return v / 1000u;
    case 4: return v / 10000u;
    case 5: return v / 100000u;
    case 6: return v / 1000000u;
    case 7: return v / 10000000u;
    case 8: return v / 100000000u;
    case 9: return v / 1000000000u;
    case 10: return v / 10000000000u;
    case 11: return v / 100000000000u;
    case 12: return v / 1000000000000u;
    case 13: return v / 10000000000000u;
    case 14: return v / 100000000000000u;
    case 15: return v / 1000000000000000u;
    case 16: return v / 10000000000000000u;
    case 17: return v / 100000000000000000u;
    case 18: return v / 1000000000000000000u;
    default: return v / 10000000000000000000u;
  }
}

// Number of decimal digits of v, 1 for 0.
inline int DigitCount(std::uint64_t v) {
  v |= 1;
  // floor(bit_width * log10(2)) is the count or one less.
  const int guess = static_cast<int>((std::bit_width(v) * 1233) >> 12);
  return guess + (v >= kDecimalPowers[guess] ? 1 : 0);
}

// Writes the decimal digits of v so that they end just before `end`; returns where they start.
// Zero writes nothing.
char* WriteDigitsBackward(char* end, std::uint64_t v) {
  while (v >= 100) {
    const std::uint64_t pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * pair], 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * v], 2);
  } else if (v > 0) {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// ---------------------------------------------------------------------------------------------
// 18-digit rounding by 128-bit integer arithmetic.
//
// For a magnitude v = m * 2^e with 10^(q-1) <= v < 10^q, the first 19 significant digits are
// floor(v * 10^(19-q)), an integer from 10^18 to 10^19 - 1. Rounding half up to 18 digits needs
// nothing else: the 19th digit alone says whether the rest is below a half. So the floor, which
// integer arithmetic gives exactly, settles the rounding in every case.

// The fast path takes binary exponents from -46 (2^-46 is about 1.4e-14: the scale 10^(19-q)
// stays at or below 10^32, so that m * 5^32 < 2^53 * 2^75 fits 128 bits) up to 127 (m * 2^e
// fits). The 128-bit integers are two 64-bit halves (wide_integer.h), in standard C++ alone.
constexpr int kFastLowestBinaryExponent = -46;
constexpr int kFastHighestBinaryExponent = 127;

// 5^27 is the largest power of five below 2^64.
constexpr int kWordPow5Limit = 27;
constexpr std::array<std::uint64_t, kWordPow5Limit + 1> kPow5 = [] {
  std::array<std::uint64_t, kWordPow5Limit + 1> table{};
  std::uint64_t power = 1;
  for (auto& entry : table) {
    entry = power;
    power *= 5;
  }
  return table;
}();

// a * factor for a factor below 2^32 and a product below 2^128.
inline Wide MultiplyWide(Wide a, std::uint64_t factor) {
  const Wide low = wide::MultiplyFull(a.low, factor);
  return {low.high + a.high * factor, low.low};
}

// a / 10^k for k from 0 to 38, in steps of at most 10^19 (the floor of floors is the floor).
inline Wide DivideByPow10Wide(Wide a, int k) {
  for (; k > 0; k -= 19) a = wide::Divide(a, kDecimalPowers[k < 19 ? k : 19]).quotient;
  return a;
}

// floor(m * 2^e * 10^p) for m < 2^53 and the exponents of the fast path, where the result is
// below 10^20.
inline Wide ScaledFloor(std::uint64_t m, int e, int p) {
  if (p >= 0) {
    // m * 2^e * 10^p = (m * 5^p) * 2^(e+p): one product, one exact shift.
    Wide product = wide::MultiplyFull(m, kPow5[p < kWordPow5Limit ? p : kWordPow5Limit]);
    if (p > kWordPow5Limit) product = MultiplyWide(product, kPow5[p - kWordPow5Limit]);
    const int shift = e + p;
    return shift >= 0 ? wide::ShiftLeft(product, shift) : wide::ShiftRight(product, -shift);
  }
  // A scale below 1 only occurs for magnitudes of 10^19 and more, which are integers (e > 0).
  return DivideByPow10Wide(wide::ShiftLeft({0, m}, e), -p);
}

inline bool AtLeastPow10Of19(Wide a) { return a.high != 0 || a.low >= kDecimalPowers[19]; }

inline bool RoundFast(double magnitude, Decimal18& out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
  const int binaryExponent = biasedExponent - 1023;  // floor(log2(v)) for normal numbers
  if (biasedExponent == 0 || binaryExponent < kFastLowestBinaryExponent ||
      binaryExponent > kFastHighestBinaryExponent) {
    return false;
  }
  const std::uint64_t m = (bits & kFractionMask) | kHiddenBit;
  const int e = binaryExponent - 52;
  // 10^floor(E log10 2) <= 2^E <= v < 2^(E+1) < 10^(floor(E log10 2) + 2): q is this estimate
  // or one more.
  int q = ((binaryExponent * 78913) >> 18) + 1;
  Wide first19 = ScaledFloor(m, e, 19 - q);
  if (AtLeastPow10Of19(first19)) {
    ++q;
    first19 = ScaledFloor(m, e, 19 - q);
  }
  std::uint64_t digits = (first19.low + 5) / 10;  // first19 is below 10^19 now
  int exponent = q - 18;
  if (digits == kDecimalPowers[18]) {
    digits = kDecimalPowers[17];
    ++exponent;
  }
  out = {digits, exponent};
  return true;
}

// ---------------------------------------------------------------------------------------------
// 18-digit rounding by exact decimal expansion.
//
// v = m * 2^e is m * 2^e when e >= 0 and m * 5^-e / 10^-e otherwise: an integer of at most 767
// digits, held in base 10^9, with the full stop -e digits from its right end.

constexpr std::uint32_t kLimbBase = 1000000000;
constexpr int kLimbDigits = 9;
// m * 5^1074 < 2^53 * 5^1074 < 10^767: 86 limbs; m * 2^971 < 10^309: 35 limbs.
constexpr int kLimbCapacity = 88;

struct ExactDecimal {
  std::uint32_t limbs[kLimbCapacity];  // least significant first, each below 10^9
  int size;
};

void MultiplyBy(ExactDecimal& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < n.size; ++i) {
    const std::uint64_t t = std::uint64_t{n.limbs[i]} * factor + carry;
    n.limbs[i] = static_cast<std::uint32_t>(t % kLimbBase);
    carry = t / kLimbBase;
  }
  while (carry != 0) {
    n.limbs[n.size++] = static_cast<std::uint32_t>(carry % kLimbBase);
    carry /= kLimbBase;
  }
}

int LimbDigitCount(std::uint32_t limb) {
  int count = 1;
  while (count < kLimbDigits && limb >= kDecimalPowers[count]) ++count;
  return count;
}

// Digit at position i of n, counted from the units digit (0).
int DigitAt(const ExactDecimal& n, int i) {
  return static_cast<int>(n.limbs[i / kLimbDigits] / kDecimalPowers[i % kLimbDigits] % 10);
}

Decimal18 RoundExact(double magnitude) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & kFractionMask;
  if (biasedExponent == 0 && fraction == 0) return {0, 0};
  const std::uint64_t m = biasedExponent == 0 ? fraction : fraction | kHiddenBit;
  int e = (biasedExponent == 0 ? 1 : biasedExponent) - 1075;

  ExactDecimal n;
  n.limbs[0] = static_cast<std::uint32_t>(m % kLimbBase);
  n.limbs[1] = static_cast<std::uint32_t>(m / kLimbBase);  // m < 2^53 < 10^18
  n.size = n.limbs[1] != 0 ? 2 : 1;
  int point = 0;  // v = n / 10^point
  if (e > 0) {
    for (; e >= 31; e -= 31) MultiplyBy(n, std::uint32_t{1} << 31);
    if (e > 0) MultiplyBy(n, std::uint32_t{1} << e);
  } else {
    point = -e;
    int fivePower = -e;
    for (; fivePower >= 13; fivePower -= 13) MultiplyBy(n, 1220703125);  // 5^13
    std::uint32_t rest = 1;
    for (; fivePower > 0; --fivePower) rest *= 5;
    if (rest != 1) MultiplyBy(n, rest);
  }

  const int digitCount = (n.size - 1) * kLimbDigits + LimbDigitCount(n.limbs[n.size - 1]);
  std::uint64_t first19 = 0;  // the first 19 digits, zeros past the last one
  for (int i = digitCount - 1; i >= digitCount - 19; --i) {
    first19 = first19 * 10 + static_cast<std::uint64_t>(i >= 0 ? DigitAt(n, i) : 0);
  }
  // v = first19... * 10^(digitCount - 19 - point), rounded to 18 digits half up.
  std::uint64_t digits = (first19 + 5) / 10;
  int exponent = digitCount - 18 - point;
  if (digits == kDecimalPowers[18]) {
    digits = kDecimalPowers[17];
    ++exponent;
  }
  return {digits, exponent};
}

// ---------------------------------------------------------------------------------------------
// The written forms.

char* Pad(char* p, int count) {
  if (count > 0) {
    std::memset(p, ' ', static_cast<std::size_t>(count));
    p += count;
  }
  return p;
}

// Fixed form of a magnitude of 10^(18 - decimals) or more: its 18 digits stand at or above the
// last decimal, and zeros follow them.
std::size_t WriteWideFixedForm(char* out, bool negative, Decimal18 value, int width,
                               int decimals) {
  const int zeros = value.exponent + decimals;  // up to 18 + 18 (magnitudes below 10^36)
  char digits[64];
  char* const digitsEnd = digits + 18;
  char* const begin = WriteDigitsBackward(digitsEnd, value.digits);
  std::memset(digitsEnd, '0', static_cast<std::size_t>(zeros));
  const int integerDigits = 18 + zeros - decimals;  // at least 18 - decimals >= 0
  const int textLength = (negative ? 1 : 0) + (integerDigits > 0 ? integerDigits : 1) +
                          (decimals > 0 ? 1 + decimals : 0);
  char* p = Pad(out, width - textLength);
  if (negative) *p++ = '-';
  if (integerDigits > 0) {
    std::memcpy(p, begin, static_cast<std::size_t>(integerDigits));
    p += integerDigits;
  } else {
    *p++ = '0';
  }
  if (decimals > 0) {
    *p++ = '.';
    std::memcpy(p, begin + integerDigits, static_cast<std::size_t>(decimals));
    p += decimals;
  }
  return static_cast<std::size_t>(p - out);
}

// Fixed form of `scaled` / 10^decimals, for a `scaled` below 10^18.
std::size_t WriteScaledFixedForm(char* out, bool negative, std::uint64_t scaled, int width,
                                 int decimals) {
  const std::uint64_t integer = DivideByPow10(scaled, decimals);
  std::uint64_t fraction = scaled - integer * kDecimalPowers[decimals];
  const int textLength =
      (negative ? 1 : 0) + DigitCount(integer) + (decimals > 0 ? 1 + decimals : 0);
  const int total = width > textLength ? width : textLength;

  // Written from the right. Blanks first: every fixed form has room for 37 characters, so the
  // first 32 go in one store and digits overwrite what is not padding.
  std::memset(out, ' ', 32);
  if (total - textLength > 32) {
    std::memset(out + 32, ' ', static_cast<std::size_t>(total - textLength - 32));
  }
  char* p = out + total;
  int left = decimals;
  for (; left >= 2; left -= 2) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (fraction % 100)], 2);
    fraction /= 100;
  }
  if (left == 1) *--p = static_cast<char>('0' + fraction);
  if (decimals > 0) *--p = '.';
  p = integer == 0 ? p - 1 : WriteDigitsBackward(p, integer);
  if (integer == 0) *p = '0';
  if (negative) p[-1] = '-';
  return static_cast<std::size_t>(total);
}

std::size_t WriteFixedForm(char* out, bool negative, Decimal18 value, int width, int decimals) {
  if (value.digits != 0 && value.exponent >= -decimals) {
    return WriteWideFixedForm(out, negative, value, width, decimals);
  }
  // The value times 10^decimals, rounded half up: below 10^18.
  std::uint64_t scaled = 0;
  if (value.digits != 0) {
    const int dropped = -decimals - value.exponent;
    // Past 18 dropped digits even 10^18 stays below the half.
    if (dropped <= 18) scaled = DivideByPow10(value.digits + 5 * kDecimalPowers[dropped - 1], dropped);
  }
  return WriteScaledFixedForm(out, negative, scaled, width, decimals);
}

std::size_t WriteExponentForm(char* out, bool negative, Decimal18 value, int width) {
  const int field = width > 10 ? width : 10;
  const int further = field - 9 < 17 ? field - 9 : 17;  // digits after the full stop
  const int kept = 1 + further;                         // significant digits, 2 to 18
  const int dropped = 18 - kept;
  std::uint64_t digits = value.digits;
  int exponent = value.digits == 0 ? 0 : value.exponent + 17;
  if (dropped > 0) {
    digits = (digits + 5 * kDecimalPowers[dropped - 1]) / kDecimalPowers[dropped];
    if (digits == kDecimalPowers[kept]) {
      digits = kDecimalPowers[kept - 1];
      ++exponent;
    }
  }
  char text[20];
  char* const textEnd = text + kept;
  char* begin = WriteDigitsBackward(textEnd, digits);
  while (begin > text) *--begin = '0';  // zero has no digits of its own

  char* p = Pad(out, field - 26);
  *p++ = negative ? '-' : ' ';
  *p++ = text[0];
  *p++ = '.';
  std::memcpy(p, text + 1, static_cast<std::size_t>(further));
  p += further;
  *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;  // at most 324
  std::memcpy(p, &kDigitPairs[2 * (magnitude / 100)], 2);
  std::memcpy(p + 2, &kDigitPairs[2 * (magnitude % 100)], 2);
  p += 4;
  return static_cast<std::size_t>(p - out);
}

std::size_t WriteSpecial(char* out, const char* text, int length, int width) {
  char* p = Pad(out, width - length);
  std::memcpy(p, text, static_cast<std::size_t>(length));
  return static_cast<std::size_t>(p + length - out);
}

std::size_t Format(char* out, double value, int width, int decimals, bool exactOnly) {
  if (width < 0) width = 0;
  if (width > kFixedMaxWidth) width = kFixedMaxWidth;
  if (decimals > kFixedMaxDecimals) decimals = kFixedMaxDecimals;

  if (std::isnan(value)) return WriteSpecial(out, "Nan", 3, width);
  if (std::isinf(value)) return WriteSpecial(out, value < 0 ? "-Inf" : "+Inf", 4, width);

  const bool negative = value < 0;  // not negative zero
  const double magnitude = std::fabs(value);
  Decimal18 rounded{0, 0};
  if (magnitude != 0) {
    if (exactOnly || !RoundFast(magnitude, rounded)) rounded = RoundExact(magnitude);
  }
  const bool fixed = decimals >= 0 && (magnitude == 0 || (magnitude >= kFixedLowest &&
                                                          magnitude <= kFixedHighest));
  return fixed ? WriteFixedForm(out, negative, rounded, width, decimals)
               : WriteExponentForm(out, negative, rounded, width);
}

}  // namespace

namespace fixed_format_detail {

std::size_t FormatFixedGeneral(char* out, double value, int width, int decimals) {
  return Format(out, value, width, decimals, false);
}

bool RoundTo18DigitsFast(double magnitude, Decimal18& out) { return RoundFast(magnitude, out); }

Decimal18 RoundTo18DigitsExact(double magnitude) { return RoundExact(magnitude); }

std::size_t FormatFixedExact(char* out, double value, int width, int decimals) {
  return Format(out, value, width, decimals, true);
}

}  // namespace fixed_format_detail

}  // namespace veltra

#include "profile/real_parse.h"

#include <cstdint>
#include <limits>

#include "profile/power_of_ten_table.h"

namespace veltra {
namespace {

// |e| from here on: an overflow for e > 0 whatever the digits, a zero for e < 0.
constexpr std::int64_t kExponentLimit = 5120;

// Exponent digits stop counting here, far beyond kExponentLimit plus any count of fraction
// digits, so that no exponent text can overflow the accumulator.
constexpr std::int64_t kExponentSaturation = 1'000'000'000'000'000;

// A mantissa of at least 1 scaled up by more than this lies beyond the largest double.
constexpr std::int64_t kMaxFiniteScale = 308;

// The smallest long double that rounds to an infinite double: halfway between DBL_MAX and 2^1024,
// which rounds to the even neighbour 2^1024. Testing against it instead of converting first keeps
// the conversion itself from overflowing.
constexpr long double kDoubleOverflowBound = 0x1.fffffffffffff8p+1023L;

// Up to 19 digits (any 19-digit number is below 2^64) the long double accumulation is exact, so
// these are accumulated as an integer and converted once.
constexpr std::ptrdiff_t kExactDigits = 19;

constexpr RealParse kInvalid{0.0, RealStatus::Invalid};

inline unsigned DigitValue(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

inline RealParse OverflowOf(bool negative) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return {negative ? -kInfinity : kInfinity, RealStatus::Overflow};
}

// The mantissa of more than kExactDigits digits in [p, end), which holds digits and at most one
// point: the first kExactDigits digits exactly, each further one as v = v * 10, v = v + digit,
// both rounded to the 64-bit significand.
long double AccumulateLongMantissa(const char* p, const char* end) {
  std::uint64_t head = 0;
  for (std::ptrdiff_t count = 0; count < kExactDigits; ++p) {
    if (*p == '.') continue;
    head = head * 10 + DigitValue(*p);
    ++count;
  }
  long double v = static_cast<long double>(head);
  for (; p != end; ++p) {
    if (*p == '.') continue;
    v = v * 10.0L;
    v = v + static_cast<long double>(DigitValue(*p));
  }
  return v;
}

}  // namespace

RealParse ParseReal(const char* first, const char* last) {
  const char* p = first;
  if (p == last) return kInvalid;
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    ++p;
    if (p == last) return kInvalid;  // a sign alone
  }

  // Mantissa: digits, then optionally a point and more digits. The integer wraps past 19 digits;
  // such mantissas are accumulated again below.
  const char* const mantissa_begin = p;
  std::uint64_t mantissa = 0;
  for (unsigned d; p != last && (d = DigitValue(*p)) < 10; ++p) mantissa = mantissa * 10 + d;
  std::ptrdiff_t digit_count = p - mantissa_begin;
  std::ptrdiff_t fraction_digits = 0;
  if (p != last && *p == '.') {
    const char* const fraction_begin = ++p;
    for (unsigned d; p != last && (d = DigitValue(*p)) < 10; ++p) mantissa = mantissa * 10 + d;
    fraction_digits = p - fraction_begin;
    digit_count += fraction_digits;
  }
  const char* const mantissa_end = p;

  std::int64_t exponent = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool exponent_negative = p != last && *p == '-';
    if (p != last && (exponent_negative || *p == '+')) ++p;
    unsigned d;
    if (p == last || (d = DigitValue(*p)) >= 10) return kInvalid;  // no exponent digit
    do {
      if (exponent < kExponentSaturation) exponent = exponent * 10 + d;
      ++p;
    } while (p != last && (d = DigitValue(*p)) < 10);
    if (exponent_negative) exponent = -exponent;
  }
  if (p != last) return kInvalid;  // anything after the number

  long double v = digit_count <= kExactDigits
                      ? static_cast<long double>(mantissa)
                      : AccumulateLongMantissa(mantissa_begin, mantissa_end);

  // Scaling by 10^e in up to three rounded steps. A factor of 1 changes nothing exactly, so the
  // steps are taken without testing for it, except where a whole range of e has only factors 1.
  const std::int64_t e = exponent - fraction_digits;
  if (e > 0) {
    if (e >= kExponentLimit) return OverflowOf(negative);
    if (v != 0.0L) {
      if (e > kMaxFiniteScale) return OverflowOf(negative);
      v *= kPowerOfTenLow[e & 31];
      if (e >= 32) v *= kPowerOfTenMid[e >> 5];  // 10^(512 k) is 1 for every e up to here
    }
  } else if (e < 0) {
    const std::int64_t u = -e;
    if (u >= kExponentLimit) {
      v = 0.0L;
    } else {
      v /= kPowerOfTenLow[u & 31];
      if (u >= 32) {
        v /= kPowerOfTenMid[(u >> 5) & 15];
        if (u >= 512) v /= kPowerOfTenHigh[u >> 9];
      }
    }
  }

  if (v >= kDoubleOverflowBound) return OverflowOf(negative);
  // Rounding to nearest is symmetric, so negating the double equals rounding the negated value.
  const double magnitude = static_cast<double>(v);
  return {negative ? -magnitude : magnitude, RealStatus::Ok};
}

}  // namespace veltra

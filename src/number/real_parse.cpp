#include "number/real_parse.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "number/decimal_powers.h"
#include "number/extended.h"
#include "number/power_of_ten_table.h"

namespace veltra {
namespace {

// |e| from here on: an overflow for e > 0 whatever the digits, a zero for e < 0.
constexpr std::int64_t kExponentLimit = 5120;

// Exponent digits stop counting here, far beyond kExponentLimit plus any count of fraction
// digits, so that no exponent text can overflow the accumulator.
constexpr std::int64_t kExponentSaturation = 1'000'000'000'000'000;

// A mantissa of at least 1 scaled up by more than this lies beyond the largest double.
constexpr std::int64_t kMaxFiniteScale = 308;

// The smallest 64-bit value that rounds to an infinite double: halfway between DBL_MAX and
// 2^1024, which rounds to the even neighbour 2^1024. Testing against it instead of converting
// first keeps the conversion itself from overflowing.
const Extended kDoubleOverflowBound = ExtendedAdd(ExtendedFromDouble(0x1.fffffffffffffp+1023),
                                                  ExtendedFromDouble(0x1p+970));

// Up to 19 digits (any 19-digit number is below 2^64) the 64-bit accumulation is exact, so
// these are accumulated as an integer and converted once.
constexpr std::ptrdiff_t kExactDigits = 19;

constexpr RealParse kInvalid{0.0, RealStatus::Invalid};

inline unsigned DigitValue(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

// Digit runs are read eight characters at a time, as one little-endian word, whenever the token
// is long enough for an 8-byte load to stay inside it.
static_assert(std::endian::native == std::endian::little,
              "the number reader loads eight characters as one little-endian word");
constexpr std::uint64_t kZeros = 0x3030303030303030;  // '0' in every byte

// The eight characters from p, the first in the lowest byte; bytes past `last` read as 0, which
// is no digit. Near the end the load takes the token's last eight characters and shifts, so the
// token must hold at least eight.
inline std::uint64_t LoadWord(const char* p, const char* last) {
  std::uint64_t word;
  if (last - p >= 8) {
    std::memcpy(&word, p, 8);
    return word;
  }
  std::memcpy(&word, last - 8, 8);
  const int missing = 8 - static_cast<int>(last - p);  // 1 to 8; two shifts, as 64 is too far
  return word >> (8 * missing - 8) >> 8;
}

// The count of digits at the start of the word, 0 to 8. A byte is flagged when it lies below '0'
// (the subtraction sets its top bit) or above '9' (the addition does). Borrows and carries
// travel only upwards from flagged bytes, so the lowest flag is exact.
inline int LeadingDigitCount(std::uint64_t word) {
  const std::uint64_t flags =
      ((word - kZeros) | (word + 0x4646464646464646)) & 0x8080808080808080;
  return std::countr_zero(flags) >> 3;
}

// The number written by the first n (1 to 8) characters of the word, all digits.
inline std::uint64_t WordValue(std::uint64_t word, int n) {
  // Digit values, moved up so the n digits end in the top byte (the bytes below read as 0).
  std::uint64_t v = (word - kZeros) << (64 - 8 * n);
  v = v * 10 + (v >> 8);  // every even byte: 10 * digit + next digit, at most 99
  // Bytes 0, 2, 4 and 6 now hold the 2-digit numbers a, b, c, d of the value
  // a * 10^6 + b * 10^4 + c * 100 + d; two multiplications gather them in the upper half.
  constexpr std::uint64_t kLanes = 0x000000ff000000ff;
  const std::uint64_t ac = v & kLanes;
  const std::uint64_t bd = (v >> 16) & kLanes;
  return (ac * (100 + (std::uint64_t{1000000} << 32)) + bd * (1 + (std::uint64_t{10000} << 32))) >>
         32;
}

// Accumulates the digit run at p into `mantissa` (wrapping past 19 digits) and returns its end;
// `next` receives the character there, or 0 at the end of the token.
inline const char* ScanDigits(const char* p, const char* last, bool byWord,
                              std::uint64_t& mantissa, unsigned char& next) {
  if (byWord) {
    for (;;) {
      const std::uint64_t word = LoadWord(p, last);
      const int n = LeadingDigitCount(word);
      if (n == 8) {
        mantissa = mantissa * kDecimalPowers[8] + WordValue(word, 8);
        p += 8;
        continue;
      }
      if (n != 0) mantissa = mantissa * kDecimalPowers[n] + WordValue(word, n);
      next = static_cast<unsigned char>(word >> (8 * n));
      return p + n;
    }
  }
  for (unsigned d; p != last && (d = DigitValue(*p)) < 10; ++p) mantissa = mantissa * 10 + d;
  next = p != last ? static_cast<unsigned char>(*p) : 0;
  return p;
}

// The tokens of the point file are nearly all short decimals, like "2018706.1929" or "745.16":
// at most 8 integer digits, a point and at most 8 fraction digits, 4 to 16 characters after an
// optional sign. This path reads such a token as two words, with no loop and no branch per
// character, and takes it only when it has exactly that form; every other token goes the
// general way. The value is that of the general way: at most 16 digits are exact as an integer,
// and e = -(fraction digits) is above -32, so both give one division by the same factor.
inline bool ParseShortDecimal(const char* p, const char* last, bool negative, RealParse& out) {
  const int length = static_cast<int>(last - p);
  if (length < 4 || length > 16) return false;
  // The first eight characters (bytes past the token read as 0, which is no digit and no
  // point), and the last eight. Loads stay inside the token, overlapping where it is short.
  std::uint64_t head;
  if (length >= 8) {
    std::memcpy(&head, p, 8);
  } else {
    std::uint32_t first4, last4;
    std::memcpy(&first4, p, 4);
    std::memcpy(&last4, last - 4, 4);
    head = first4 | (std::uint64_t{last4} << (8 * (length - 4)));
  }
  const int integerDigits = LeadingDigitCount(head);
  double magnitude;
  if (integerDigits == length) {  // no point: an integer of 4 to 8 digits, exact as a double
    magnitude = static_cast<double>(WordValue(head, integerDigits));
  } else {
    if (integerDigits == 8 || static_cast<char>(head >> (8 * integerDigits)) != '.') {
      return false;
    }
    const int fractionDigits = length - integerDigits - 1;
    if (fractionDigits == 0 || fractionDigits > 8) return false;
    std::uint64_t tail;  // the fraction digits, from the lowest byte on
    if (length >= 8) {
      std::memcpy(&tail, last - 8, 8);
      tail >>= 8 * (8 - fractionDigits);
    } else {
      tail = head >> (8 * (integerDigits + 1));
    }
    if (LeadingDigitCount(tail) < fractionDigits) return false;
    const std::uint64_t integer = integerDigits == 0 ? 0 : WordValue(head, integerDigits);
    const std::uint64_t mantissa =  // below 10^16: exact in 64 bits
        integer * kDecimalPowers[fractionDigits] + WordValue(tail, fractionDigits);
    magnitude = DecimalToDouble(mantissa, fractionDigits);
  }
  out = {negative ? -magnitude : magnitude, RealStatus::Ok};
  return true;
}

inline RealParse OverflowOf(bool negative) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return {negative ? -kInfinity : kInfinity, RealStatus::Overflow};
}

// The mantissa of more than kExactDigits digits in [p, end), which holds digits and at most one
// point: the first kExactDigits digits exactly, each further one as v = v * 10, v = v + digit,
// both rounded to the 64-bit significand.
Extended AccumulateLongMantissa(const char* p, const char* end) {
  std::uint64_t head = 0;
  for (std::ptrdiff_t count = 0; count < kExactDigits; ++p) {
    if (*p == '.') continue;
    head = head * 10 + DigitValue(*p);
    ++count;
  }
  const Extended ten = ExtendedFromUnsigned(10);
  Extended v = ExtendedFromUnsigned(head);
  for (; p != end; ++p) {
    if (*p == '.') continue;
    v = ExtendedMultiply(v, ten);
    v = ExtendedAdd(v, ExtendedFromUnsigned(DigitValue(*p)));
  }
  return v;
}

// Every token from the one after its sign, p, on. Out of line, so that the short path does not
// pay for this one's registers.
[[gnu::noinline]] RealParse ParseGeneral(const char* first, const char* p, const char* last,
                                         bool negative) {
  // Mantissa: digits, then optionally a point and more digits. The integer wraps past 19 digits;
  // such mantissas are accumulated again below.
  const bool byWord = last - first >= 8;
  const char* const mantissaBegin = p;
  std::uint64_t mantissa = 0;
  unsigned char next;
  p = ScanDigits(p, last, byWord, mantissa, next);
  std::ptrdiff_t digitCount = p - mantissaBegin;
  std::ptrdiff_t fractionDigits = 0;
  if (next == '.') {
    const char* const fractionBegin = ++p;
    p = ScanDigits(p, last, byWord, mantissa, next);
    fractionDigits = p - fractionBegin;
    digitCount += fractionDigits;
  }
  const char* const mantissaEnd = p;

  std::int64_t exponent = 0;
  if ((next | 0x20) == 'e') {
    ++p;
    const bool exponentNegative = p != last && *p == '-';
    if (p != last && (exponentNegative || *p == '+')) ++p;
    unsigned d;
    if (p == last || (d = DigitValue(*p)) >= 10) return kInvalid;  // no exponent digit
    do {
      if (exponent < kExponentSaturation) exponent = exponent * 10 + d;
      ++p;
    } while (p != last && (d = DigitValue(*p)) < 10);
    if (exponentNegative) exponent = -exponent;
  }
  if (p != last) return kInvalid;  // anything after the number

  Extended v = digitCount <= kExactDigits ? ExtendedFromUnsigned(mantissa)
                                          : AccumulateLongMantissa(mantissaBegin, mantissaEnd);

  // Scaling by 10^e in up to three rounded steps. A factor of 1 changes nothing exactly, so the
  // steps are taken without testing for it, except where a whole range of e has only factors 1.
  const std::int64_t e = exponent - fractionDigits;
  if (e > 0) {
    if (e >= kExponentLimit) return OverflowOf(negative);
    if (!ExtendedIsZero(v)) {
      if (e > kMaxFiniteScale) return OverflowOf(negative);
      v = ExtendedMultiply(v, kPowerOfTenLow[e & 31]);
      // 10^(512 k) is 1 for every e up to here
      if (e >= 32) v = ExtendedMultiply(v, kPowerOfTenMid[e >> 5]);
    }
  } else if (e < 0) {
    const std::int64_t u = -e;
    if (u >= kExponentLimit) {
      v = ExtendedFromUnsigned(0);
    } else {
      v = ExtendedDivide(v, kPowerOfTenLow[u & 31]);
      if (u >= 32) {
        v = ExtendedDivide(v, kPowerOfTenMid[(u >> 5) & 15]);
        if (u >= 512) v = ExtendedDivide(v, kPowerOfTenHigh[u >> 9]);
      }
    }
  }

  // Only scaling up or a mantissa beyond 19 digits can reach the bound.
  if ((e > 0 || digitCount > kExactDigits) && ExtendedAtLeast(v, kDoubleOverflowBound)) {
    return OverflowOf(negative);
  }
  // Rounding to nearest is symmetric, so negating the double equals rounding the negated value.
  const double magnitude = ExtendedToDouble(v);
  return {negative ? -magnitude : magnitude, RealStatus::Ok};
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
  if (RealParse parsed; ParseShortDecimal(p, last, negative, parsed)) return parsed;
  return ParseGeneral(first, p, last, negative);
}

}  // namespace veltra

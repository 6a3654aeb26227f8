/*
 * Converts decimal tokens to doubles and doubles to decimal text through exact integers,
 * 64-bit-rounded Extended values and digit strings. Reading splits a token into digits and an
 * exponent, gathers the digits in an Extended, scales it by table powers and sets the sign last.
 * Writing expands the double's bits to all their decimal digits, then does its rounding on
 * characters. The distance and station functions chain the same Extended operations and narrow to
 * double once, at the end. The table of powers, built at first use, is the only state kept between
 * calls.
 */
#include "number_models.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "exact_arithmetic.h"

namespace veltra::fuzz {

// ---------------------------------------------------------------------------------------------
// Reading.

std::optional<DecimalToken> SplitDecimalToken(std::string_view t) {
  DecimalToken d;
  std::size_t i = 0;
  const auto digit = [&] { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  if (t.empty()) return std::nullopt;
  if (t[0] == '+' || t[0] == '-') {
    d.negative = t[0] == '-';
    // A lone sign is refused, but a mantissa without digits is not: "." and "e5" both pass and
    // read as zero.
    if (++i == t.size()) return std::nullopt;
  }
  while (digit()) d.digits += t[i++];
  std::int64_t fraction = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; digit(); ++fraction) d.digits += t[i++];
  }
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (!digit()) return std::nullopt;
    // The cap keeps an exponent of any length within 64 bits, as the product never exceeds 10 *
    // 2^30 + 9.
    for (; digit(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), 1 << 30);
    if (negative) exponent = -exponent;
  }
  if (i != t.size()) return std::nullopt;
  // "1.25e3" gives digits "125" and e = 3 - 2 = 1.
  d.e = exponent - fraction;
  return d;
}

namespace {

// 10^k rounded to 64 bits, for the k of the three factors: 0-31, 32 * (0-15), 512 * (0-9).
struct PowersOfTen {
  Extended low[32];
  Extended mid[16];
  Extended high[10];
};

// The running power stays exact and each entry is rounded from it once, so no error builds up
// along the table. The largest exponent looked up, 5119, is 31 + 32 * 15 + 512 * 9, the last entry
// of each array.
const PowersOfTen& Powers() {
  static const PowersOfTen powers = [] {
    PowersOfTen p;
    BigUnsigned power = FromUnsigned(1);
    const BigUnsigned ten = FromUnsigned(10);
    for (int k = 0; k <= 512 * 9; ++k) {
      if (k < 32) p.low[k] = Round(false, power, 0);
      if (k % 32 == 0 && k / 32 < 16) p.mid[k / 32] = Round(false, power, 0);
      if (k % 512 == 0) p.high[k / 512] = Round(false, power, 0);
      power = Multiply(power, ten);
    }
    return p;
  }();
  return powers;
}

// Sets the sign bit directly, so a zero can become negative zero; the magnitude must come with
// that bit clear.
double WithSign(double magnitude, bool negative) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  return std::bit_cast<double>(negative ? bits | (std::uint64_t{1} << 63) : bits);
}

// ---------------------------------------------------------------------------------------------
// Writing, on decimal digit strings.

// The exact decimal value of a finite magnitude: digits * 10^exponent, the digits without
// leading zeros ("0" for zero).
struct ExactDecimal {
  std::string digits;
  std::int64_t exponent = 0;
};

// A biased exponent of 0 marks a subnormal: no implicit leading bit, and the scale of exponent 1.
// For 0.75, m is 3 * 2^51 and e is -53, which gives "75" followed by 51 zeros, with exponent -53.
ExactDecimal Expand(double magnitude) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const std::int64_t e = (biased == 0 ? 1 : biased) - 1075;
  if (e >= 0) return {DecimalDigits(ShiftLeft(FromUnsigned(m), e)), 0};
  // m * 2^e = m * 5^-e / 10^-e, the powers of five taken 13 at a time where they can.
  BigUnsigned n = FromUnsigned(m);
  std::int64_t fives = -e;
  for (; fives >= 13; fives -= 13) n = Multiply(n, FromUnsigned(1220703125));  // 5^13
  for (; fives > 0; --fives) n = Multiply(n, FromUnsigned(5));
  return {DecimalDigits(n), e};
}

// Adds one to a string of decimal digits; "99" becomes "100".
std::string Increment(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  // An empty string also ends here and becomes "1", which the fixed form needs when no digit is
  // kept: 0.5 with 0 decimals is "1".
  if (i == 0) return "1" + digits;
  ++digits[i - 1];
  return digits;
}

// The first `kept` digits, rounded half up by the digit after them; the digits beyond it do not
// matter for a half-up rounding. May come out one digit longer ("999" to 2 digits is "100").
std::string RoundedPrefix(const std::string& digits, std::size_t kept) {
  if (digits.size() <= kept) return digits;
  const std::string prefix = digits.substr(0, kept);
  return digits[kept] >= '5' ? Increment(prefix) : prefix;
}

// value = bound * 2^exponent, compared exactly with m * 2^e.
bool AtMost(std::uint64_t m, std::int64_t e, std::uint64_t bound, std::int64_t exponent) {
  // Taking the smaller exponent for both sides makes each shift a left shift of zero or more, so
  // no bit is lost.
  const std::int64_t low = std::min(e, exponent);
  return Compare(ShiftLeft(FromUnsigned(m), e - low),
                 ShiftLeft(FromUnsigned(bound), exponent - low)) <= 0;
}

bool InFixedRange(double magnitude) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  // Zero has to be accepted first, because it would fail the lower bound below.
  if (bits == 0) return true;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const std::int64_t e = (biased == 0 ? 1 : biased) - 1075;
  return AtMost(1, -116, m, e) && AtMost(m, e, ~std::uint64_t{0} - 12, 55);
}

std::string Padded(const std::string& text, int width) {
  return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0,
                     ' ') +
         text;
}

}  // namespace

RealParse ModelParseReal(std::string_view token) {
  const std::optional<DecimalToken> d = SplitDecimalToken(token);
  if (!d) return {0.0, RealStatus::Invalid};
  const RealParse overflow{WithSign(std::bit_cast<double>(0x7ff0000000000000u), d->negative),
                           RealStatus::Overflow};
  const Extended ten = FromInteger(10);
  Extended v;
  for (const char c : d->digits) {
    // The product is rounded before the digit is added, so the two operations cannot be merged
    // without changing results for long mantissas.
    v = Add(Multiply(v, ten), FromInteger(static_cast<std::uint64_t>(c - '0')));
  }
  // Tested before the digits count, so "0e5120" overflows too. Together with the next test it
  // keeps u / 512 within the table.
  if (d->e >= 5120) return overflow;
  if (d->e <= -5120) {
    v = Extended{};
  } else if (d->e != 0) {
    const std::int64_t u = d->e < 0 ? -d->e : d->e;
    const PowersOfTen& p = Powers();
    // Each step rounds, so the order low, mid, high is part of the result. For e = -100 the value
    // is divided by 10^4, then 10^96, then 1.
    for (const Extended* factor : {&p.low[u % 32], &p.mid[u / 32 % 16], &p.high[u / 512]}) {
      v = d->e > 0 ? Multiply(v, *factor) : Divide(v, *factor);
    }
  }
  const double magnitude = ToDouble(v);
  // A finite Extended can still round to an infinite double, so the result's bits are tested as
  // well.
  if (v.infinite || std::bit_cast<std::uint64_t>(magnitude) == 0x7ff0000000000000u) {
    return overflow;
  }
  return {WithSign(magnitude, d->negative), RealStatus::Ok};
}

std::string ModelFormatFixed(double value, int width, int decimals) {
  const int w = std::clamp(width, 0, 64);
  const int d = std::min(decimals, 18);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool signBit = (bits >> 63) != 0;
  const std::uint64_t magnitudeBits = bits & ~(std::uint64_t{1} << 63);
  if (magnitudeBits > 0x7ff0000000000000u) return Padded("Nan", w);
  if (magnitudeBits == 0x7ff0000000000000u) return Padded(signBit ? "-Inf" : "+Inf", w);
  const double magnitude = std::bit_cast<double>(magnitudeBits);
  const bool negative = signBit && magnitudeBits != 0;  // negative zero has no sign

  // 18 significant digits, half up: rounded * 10^exponent, or zero.
  const ExactDecimal exact = Expand(magnitude);
  std::string rounded = "0";
  std::int64_t exponent = 0;
  if (exact.digits != "0") {
    rounded = RoundedPrefix(exact.digits, 18);
    exponent = exact.exponent + static_cast<std::int64_t>(exact.digits.size()) -
               static_cast<std::int64_t>(rounded.size());
    if (rounded.size() > 18) {  // 10^18: one digit fewer, one place up
      rounded.pop_back();
      ++exponent;
    }
    // The code below counts on exactly 18 digits. 2^52 has 16, so it becomes 450359962737049600
    // with exponent -2.
    while (rounded.size() < 18) {  // digits beyond the last one are zeros
      rounded += '0';
      --exponent;
    }
  }

  if (d >= 0 && InFixedRange(magnitude)) {
    // rounded * 10^exponent * 10^d, half up at the units.
    std::string scaled;
    if (rounded == "0") {
      scaled = "0";
    } else if (exponent + d >= 0) {
      scaled = rounded + std::string(static_cast<std::size_t>(exponent + d), '0');
    } else {
      const std::int64_t dropped = -(exponent + d);
      // With more than 18 digits dropped, the value is under a tenth of the last decimal shown and
      // cannot round up.
      if (dropped > 18) {
        scaled = "0";
      } else {
        const std::size_t kept = static_cast<std::size_t>(18 - dropped);
        // 2.125 with 2 decimals drops 15 digits and keeps "212"; the next digit is 5, so the
        // result is "213", later split into "2.13".
        scaled = rounded[kept] >= '5' ? Increment(rounded.substr(0, kept)) : rounded.substr(0, kept);
        if (scaled.empty()) scaled = "0";
      }
    }
    // Leaves at least one digit before the point: 0.05 with 2 decimals arrives as "5" and becomes
    // "005", shown as "0.05".
    if (scaled.size() < static_cast<std::size_t>(d) + 1) {
      scaled.insert(0, static_cast<std::size_t>(d) + 1 - scaled.size(), '0');
    }
    std::string integer = scaled.substr(0, scaled.size() - static_cast<std::size_t>(d));
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    // The sign comes from the value before rounding, so -0.001 with 2 decimals is "-0.00".
    std::string text = (negative ? "-" : "") + integer;
    if (d > 0) text += "." + scaled.substr(scaled.size() - static_cast<std::size_t>(d));
    return Padded(text, w);
  }

  // Exponent form.
  const int field = std::max(w, 10);
  // Sign, first digit, point, E, exponent sign and four exponent digits take nine characters.
  // Width 14 therefore leaves 5 further digits; beyond width 26 blanks fill the rest.
  const int further = std::min(field - 9, 17);
  const std::size_t kept = static_cast<std::size_t>(1 + further);
  std::string digits;
  std::int64_t shown = 0;  // the power of ten of the first digit
  if (rounded == "0") {
    digits = std::string(kept, '0');
  } else {
    digits = RoundedPrefix(rounded, kept);
    shown = exponent + 17;
    // A carry adds a digit: 9.96 to two digits gives "100", cut to "10" with the power raised to
    // 1.
    if (digits.size() > kept) {
      digits.pop_back();
      ++shown;
    }
  }
  const std::int64_t power = shown < 0 ? -shown : shown;
  std::string exponentDigits = std::to_string(power);
  exponentDigits.insert(0, 4 - std::min<std::size_t>(exponentDigits.size(), 4), '0');
  const std::string text = std::string(negative ? "-" : " ") + digits[0] + "." + digits.substr(1) +
                           "E" + (shown < 0 ? "-" : "+") + exponentDigits;
  return Padded(text, field);
}

// Differences, squares and sum stay Extended, since narrowing one to double early could change the
// last bit of the root.
double ModelPlanarDistance(double x, double y, double previousX, double previousY) {
  const Extended dx = Subtract(FromDouble(x), FromDouble(previousX));
  const Extended dy = Subtract(FromDouble(y), FromDouble(previousY));
  const Extended sum = Add(Multiply(dx, dx), Multiply(dy, dy));
  return ToDouble(SquareRoot(sum));
}

// The sum is narrowed to double at each call, so a running station carries that rounding into the
// next addition.
double ModelAdvanceStation(double station, double distance) {
  return ToDouble(Add(FromDouble(distance), FromDouble(station)));
}

}  // namespace veltra::fuzz

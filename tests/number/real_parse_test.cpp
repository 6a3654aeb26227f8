#include "number/real_parse.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "number/power_of_ten_table.h"

namespace veltra {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Parses a copy of the token in an allocation of exactly its size, so that a sanitizer build
// catches any read outside [first, last).
RealParse Parse(std::string_view token) {
  const std::unique_ptr<char[]> copy(new char[token.size()]);
  std::memcpy(copy.get(), token.data(), token.size());
  return ParseReal(copy.get(), copy.get() + token.size());
}

struct Case {
  std::string_view token;
  RealStatus status;
  double value;
};

void ExpectCase(const Case& c) {
  const RealParse got = Parse(c.token);
  EXPECT_EQ(got.status, c.status) << c.token;
  EXPECT_EQ(got.value, c.value) << c.token << " gave " << std::hexfloat << got.value;
  EXPECT_EQ(std::signbit(got.value), std::signbit(c.value)) << c.token;
}

TEST(ParseRealForms, AcceptedFormsGiveTheirValues) {
  const Case kCases[] = {
      {"0", RealStatus::Ok, 0.0},
      {"-0", RealStatus::Ok, -0.0},  // the sign comes last, so this is negative zero
      {"+0", RealStatus::Ok, 0.0},
      {"5", RealStatus::Ok, 0x1.4p+2},
      {"+5", RealStatus::Ok, 0x1.4p+2},
      {"-5", RealStatus::Ok, -0x1.4p+2},
      {"007", RealStatus::Ok, 0x1.cp+2},
      {".5", RealStatus::Ok, 0x1p-1},
      {"5.", RealStatus::Ok, 0x1.4p+2},
      {"-.5e1", RealStatus::Ok, -0x1.4p+2},
      {"12.5e-1", RealStatus::Ok, 0x1.4p+0},
      {"1.e5", RealStatus::Ok, 0x1.86ap+16},
      {"1e5", RealStatus::Ok, 0x1.86ap+16},
      {"1E5", RealStatus::Ok, 0x1.86ap+16},
      {"1e+5", RealStatus::Ok, 0x1.86ap+16},
      {"1e0005", RealStatus::Ok, 0x1.86ap+16},
      {"1e-5", RealStatus::Ok, 0x1.4f8b588e368f1p-17},
      {"0.3", RealStatus::Ok, 0x1.3333333333333p-2},
      {"745.16", RealStatus::Ok, 0x1.74947ae147ae1p+9},
      {"336002.300634", RealStatus::Ok, 0x1.4820933d96638p+18},
      {"-12.5", RealStatus::Ok, -0x1.9p+3},
      // No digits at all still makes a number: zero, with its sign.
      {".", RealStatus::Ok, 0.0},
      {"+.", RealStatus::Ok, 0.0},
      {"-.", RealStatus::Ok, -0.0},
      {"e5", RealStatus::Ok, 0.0},
      {"-e5", RealStatus::Ok, -0.0},
      {".e5", RealStatus::Ok, 0.0},
      {"E-7", RealStatus::Ok, 0.0},
  };
  for (const Case& c : kCases) ExpectCase(c);
}

TEST(ParseRealForms, RejectedFormsAreInvalid) {
  using namespace std::string_view_literals;
  const std::string_view kTokens[] = {
      "", "+", "-", "++1", "+-1", "-+1",
      // an exponent letter needs a digit after it
      "e", "E", "1e", "1E", "1e+", "1e-", ".e", "-e", "+e+", "1E+-5", "1e++5",
      // the separators of other notations
      "1,5", "1,", ",", ";", "5;", "1.5.2", "1..5", "..", "1'000", "1_000",
      // two values run together once a comma has been removed
      "1.52.5",
      "1e5.0", "1e5e5", "1e1.5", "1-", "1+", "1 ", " 1", "1\t",
      // the neighbours of the digits, '/' and ':', in short tokens and in long ones
      "1/", "1:", "/1", ":1", "1234567:", "1234:5678", "12/45678", "/12345678", "12345678:",
      "123.4567/", "123.4567:9", "1e1:", "12345678e1/",
      "0x10", "inf", "nan", "s", "S", "1d5", "1x", "1e5x", "5\xB2", "\xB9",
      // a NUL inside the token is a character like any other, not its end
      "1234567\0"sv, "12.5\0"sv, "12345678.123\0"sv, "1\0e5"sv,
  };
  for (const std::string_view token : kTokens) {
    const RealParse got = Parse(token);
    EXPECT_EQ(got.status, RealStatus::Invalid) << '"' << token << "\" (" << token.size() << ")";
    EXPECT_EQ(got.value, 0.0) << '"' << token << '"';
  }
}

// Straight on a larger buffer: the characters after `last` must not count.
TEST(ParseRealForms, ReadsOnlyTheGivenRange) {
  const char digits[] = "1234567890123456789012";
  for (std::size_t n = 1; n <= 19; ++n) {
    const double want = std::strtod(std::string(digits, n).c_str(), nullptr);
    EXPECT_EQ(ParseReal(digits, digits + n).value, want) << n << " digits";
  }
  const char* const text = "12.5e3xyz";
  EXPECT_EQ(ParseReal(text, text + 4).value, 12.5);
  EXPECT_EQ(ParseReal(text, text + 5).status, RealStatus::Invalid);  // "12.5e"
  EXPECT_EQ(ParseReal(text, text + 6).value, 12500.0);
  EXPECT_EQ(ParseReal(text, text + 9).status, RealStatus::Invalid);
}

// Expected values worked out with exact rational arithmetic, step by step as the reader rounds.
TEST(ParseRealHardInputs, GiveTheValuesOfTheLongDoubleSteps) {
  const Case kCases[] = {
      {"2018706.1929", RealStatus::Ok, 0x1.ecd923161e4f7p+20},
      // Short decimals whose quotient, rounded to 64 bits, lies so near a halfway point between
      // doubles that rounding it again gives the neighbour of the correctly rounded double
      // (shown after each).
      {"3736280.2268377", RealStatus::Ok, 0x1.c816c1d09048cp+21},  // ...048bp+21
      {"660157.08201749", RealStatus::Ok, 0x1.4257a29fe324ap+19},  // ...324bp+19
      {"-963412.06308403", RealStatus::Ok, -0x1.d66a8204c8cccp+19},  // ...8ccbp+19
      // 2^53 + 1: exact in long double, a tie in double, to even
      {"9007199254740993", RealStatus::Ok, 0x1p+53},
      {"9007199254740995", RealStatus::Ok, 0x1.0000000000002p+53},  // a tie, to even upwards
      // 19 nines: the largest mantissa of 19 digits, accumulated without rounding
      {"9999999999999999999", RealStatus::Ok, 0x1.158e460913dp+63},
      {"18446744073709551615", RealStatus::Ok, 0x1p+64},  // 2^64 - 1: 20 digits, still exact
      // 2^64 + 1: adding the 20th digit is a tie in long double, to even
      {"18446744073709551617", RealStatus::Ok, 0x1p+64},
      {"36893488147419103231", RealStatus::Ok, 0x1p+65},  // 2^65 - 1 rounds up in long double
      // Double rounding: the long double result lies on or near a halfway point between
      // doubles, so the result is one unit off the correctly rounded double.
      {"9.9410043425744313e8", RealStatus::Ok, 0x1.da0626920f3e6p+29},
      {"510170912591832.1500e17", RealStatus::Ok, 0x1.41f68e6633712p+105},
      {"51.18710651002743658e-26", RealStatus::Ok, 0x1.3cd53536970e4p-81},
      {"6598879436948569.6564822e19", RealStatus::Ok, 0x1.96aff5ca85fbap+115},
      {"325637.68216634574314560e-17", RealStatus::Ok, 0x1.ca4b56eb1bc9cp-39},
      // Long mantissas, up to the 64 characters of a token.
      {"0.1000000000000000055511151231257827021181583404541015625", RealStatus::Ok,
       0x1.999999999999ap-4},
      {"3.141592653589793238462643383279502884197169399375105820974944", RealStatus::Ok,
       0x1.921fb54442d18p+1},
      {"0000000000000000000000000000000000000000000000000000000000000001", RealStatus::Ok,
       0x1p+0},
      {"9999999999999999999999999999999999999999999999999999999999999999", RealStatus::Ok,
       0x1.84f03e93ff9f5p+212},
      {"0.00000000000000000000000000000000000000000000000000000000000001", RealStatus::Ok,
       0x1.0747ddddf22a8p-206},
      // trailing zeros are fraction digits too: the mantissa is 10^60
      {"1.000000000000000000000000000000000000000000000000000000000000e0", RealStatus::Ok,
       0x1p+0},
      // Each factor of the scaling.
      {"1e27", RealStatus::Ok, 0x1.9d971e4fe8402p+89},  // the largest exact factor
      {"1e28", RealStatus::Ok, 0x1.027e72f1f1281p+93},  // the first rounded one
      {"1e31", RealStatus::Ok, 0x1.f8def8808b024p+102},
      {"1e32", RealStatus::Ok, 0x1.3b8b5b5056e17p+106},  // 10^(32 k) alone
      {"1e-32", RealStatus::Ok, 0x1.9f623d5a8a733p-107},
      {"1e-64", RealStatus::Ok, 0x1.50ffd44f4a73dp-213},
      {"1e-300", RealStatus::Ok, 0x1.56e1fc2f8f359p-997},
      {"1e300", RealStatus::Ok, 0x1.7e43c8800759cp+996},
      {"1e308", RealStatus::Ok, 0x1.1ccf385ebc8ap+1023},
      {"1e-600", RealStatus::Ok, 0.0},  // 10^(512 k) as well
      // Near the largest double; the midpoint to 2^1024 rounds to infinity.
      {"1.7976931348623157e308", RealStatus::Ok, 0x1.fffffffffffffp+1023},
      {"1.7976931348623158e308", RealStatus::Ok, 0x1.fffffffffffffp+1023},
      {"1.797693134862315807e308", RealStatus::Ok, 0x1.fffffffffffffp+1023},
      {"1.797693134862315808e308", RealStatus::Overflow, kInf},
      {"-1.797693134862315808e308", RealStatus::Overflow, -kInf},
      {"17976931348623157081e289", RealStatus::Ok, 0x1.fffffffffffffp+1023},
      {"1e309", RealStatus::Overflow, kInf},
      // Near and in the subnormal range.
      {"2.2250738585072014e-308", RealStatus::Ok, 0x1p-1022},
      {"2.2250738585072011e-308", RealStatus::Ok, 0x0.fffffffffffffp-1022},
      {"1.5e-320", RealStatus::Ok, 0x0.0000000000bdcp-1022},
      {"123456789012345678901234567890e-350", RealStatus::Ok, 0x0.00000000000fap-1022},
      {"4.9406564584124654e-324", RealStatus::Ok, 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", RealStatus::Ok, 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", RealStatus::Ok, 0.0},  // just below half the smallest
      {"-2.4703282292062327e-324", RealStatus::Ok, -0.0},
      // below the half as well, but the long double steps round it onto the upper side
      {"2.4703282292062327208828439643411e-324", RealStatus::Ok, 0x0.0000000000001p-1022},
      {"1e-400", RealStatus::Ok, 0.0},
      // The ends of the long double range and the limit on e.
      {"1e4932", RealStatus::Overflow, kInf},  // finite in long double, not in double
      {"1.18973149535723176e4932", RealStatus::Overflow, kInf},
      {"1e4933", RealStatus::Overflow, kInf},  // beyond long double
      {"1e-4950", RealStatus::Ok, 0.0},
      {"1e5119", RealStatus::Overflow, kInf},
      {"0e5119", RealStatus::Ok, 0.0},
      {"0e5120", RealStatus::Overflow, kInf},  // the limit overflows even a zero
      {"-0e5120", RealStatus::Overflow, -kInf},
      {"0.0e5120", RealStatus::Ok, 0.0},  // the fraction digit takes e back below the limit
      {"1e-5119", RealStatus::Ok, 0.0},
      {"1e-5120", RealStatus::Ok, 0.0},
      {"-1e-5120", RealStatus::Ok, -0.0},
      {"123456789e-5200", RealStatus::Ok, 0.0},
      // Exponents of up to 62 digits saturate instead of overflowing.
      {"1e99999999999999999999999999999999999999999999999999999999999999", RealStatus::Overflow,
       kInf},
      {"1e-9999999999999999999999999999999999999999999999999999999999999", RealStatus::Ok, 0.0},
      {"0e-9999999999999999999999999999999999999999999999999999999999999", RealStatus::Ok, 0.0},
      {"1e00000000000000000000000000000000000000000000000000000000000001", RealStatus::Ok,
       0x1.4p+3},
  };
  for (const Case& c : kCases) {
    EXPECT_LE(c.token.size(), 64u) << c.token;
    ExpectCase(c);
  }
}

// An independent model of the reader: the long double steps done in integer arithmetic.
namespace reference {

__extension__ typedef unsigned __int128 U128;  // __extension__: a GCC and Clang type

// A long double: significand * 2^exponent, the significand 0 (the value zero) or in
// [2^63, 2^64). The exponent range is unbounded below; above, `infinite` marks the values that
// the x87 format cannot hold.
struct Extended {
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
  bool infinite = false;
};

int BitLength(U128 n) {
  const auto high = static_cast<std::uint64_t>(n >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(n));
}

// n * 2^exponent, plus some amount below the last bit of n when `sticky`, rounded to a 64-bit
// significand, nearest, ties to even. A sticky n must have more than 64 bits.
Extended Round(U128 n, std::int64_t exponent, bool sticky) {
  if (n == 0) return {};
  const int length = BitLength(n);
  U128 kept = n;
  if (length <= 64) {
    kept <<= 64 - length;
    exponent -= 64 - length;
  } else {
    const int drop = length - 64;
    kept = n >> drop;
    const U128 rest = n - (kept << drop);
    const U128 half = U128{1} << (drop - 1);
    if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;
    exponent += drop;
    if (kept >> 64 != 0) {
      kept >>= 1;
      ++exponent;
    }
  }
  Extended v{static_cast<std::uint64_t>(kept), exponent, false};
  v.infinite = exponent + 63 > 16383;  // at or beyond 2^16384
  return v;
}

Extended FromInteger(std::uint64_t n) { return Round(n, 0, false); }

Extended Multiply(const Extended& a, const Extended& b) {
  if (a.infinite || b.infinite) return {0, 0, true};
  if (a.significand == 0 || b.significand == 0) return {};
  return Round(U128{a.significand} * b.significand, a.exponent + b.exponent, false);
}

Extended Divide(const Extended& a, const Extended& b) {
  if (a.significand == 0) return {};
  const U128 numerator = U128{a.significand} << 64;
  U128 quotient = numerator / b.significand;
  U128 remainder = numerator % b.significand;
  std::int64_t exponent = a.exponent - b.exponent - 64;
  if (quotient >> 64 == 0) {  // 64 bits only: one more quotient bit for the rounding
    remainder <<= 1;
    quotient <<= 1;
    if (remainder >= b.significand) {
      quotient |= 1;
      remainder -= b.significand;
    }
    --exponent;
  }
  return Round(quotient, exponent, remainder != 0);
}

Extended Add(Extended a, Extended b) {
  if (a.significand == 0) return b;
  if (b.significand == 0) return a;
  if (a.exponent < b.exponent) std::swap(a, b);
  const std::int64_t gap = a.exponent - b.exponent;
  if (gap > 64) return a;  // b is below half a unit of a's last place
  return Round((U128{a.significand} << gap) + b.significand, b.exponent, false);
}

// The bits of the nearest double (no sign), or nothing when that is infinite.
bool ToDoubleBits(const Extended& v, std::uint64_t* bits) {
  if (v.infinite) return false;
  *bits = 0;
  if (v.significand == 0) return true;
  const std::int64_t top = v.exponent + 63;  // v lies in [2^top, 2^(top + 1))
  if (top > 1023) return false;
  const bool normal = top >= -1022;
  // Significand bits to drop: down to 53 bits, or down to units of 2^-1074 below the normals.
  const std::int64_t drop = normal ? 11 : -1074 - v.exponent;
  if (drop > 64) return true;  // below half of 2^-1074
  const U128 m = v.significand;
  U128 kept = m >> drop;
  const U128 rest = m - (kept << drop);
  const U128 half = U128{1} << (drop - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  // A carry out of the significand moves into the exponent field by itself.
  *bits = normal ? (static_cast<std::uint64_t>(top + 1022) << 52) + static_cast<std::uint64_t>(kept)
                 : static_cast<std::uint64_t>(kept);
  return *bits < 0x7ff0000000000000u;
}

// 10^k rounded to a long double, from the exact powers of ten as multi-word integers.
struct PowersOfTen {
  Extended low[32];   // 10^k
  Extended mid[16];   // 10^(32 k)
  Extended high[10];  // 10^(512 k)

  PowersOfTen() {
    std::vector<std::uint32_t> words{1};  // little-endian base 2^32
    for (int k = 0; k <= 4608; ++k) {
      if (k < 32) low[k] = Rounded(words);
      if (k % 32 == 0 && k / 32 < 16) mid[k / 32] = Rounded(words);
      if (k % 512 == 0) high[k / 512] = Rounded(words);
      std::uint64_t carry = 0;
      for (std::uint32_t& w : words) {
        const std::uint64_t t = std::uint64_t{w} * 10 + carry;
        w = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      if (carry != 0) words.push_back(static_cast<std::uint32_t>(carry));
    }
  }

  static Extended Rounded(const std::vector<std::uint32_t>& words) {
    const auto bit = [&](std::int64_t i) { return (words[i / 32] >> (i % 32)) & 1u; };
    const std::int64_t length =
        32 * static_cast<std::int64_t>(words.size() - 1) + std::bit_width(words.back());
    if (length <= 64) {
      std::uint64_t n = 0;
      for (std::int64_t i = length - 1; i >= 0; --i) n = n << 1 | bit(i);
      return FromInteger(n);
    }
    // The top 65 bits, and whether anything below them is set.
    U128 top = 0;
    for (std::int64_t i = length - 1; i >= length - 65; --i) top = top << 1 | bit(i);
    bool sticky = false;
    for (std::int64_t i = length - 66; i >= 0 && !sticky; --i) sticky = bit(i) != 0;
    return Round(top, length - 65, sticky);
  }
};

const PowersOfTen& Powers() {
  static const PowersOfTen powers;
  return powers;
}

RealParse Parse(std::string_view t) {
  constexpr RealParse kInvalid{0.0, RealStatus::Invalid};
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
    if (i == t.size()) return kInvalid;
  }
  if (t.empty()) return kInvalid;
  std::string digits;
  std::int64_t fractionDigits = 0;
  while (i < t.size() && isDigit(t[i])) digits += t[i++];
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) {
      digits += t[i++];
      ++fractionDigits;
    }
  }
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool exponentNegative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exponentNegative = t[i++] == '-';
    if (i == t.size() || !isDigit(t[i])) return kInvalid;
    while (i < t.size() && isDigit(t[i])) {
      exponent = std::min<std::int64_t>(exponent * 10 + (t[i++] - '0'), 1'000'000'000);
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (i != t.size()) return kInvalid;

  const RealParse overflow{negative ? -kInf : kInf, RealStatus::Overflow};
  const Extended ten = FromInteger(10);
  Extended v;
  for (const char c : digits) {
    v = Add(Multiply(v, ten), FromInteger(static_cast<std::uint64_t>(c - '0')));
  }
  const std::int64_t e = exponent - fractionDigits;
  const std::int64_t magnitude = e < 0 ? -e : e;
  if (e >= 5120) return overflow;
  if (e <= -5120) {
    v = {};
  } else if (e != 0) {
    const PowersOfTen& p = Powers();
    const Extended* factors[] = {&p.low[magnitude % 32], &p.mid[magnitude / 32 % 16],
                                 &p.high[magnitude / 512]};
    for (const Extended* f : factors) v = e > 0 ? Multiply(v, *f) : Divide(v, *f);
  }
  std::uint64_t bits = 0;
  if (!ToDoubleBits(v, &bits)) return overflow;
  if (negative) bits |= std::uint64_t{1} << 63;
  return {std::bit_cast<double>(bits), RealStatus::Ok};
}

}  // namespace reference

// Compares the reader with the reference model token by token; reports the first mismatches.
class Sweep {
 public:
  ~Sweep() { EXPECT_EQ(mismatches_, 0) << "of " << checked_ << " tokens"; }

  void Check(const std::string& token) {
    ++checked_;
    const RealParse want = reference::Parse(token);
    ASSERT_NE(want.status, RealStatus::Invalid) << "the sweep made a malformed token " << token;
    ExpectSame(token, Parse(token), want, "the reference");
  }

  // For at most 19 significant digits and |e| up to 27 the long double steps are exact but the
  // last one, so the result is the correctly rounded long double, which strtold gives too.
  void CheckAgainstStrtold(const std::string& token) {
    const long double nearest = std::strtold(token.c_str(), nullptr);
    ExpectSame(token, Parse(token), {static_cast<double>(nearest), RealStatus::Ok}, "strtold");
  }

  int checked() const { return checked_; }

 private:
  void ExpectSame(const std::string& token, const RealParse& got, const RealParse& want,
                  const char* what) {
    if (got.status == want.status &&
        std::bit_cast<std::uint64_t>(got.value) == std::bit_cast<std::uint64_t>(want.value)) {
      return;
    }
    if (++mismatches_ <= 20) {
      ADD_FAILURE() << token << ": got " << std::hexfloat << got.value << " (status "
                    << static_cast<int>(got.status) << "), " << what << " gives " << want.value
                    << " (status " << static_cast<int>(want.status) << ")";
    }
  }

  int checked_ = 0;
  int mismatches_ = 0;
};

// First the reference itself against values known from exact rational arithmetic.
TEST(ParseRealSweep, ReferenceAgreesWithWorkedValues) {
  const Case kCases[] = {
      {"9.9410043425744313e8", RealStatus::Ok, 0x1.da0626920f3e6p+29},
      {"18446744073709551617", RealStatus::Ok, 0x1p+64},
      {"36893488147419103231", RealStatus::Ok, 0x1p+65},
      {"2.4703282292062327208828439643411e-324", RealStatus::Ok, 0x0.0000000000001p-1022},
      {"1e-5", RealStatus::Ok, 0x1.4f8b588e368f1p-17},
      {"1e308", RealStatus::Ok, 0x1.1ccf385ebc8ap+1023},
      {"1.797693134862315808e308", RealStatus::Overflow, kInf},
      {"-1e4933", RealStatus::Overflow, -kInf},
  };
  for (const Case& c : kCases) {
    const RealParse want = reference::Parse(c.token);
    EXPECT_EQ(want.status, c.status) << c.token;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(want.value), std::bit_cast<std::uint64_t>(c.value))
        << c.token << " gave " << std::hexfloat << want.value;
  }
}

// Most entries of the table cannot show in a double result (10^480 divides any mantissa of a
// 64-character token below the smallest subnormal), so each is checked against the reference.
TEST(ParseRealSweep, TableHoldsThePowersOfTenRoundedToLongDouble) {
  const auto expectEntry = [](const Extended& entry, const reference::Extended& want, int power) {
#if defined(VELTRA_EXTENDED_SOFTWARE)
    EXPECT_EQ(entry.kind, SoftKind::Finite) << "10^" << power;
    EXPECT_FALSE(entry.negative) << "10^" << power;
    const std::uint64_t significand = entry.significand;
    const std::int64_t signAndExponent = entry.exponent + 16383;
#else
    // x87 format: the 64-bit significand, then the sign and the exponent biased by 16383.
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &entry, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&entry) + 8, 2);
#endif
    EXPECT_EQ(significand, want.significand) << "10^" << power;
    EXPECT_EQ(signAndExponent, want.exponent + 63 + 16383) << "10^" << power;
  };
  const reference::PowersOfTen& p = reference::Powers();
  for (int k = 0; k < 32; ++k) expectEntry(kPowerOfTenLow[k], p.low[k], k);
  for (int k = 0; k < 16; ++k) expectEntry(kPowerOfTenMid[k], p.mid[k], 32 * k);
  for (int k = 0; k < 10; ++k) expectEntry(kPowerOfTenHigh[k], p.high[k], 512 * k);
}

// Every e across the whole range, so every factor of all three tables takes part.
TEST(ParseRealSweep, EveryExponentMatchesTheReference) {
  Sweep sweep;
  for (int e = -5125; e <= 5125; ++e) {
    for (const char* mantissa : {"1", "9.87654321987654321", "0.000000000000000000000000000001"}) {
      sweep.Check(mantissa + ("e" + std::to_string(e)));
    }
  }
}

std::string RandomDecimal(std::mt19937_64& rng, bool* ordinary) {
  const auto pick = [&](int low, int high) {
    return static_cast<int>(std::uniform_int_distribution<int>(low, high)(rng));
  };
  const char* const signs[] = {"", "+", "-"};
  std::string token = signs[pick(0, 2)];

  // Digits: mostly uniform, sometimes only 0 and 9 or 0 and 5 (carries, halfway points),
  // sometimes long runs of zeros.
  const int count = pick(0, 15) == 0 ? pick(26, 50) : pick(1, 25);
  const char* const alphabets[] = {"0123456789", "09", "05", "0000000001"};
  const std::string_view alphabet = alphabets[pick(0, 7) < 4 ? 0 : pick(1, 3)];
  std::string digits;
  const int lastLetter = static_cast<int>(alphabet.size()) - 1;
  for (int i = 0; i < count; ++i) digits += alphabet[pick(0, lastLetter)];
  const int point = pick(-count / 2, count);  // no point when negative
  std::int64_t fractionDigits = 0;
  if (point < 0) {
    token += digits;
  } else {
    token += digits.substr(0, point) + "." + digits.substr(point);
    fractionDigits = count - point;
  }

  std::int64_t exponent = 0;
  if (pick(0, 4) != 0) {
    const int ranges[] = {30, 400, 5200};
    const int range = ranges[pick(0, 2)];
    exponent = pick(-range, range);
    token += "eE"[pick(0, 1)];
    if (exponent >= 0 && pick(0, 2) == 0) token += '+';
    token += std::to_string(exponent);
  }

  const std::size_t firstSignificant = digits.find_first_not_of('0');
  const std::size_t significant =
      firstSignificant == std::string::npos ? 0 : digits.size() - firstSignificant;
  const std::int64_t e = exponent - fractionDigits;
  *ordinary = significant >= 1 && significant <= 19 && e >= -27 && e <= 27;
  return token;
}

TEST(ParseRealSweep, RandomDigitStringsMatchTheReference) {
  std::mt19937_64 rng(0x5eed0001);
  Sweep sweep;
  int ordinaryCount = 0;
  for (int i = 0; i < 300000; ++i) {
    bool ordinary = false;
    const std::string token = RandomDecimal(rng, &ordinary);
    sweep.Check(token);
    if (ordinary) {
      sweep.CheckAgainstStrtold(token);
      ++ordinaryCount;
    }
  }
  EXPECT_GT(ordinaryCount, 10000);  // the strtold comparison did run
}

// The short decimals the reader takes in one step, and their neighbours that it leaves to the
// general way: every length up to 18 characters, the point at every place or missing, signs.
TEST(ParseRealSweep, ShortDecimalsAtEveryLengthAndPointPosition) {
  std::mt19937_64 rng(0x5eed0003);
  Sweep sweep;
  for (int digits = 1; digits <= 18; ++digits) {
    for (int point = -1; point <= digits; ++point) {  // -1: no point
      for (int i = 0; i < 40; ++i) {
        std::string token = i % 3 == 0 ? "-" : i % 3 == 1 ? "" : "+";
        for (int d = 0; d < digits; ++d) {
          if (d == point) token += '.';
          token += static_cast<char>('0' + (i % 4 == 0 ? 9 : rng() % 10));
        }
        if (point == digits) token += '.';
        sweep.Check(token);
      }
    }
  }
}

TEST(ParseRealSweep, TextOfRandomDoublesMatchesTheReference) {
  std::mt19937_64 rng(0x5eed0002);
  std::uniform_real_distribution<double> coordinate(-1e7, 1e7);
  std::uniform_int_distribution<int> decimals(0, 8);
  Sweep sweep;
  char text[64];
  const auto check = [&](std::to_chars_result r) {
    ASSERT_EQ(r.ec, std::errc());
    sweep.Check(std::string(text, r.ptr));
  };
  while (sweep.checked() < 250000) {
    const double x = std::bit_cast<double>(rng());
    if (!std::isfinite(x)) continue;
    check(std::to_chars(text, text + sizeof text, x));  // shortest round trip
    check(std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 16));
    // plan coordinates and elevations as the export writes them
    const double c = coordinate(rng);
    check(std::to_chars(text, text + sizeof text, c, std::chars_format::fixed, decimals(rng)));
    check(std::to_chars(text, text + sizeof text, c / 1000, std::chars_format::fixed, 2));
  }
}

}  // namespace
}  // namespace veltra

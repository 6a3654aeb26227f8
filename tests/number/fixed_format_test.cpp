#include "number/fixed_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace veltra {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Formats through `write` into a buffer of exactly the promised size, with guard bytes before
// and behind it; fails the test when the text is longer than promised or anything is written
// outside the buffer.
template <typename Writer>
std::string Run(Writer write, double value, int width, int decimals) {
  constexpr std::size_t kGuard = 16;
  const std::size_t bound = FixedFormatBound(width, decimals);
  std::vector<char> buffer(kGuard + bound + kGuard, '\x7f');
  char* const out = buffer.data() + kGuard;
  const std::size_t n = write(out, value, width, decimals);
  EXPECT_LE(n, bound) << Hex(value) << " width " << width << " decimals " << decimals;
  auto intact = [](const char* from, const char* to) {
    return std::all_of(from, to, [](char c) { return c == '\x7f'; });
  };
  EXPECT_TRUE(intact(buffer.data(), out) && intact(out + bound, out + bound + kGuard))
      << Hex(value) << " width " << width << " decimals " << decimals;
  return std::string(out, std::min(n, bound));
}

std::string Format(double value, int width, int decimals) {
  return Run(FormatFixed, value, width, decimals);
}

std::string FormatExact(double value, int width, int decimals) {
  return Run(fixed_format_detail::FormatFixedExact, value, width, decimals);
}

// -------------------------------------------------------------------------------------------
// Reference: the rules applied literally to the exact decimal text of the double. The text
// comes from binary big integers (the integer part by division by 10^9, the fraction by long
// multiplication by 10^9); the two roundings are done on the digit string.

namespace reference {

using Limbs = std::vector<std::uint32_t>;  // base 2^32, least significant first

// Decimal digits of a binary big integer ("0" for zero).
std::string IntegerDigits(Limbs n) {
  std::string reversed;
  while (!n.empty() && n.back() == 0) n.pop_back();
  while (!n.empty()) {
    std::uint64_t remainder = 0;
    for (std::uint32_t* limb = n.data() + n.size(); limb-- != n.data();) {
      const std::uint64_t current = (remainder << 32) | *limb;
      *limb = static_cast<std::uint32_t>(current / 1000000000);
      remainder = current % 1000000000;
    }
    while (!n.empty() && n.back() == 0) n.pop_back();
    char piece[16];
    std::snprintf(piece, sizeof piece, "%09llu", static_cast<unsigned long long>(remainder));
    reversed.append(piece, 9);  // reversed below
    std::reverse(reversed.end() - 9, reversed.end());
  }
  while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
  if (reversed.empty()) reversed = "0";
  return std::string(reversed.rbegin(), reversed.rend());
}

struct Expansion {
  std::string integer;   // no leading zeros; "0" below 1
  std::string fraction;  // leading fraction digits, exact as far as they go
};

// The exact decimal text of a finite non-negative double, with at least `minFraction`
// fraction digits and 20 significant digits (fewer only when the expansion ends sooner).
Expansion Expand(double magnitude, std::size_t minFraction) {
  int binaryExponent = 0;
  const double fraction = std::frexp(magnitude, &binaryExponent);
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int e = binaryExponent - 53;  // magnitude = m * 2^e
  while (m != 0 && m % 2 == 0) {
    m /= 2;
    ++e;
  }
  Expansion x;
  if (e >= 0) {
    Limbs n(static_cast<std::size_t>(e / 32 + 3), 0);
    const int word = e / 32;
    const int bit = e % 32;
    const std::uint64_t low = (m & 0xffffffffu) << bit;
    const std::uint64_t high = (low >> 32) + ((m >> 32) << bit);
    const auto at = static_cast<std::size_t>(word);
    n[at] = static_cast<std::uint32_t>(low);
    n[at + 1] = static_cast<std::uint32_t>(high);
    n[at + 2] = static_cast<std::uint32_t>(high >> 32);
    x.integer = IntegerDigits(n);
    return x;
  }
  const int s = -e;  // magnitude = m / 2^s
  x.integer = IntegerDigits({static_cast<std::uint32_t>(s >= 64 ? 0 : m >> s),
                             static_cast<std::uint32_t>(s >= 64 ? 0 : (m >> s) >> 32)});
  const std::uint64_t rest = s >= 64 ? m : m & ((std::uint64_t{1} << s) - 1);
  Limbs r(static_cast<std::size_t>(s / 32 + 3), 0);  // the remainder, below 2^s
  r[0] = static_cast<std::uint32_t>(rest);
  r[1] = static_cast<std::uint32_t>(rest >> 32);
  std::size_t significant = x.integer == "0" ? 0 : x.integer.size();
  const std::size_t word = static_cast<std::size_t>(s / 32);
  const int bit = s % 32;
  std::uint32_t* const limbs = r.data();
  auto remainderLeft = [&] {
    for (std::size_t k = 0; k <= word; ++k) {
      if (limbs[k] != 0) return true;
    }
    return false;
  };
  while (remainderLeft() && (significant < 20 || x.fraction.size() < minFraction)) {
    // r * 10^9 = chunk * 2^s + new r, chunk below 10^9.
    std::uint64_t carry = 0;
    for (std::size_t k = 0; k < r.size(); ++k) {
      const std::uint64_t t = std::uint64_t{limbs[k]} * 1000000000 + carry;
      limbs[k] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // The chunk is bits s to s + 29, within limbs `word` and `word + 1`.
    const std::uint64_t chunk = (std::uint64_t{limbs[word + 1]} << 32 | limbs[word]) >> bit;
    limbs[word] &= static_cast<std::uint32_t>((std::uint64_t{1} << bit) - 1);
    for (std::size_t k = word + 1; k < r.size(); ++k) limbs[k] = 0;
    char piece[16];
    std::snprintf(piece, sizeof piece, "%09llu", static_cast<unsigned long long>(chunk));
    x.fraction.append(piece, 9);
    for (int k = 0; k < 9; ++k) {
      if (significant > 0 || piece[k] != '0') ++significant;
    }
  }
  return x;
}

// Rounds the digit string half up so that only its first `keep` digits may be nonzero; a
// carry out of the first digit adds a digit in front and moves the full stop with it.
void RoundHalfUp(std::string& digits, std::size_t& point, std::size_t keep) {
  if (digits.size() <= keep) digits.resize(keep + 1, '0');
  const bool up = digits[keep] >= '5';
  std::fill(digits.begin() + static_cast<std::ptrdiff_t>(keep), digits.end(), '0');
  if (!up) return;
  std::size_t i = keep;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
    ++point;
  } else {
    ++digits[i - 1];
  }
}

// Compares numbers written as digit strings without leading zeros.
bool NotAbove(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a <= b;
}

bool InFixedRange(double magnitude, const Expansion& x) {
  int binaryExponent = 0;
  std::frexp(magnitude, &binaryExponent);
  // (2^64 - 13) * 2^55 in decimal; the magnitudes near it are integers.
  static const std::string kTop = "664613997892457935983529168893640704";
  return binaryExponent - 1 >= -116 && NotAbove(x.integer, kTop);
}

std::string Padded(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string Format(double value, int width, int decimals) {
  width = std::clamp(width, 0, 64);
  decimals = std::min(decimals, 18);
  if (std::isnan(value)) return Padded("Nan", width);
  if (std::isinf(value)) return Padded(value < 0 ? "-Inf" : "+Inf", width);
  const double magnitude = std::fabs(value);
  const std::string sign = value < 0 ? "-" : "";

  const Expansion x = Expand(magnitude, static_cast<std::size_t>(std::max(decimals, 0)) + 1);
  std::string digits = x.integer + x.fraction;
  std::size_t point = x.integer.size();
  std::size_t first = digits.find_first_not_of('0');
  const bool zero = first == std::string::npos;
  if (!zero) RoundHalfUp(digits, point, first + 18);

  if (decimals >= 0 && (zero || InFixedRange(magnitude, x))) {
    RoundHalfUp(digits, point, point + static_cast<std::size_t>(decimals));
    std::string integer = digits.substr(0, point);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    std::string text = sign + integer;
    if (decimals > 0) text += "." + digits.substr(point, static_cast<std::size_t>(decimals));
    return Padded(text, width);
  }

  const int field = std::max(width, 10);
  const std::size_t shown = static_cast<std::size_t>(1 + std::min(field - 9, 17));
  long exponent = 0;
  std::string mantissa(shown, '0');
  if (!zero) {
    first = digits.find_first_not_of('0');
    RoundHalfUp(digits, point, first + shown);
    first = digits.find_first_not_of('0');
    exponent = static_cast<long>(point) - 1 - static_cast<long>(first);
    mantissa = digits.substr(first, shown);
    mantissa.resize(shown, '0');
  }
  char exponentText[24];
  std::snprintf(exponentText, sizeof exponentText, "%c%04ld", exponent < 0 ? '-' : '+',
                std::labs(exponent));
  return std::string(static_cast<std::size_t>(std::max(field - 26, 0)), ' ') +
         (value < 0 ? "-" : " ") + mantissa.substr(0, 1) + "." + mantissa.substr(1) + "E" +
         exponentText;
}

}  // namespace reference

// -------------------------------------------------------------------------------------------

struct Case {
  double value;
  int width;
  int decimals;
  const char* text;
};

constexpr Case kCases[] = {
    // Table values as they come.
    {512345.67, 14, 2, "     512345.67"},
    {4123456.7, 13, 2, "   4123456.70"},
    {101.25, 8, 2, "  101.25"},
    {0.0, 5, 2, " 0.00"},
    {12.5, 5, 2, "12.50"},
    // Signs.
    {-3.5, 8, 2, "   -3.50"},
    {-0.004, 8, 2, "   -0.00"},  // below zero, digits all zero
    {-0.0, 8, 2, "    0.00"},
    {-0x1p-116, 8, 2, "   -0.00"},
    // Halves at the second decimal.
    {0.125, 8, 2, "    0.13"},  // exact half goes up
    {-0.125, 8, 2, "   -0.13"},
    {512345.125, 14, 2, "     512345.13"},
    // Stored below the half by more than half a unit of the 18th digit: down.
    {2.675, 8, 2, "    2.67"},    // 1.8e-16 below, half a unit 5e-18
    {101.255, 8, 2, "  101.25"},  // 4.5e-15 below, half a unit 5e-16
    // Stored below the half by less: the 18 digits make it the half, and it goes up.
    {1019.505, 14, 2, "       1019.51"},     // 4.5e-15 below, half a unit 5e-15
    {1020947.745, 14, 2, "    1020947.75"},  // 4.7e-12 below, half a unit 5e-12
    {1000000000000000.125, 14, 2, "1000000000000000.13"},  // an exact tie at 18 digits
    // Carries.
    {99.995, 5, 2, "100.00"},  // stored just above the half
    {0x1.8ffae147ae149p+6, 5, 2, "100.00"},  // the next double up
    {0x1.8ffae147ae147p+6, 5, 2, "99.99"},   // the next double down
    {9.9999, 0, 2, "10.00"},
    {-999.996, 0, 2, "-1000.00"},
    // Half a unit of the 18th digit: 1 + 2^-18 = 1.000003814697265625 exactly.
    {0x1.00004p+0, 0, 17, "1.00000381469726563"},
    {0x1.00004p+0, 0, 18, "1.000003814697265630"},
    {0.1, 0, 18, "0.100000000000000006"},
    // Decimals 0: no full stop.
    {2.5, 0, 0, "3"},
    {-0.4, 0, 0, "-0"},
    {12345.678, 8, 0, "   12346"},
    // Past the 18th digit only zeros.
    {0x1p100, 14, 2, "1267650600228229400000000000000.00"},
    {123456789012345678901234.0, 14, 2, "123456789012345686000000.00"},
    // The fixed range: 2^-116 up to the largest double below (2^64 - 13) * 2^55.
    {0x1p-116, 8, 2, "    0.00"},
    {0x1.fffffffffffffp-117, 8, 2, " 1.2E-0035"},
    {0x1.fffffffffffffp118, 14, 2, "664613997892457863000000000000000000.00"},
    {-0x1.fffffffffffffp118, 0, 18,  // the longest text
     "-664613997892457863000000000000000000.000000000000000000"},
    {0x1p119, 14, 2, " 6.64614E+0035"},
    // Exponent form at several widths.
    {1e-40, 8, 2, " 1.0E-0040"},
    {-1e-40, 5, 2, "-1.0E-0040"},
    {1e300, 10, 2, " 1.0E+0300"},
    {-1e300, 12, 2, "-1.000E+0300"},
    {1e300, 26, 2, " 1.00000000000000005E+0300"},
    {1e300, 30, 2, "     1.00000000000000005E+0300"},
    {9.96e-50, 10, 2, " 1.0E-0049"},  // carry into the exponent
    {0x1p-1074, 0, 2, " 4.9E-0324"},
    {0x1p-1074, 27, 2, "  4.94065645841246544E-0324"},
    {0x1.fffffffffffffp1023, 14, 2, " 1.79769E+0308"},
    {0.0, 8, -1, " 0.0E+0000"},  // negative decimals: exponent form throughout
    {-0.0, 12, -1, " 0.000E+0000"},
    {745.16, 12, -1, " 7.452E+0002"},
    // Infinities and NaN.
    {kInf, 8, 2, "    +Inf"},
    {-kInf, 2, 2, "-Inf"},
    {kNaN, 5, 2, "  Nan"},
    {-kNaN, 0, 2, "Nan"},
    // Widths outside 0..64 are clamped.
    {1.5, -3, 2, "1.50"},
    {1.5, 100, 2, "                                                            1.50"},
};

TEST(FixedFormat, WritesTheCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << Hex(c.value) << " width " << c.width << " decimals "
                                    << c.decimals);
    EXPECT_EQ(Format(c.value, c.width, c.decimals), c.text);
    EXPECT_EQ(FormatExact(c.value, c.width, c.decimals), c.text);
    EXPECT_EQ(reference::Format(c.value, c.width, c.decimals), c.text);
  }
}

TEST(FixedFormat, FastPathTakesTheUsualMagnitudes) {
#if !defined(__SIZEOF_INT128__)
  GTEST_SKIP() << "built without 128-bit integers: the exact expansion does all the rounding";
#endif
  struct Row {
    double magnitude;
    bool fast;
  };
  constexpr Row kRows[] = {
      {2018706.1929, true}, {336002.300634, true}, {745.16, true}, {0.004, true},
      {0x1p-46, true},      {0x1.fffffffffffffp-47, false},      {0x1.fffffffffffffp127, true},
      {0x1p128, false},     {0x1p-1074, false},  {0.0, false},   {kInf, false},
  };
  for (const Row& row : kRows) {
    Decimal18 fast{0, 0};
    EXPECT_EQ(fixed_format_detail::RoundTo18DigitsFast(row.magnitude, fast), row.fast)
        << Hex(row.magnitude);
  }
}

TEST(FixedFormat, DirectPathTakesTheTableFieldsAndLeavesTheRest) {
  struct Row {
    double value;
    int width;
    int decimals;
    bool taken;
  };
  constexpr Row kRows[] = {
      {512345.67, 14, 2, true}, {2018706.1929, 14, 2, true}, {745.16, 8, 2, true},
      {99999999.994, 14, 2, true},  // the largest integer part it writes
      {0.0, 5, 2, true}, {-0.0, 5, 2, true}, {-0.004, 8, 2, true}, {0x1p-11, 8, 3, true},
      {99.995, 5, 2, true},  // stored above the half: up, whatever the 18 digits say
      {2.675, 8, 2, true},   // stored below the half by more than the band
      {1.5, 0, 0, true}, {1.25, 70, 1, true}, {0.5, 0, 0, true},
      // In the band below a half, where the 18-digit rounding decides.
      {1019.505, 14, 2, false}, {1020947.745, 14, 2, false},
      // Outside its range.
      {99999999.995, 14, 2, false}, {0x1.fffffffffffffp-12, 8, 2, false}, {0x1p52, 14, 2, false},
      {1.5, 8, 4, false}, {1.5, 8, -1, false}, {kInf, 8, 2, false}, {kNaN, 8, 2, false},
      {0x1p-1074, 8, 2, false},
  };
  for (const Row& row : kRows) {
    char direct[64];
    const std::size_t length =
        fixed_format_detail::FormatDirect(direct, row.value, row.width, row.decimals);
    EXPECT_EQ(length != 0, row.taken) << Hex(row.value);
    if (length != 0) {
      EXPECT_EQ(std::string(direct, length),
                veltra::Run(fixed_format_detail::FormatFixedGeneral, row.value, row.width,
                            row.decimals))
          << Hex(row.value);
    }
  }
}

// -------------------------------------------------------------------------------------------
// The sweep: families of values chosen to land on the decisions, each held against the
// reference, with both rounding paths.

struct Sample {
  double value;
  int width;
  int decimals;
};

class Sweep {
 public:
  explicit Sweep(std::uint64_t seed) : rng_(seed) {}

  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  std::uint64_t Bits() { return rng_(); }

  int AnyWidth() {
    static constexpr int kWidths[] = {0, 5, 8, 10, 13, 14, 25, 26, 27, 64};
    if (Uniform(0, 1) == 0) return Uniform(-2, 70);
    return kWidths[Uniform(0, static_cast<int>(std::size(kWidths)) - 1)];
  }
  int TableWidth() {
    static constexpr int kWidths[] = {5, 8, 13, 14};
    return kWidths[Uniform(0, 3)];
  }
  int AnyDecimals() { return Uniform(0, 1) == 0 ? 2 : Uniform(-1, 18); }
  double Signed(double v) { return Uniform(0, 1) == 0 ? v : -v; }
  // v itself or one of its neighbours up to two steps away.
  double Nudged(double v) {
    switch (Uniform(0, 4)) {
      case 0: return std::nextafter(std::nextafter(v, -kInf), -kInf);
      case 1: return std::nextafter(v, -kInf);
      case 3: return std::nextafter(v, kInf);
      case 4: return std::nextafter(std::nextafter(v, kInf), kInf);
      default: return v;
    }
  }
  // `count` random digits; the first is not zero when `leading` is set.
  std::string Digits(int count, bool leading = true) {
    std::string text;
    if (leading && count > 0) text.push_back(static_cast<char>('1' + Uniform(0, 8)));
    while (static_cast<int>(text.size()) < count) {
      text.push_back(static_cast<char>('0' + Uniform(0, 9)));
    }
    return text;
  }

 private:
  std::mt19937_64 rng_;
};

std::vector<Sample> MakeSamples() {
  Sweep s(20240611);
  std::vector<Sample> samples;
  // Random bit patterns: every exponent, subnormals, infinities and NaN included.
  for (int i = 0; i < 60000; ++i) {
    samples.push_back({std::bit_cast<double>(s.Bits()), s.AnyWidth(), s.AnyDecimals()});
  }
  // Decimal halves at the written decimal, in the magnitudes of the tables, with neighbours.
  for (int i = 0; i < 120000; ++i) {
    const int decimals = s.Uniform(0, 3) == 0 ? s.Uniform(0, 6) : 2;
    const std::string integer = s.Uniform(0, 3) == 0 ? "0" : s.Digits(s.Uniform(1, 15));
    const std::string text = integer + "." + s.Digits(decimals, false) + "5";
    const double v = s.Nudged(std::strtod(text.c_str(), nullptr));
    samples.push_back({s.Signed(v), s.TableWidth(), decimals});
  }
  // Exact halves at the second decimal: n + odd/8.
  for (int i = 0; i < 20000; ++i) {
    const auto n = static_cast<double>(s.Bits() >> s.Uniform(14, 60));  // below 2^50
    const double eighths = 8 * n + 2 * s.Uniform(0, 3) + 1;
    samples.push_back({s.Signed(std::ldexp(eighths, -3)), s.TableWidth(), 2});
  }
  // Exact ties at the 18th digit: odd / 2^k with exactly 19 significant digits, odd * 5^k.
  for (int i = 0; i < 40000; ++i) {
    const int k = s.Uniform(3, 27);
    std::uint64_t five = 1;  // 5^k, below 2^63
    for (int j = 0; j < k; ++j) five *= 5;
    const std::uint64_t low = (1000000000000000000u + five - 1) / five;
    const std::uint64_t high =
        std::min(10000000000000000000u / five, (std::uint64_t{1} << 53) - 1);
    if (low > high) continue;
    const auto odd = static_cast<std::uint64_t>(low + s.Bits() % (high - low + 1)) | 1;
    const double v = s.Nudged(std::ldexp(static_cast<double>(odd), -k));
    const int shown = std::min(k - 1, 18);  // decimals up to the 18th digit
    samples.push_back({s.Signed(v), s.AnyWidth(), s.Uniform(0, 1) == 0 ? shown : s.AnyDecimals()});
  }
  // Near the 18th-digit tie over the whole exponent range: the double nearest D5e-X.
  for (int i = 0; i < 60000; ++i) {
    const std::string text = s.Digits(18) + "5e" + std::to_string(s.Uniform(-345, 290));
    const double v = s.Nudged(std::strtod(text.c_str(), nullptr));
    samples.push_back({s.Signed(v), s.Uniform(0, 1) == 0 ? 26 : s.AnyWidth(), s.AnyDecimals()});
  }
  // The edges of the fixed range and of the fast path.
  constexpr int kEdges[] = {-1074, -1023, -1022, -117, -116, -115, -47, -46, -45,
                            62, 63, 64, 118, 119, 120, 126, 127, 128, 1023};
  for (int i = 0; i < 20000; ++i) {
    const int edge = kEdges[s.Uniform(0, static_cast<int>(std::size(kEdges)) - 1)];
    const double power = std::ldexp(1.0, edge);
    const double significand = 1.0 + std::ldexp(static_cast<double>(s.Bits() >> 12), -52);
    const double v = s.Uniform(0, 2) == 0 ? s.Nudged(power) : power * significand;
    samples.push_back({s.Signed(v), s.AnyWidth(), s.AnyDecimals()});
  }
  return samples;
}

TEST(FixedFormat, MatchesTheReferenceOnASweep) {
  int failures = 0;
  for (const Sample& sample : MakeSamples()) {
    const std::string expected = reference::Format(sample.value, sample.width, sample.decimals);
    const std::string text = Format(sample.value, sample.width, sample.decimals);
    // Where the fast rounding applies, the exact one must give the same 18 digits; elsewhere
    // FormatFixed has taken the exact one already. The text after the rounding is shared.
    const double magnitude = std::fabs(sample.value);
    Decimal18 fast{0, 0};
    Decimal18 exact{0, 0};
    bool pathsAgree = true;
    if (fixed_format_detail::RoundTo18DigitsFast(magnitude, fast)) {
      exact = fixed_format_detail::RoundTo18DigitsExact(magnitude);
      pathsAgree = fast.digits == exact.digits && fast.exponent == exact.exponent;
    }
    if (text != expected || !pathsAgree) {
      ADD_FAILURE() << Hex(sample.value) << " width " << sample.width << " decimals "
                    << sample.decimals << "\n  reference [" << expected << "]\n  written   ["
                    << text << "]\n  fast      " << fast.digits << "e" << fast.exponent
                    << "\n  exact     " << exact.digits << "e" << exact.exponent;
      if (++failures == 10) return;
    }
  }
}

}  // namespace
}  // namespace veltra

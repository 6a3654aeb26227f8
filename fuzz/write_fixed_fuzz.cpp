// FormatFixed on random doubles, widths and decimal counts.
//
// Input: 8 bytes of a double's bits, one byte for the width (-4 to 75, beyond the clamps on
// both sides), one for the decimals (-2 to 21; the tables use 2, so most inputs take 2).
// Properties:
// - the text fits FixedFormatBound, and the 128-bit fast path writes what the exact expansion
//   writes;
// - fixed form: blanks up to the width, then an optional "-" (exactly for values below zero), the
//   integer digits without leading zeros, and "." with the decimals; read back with strtold, the
//   text lies within half a unit of its last decimal of the double, plus half a unit of its 18th
//   significant digit;
// - exponent form, outside the fixed range: exactly max(width, 10) characters, the sign character,
//   one digit 1-9 (0 only for zero), ".", min(W - 9, 17) digits, "E", a sign and four digits,
//   within half a unit of its last digit (plus the 18-digit half unit);
// - "+Inf", "-Inf" and "Nan" right-aligned.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "profile/number/fixed_format.h"

namespace veltra::fuzz {
namespace {

constexpr double kFixedLowest = 0x1p-116;
constexpr double kFixedHighest = 0x1.fffffffffffffp118;  // the largest double up to (2^64-13)*2^55

bool AllDigits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

std::string Padded(std::string_view core, int width) {
  std::string text(core.size() < static_cast<std::size_t>(width) ? width - core.size() : 0, ' ');
  return text += core;
}

// |read - value| <= half a unit of the given decimal place, plus half a unit of the value's 18th
// significant digit, plus what reading the text back with 64 bits can add.
bool WithinHalfUnit(long double read, double value, int place) {
  const long double magnitude = std::fabs(static_cast<long double>(value));
  const long double halfUnit = 0.5L * std::pow(10.0L, static_cast<long double>(-place));
  const long double eighteenth = 0.5e-17L * magnitude;  // at least half a unit of digit 18
  const long double slack = 0x1p-60L * (magnitude + halfUnit) + 0x1p-16000L;
  return std::fabs(read - static_cast<long double>(value)) <= halfUnit + eighteenth + slack;
}

void Check(double value, int width, int decimals) {
  char text[128];
  char exact[128];
  std::memset(text, '#', sizeof text);
  const std::size_t n = FormatFixed(text, value, width, decimals);
  const std::string_view got(text, n);
  const std::string shown = Printable(got);
  FUZZ_CHECK(n <= FixedFormatBound(width, decimals), "%a width %d decimals %d: %zu characters",
             value, width, decimals, n);
  // It may use all of the room it asks for (blanks are stored in wide strokes), never more.
  FUZZ_CHECK(text[FixedFormatBound(width, decimals)] == '#',
             "%a width %d decimals %d: written past its bound", value, width, decimals);
  const std::size_t m = fixed_format_detail::FormatFixedExact(exact, value, width, decimals);
  FUZZ_CHECK(got == std::string_view(exact, m),
             "%a width %d decimals %d: %s, the exact path writes %s", value, width, decimals,
             shown.c_str(), Printable(std::string_view(exact, m)).c_str());

  const int w = width < 0 ? 0 : (width > kFixedMaxWidth ? kFixedMaxWidth : width);
  const int d = decimals > kFixedMaxDecimals ? kFixedMaxDecimals : decimals;
  if (std::isnan(value) || std::isinf(value)) {
    const char* special = std::isnan(value) ? "Nan" : (value < 0 ? "-Inf" : "+Inf");
    FUZZ_CHECK(got == Padded(special, w), "%a width %d: %s", value, width, shown.c_str());
    return;
  }

  const double magnitude = std::fabs(value);
  const bool fixed =
      d >= 0 && (magnitude == 0 || (magnitude >= kFixedLowest && magnitude <= kFixedHighest));
  if (fixed) {
    const std::size_t first = got.find_first_not_of(' ');
    FUZZ_CHECK(first != std::string_view::npos, "%a: blanks only", value);
    std::string_view core = got.substr(first);
    FUZZ_CHECK(first == 0 || n == static_cast<std::size_t>(w),
               "%a width %d decimals %d: %s is padded beyond its width", value, width, decimals,
               shown.c_str());
    FUZZ_CHECK(n >= static_cast<std::size_t>(w), "%a width %d: %s is narrower than its width",
               value, width, shown.c_str());
    const bool minus = core.starts_with('-');
    FUZZ_CHECK(minus == (value < 0), "%a width %d decimals %d: %s has the wrong sign", value, width,
               decimals, shown.c_str());
    if (minus) core.remove_prefix(1);
    const std::size_t point = core.find('.');
    const std::string_view integer = core.substr(0, point);
    FUZZ_CHECK(AllDigits(integer) && (integer.size() == 1 || integer[0] != '0'),
               "%a decimals %d: integer part of %s", value, decimals, shown.c_str());
    if (d == 0) {
      FUZZ_CHECK(point == std::string_view::npos, "%a: %s has a full stop", value, shown.c_str());
    } else {
      FUZZ_CHECK(point != std::string_view::npos &&
                     core.size() - point - 1 == static_cast<std::size_t>(d) &&
                     AllDigits(core.substr(point + 1)),
                 "%a decimals %d: %s", value, decimals, shown.c_str());
    }
    const std::string number(got.substr(first));
    const long double read = std::strtold(number.c_str(), nullptr);
    FUZZ_CHECK(WithinHalfUnit(read, value, d), "%a (%.20Lg) decimals %d: %s reads back as %.25Lg",
               value, static_cast<long double>(value), decimals, shown.c_str(), read);
    return;
  }

  // Exponent form.
  const int field = w > 10 ? w : 10;
  const int further = field - 9 < 17 ? field - 9 : 17;
  const std::size_t blanks = field > 26 ? field - 26 : 0;
  FUZZ_CHECK(n == static_cast<std::size_t>(field), "%a width %d: %s is not %d characters", value,
             width, shown.c_str(), field);
  FUZZ_CHECK(got.substr(0, blanks) == std::string(blanks, ' '), "%a width %d: %s", value, width,
             shown.c_str());
  const std::string_view core = got.substr(blanks);
  FUZZ_CHECK(core[0] == (value < 0 ? '-' : ' '), "%a: sign of %s", value, shown.c_str());
  const std::string_view mantissa = core.substr(1, 2 + further);
  const std::string_view exponent = core.substr(3 + further);
  FUZZ_CHECK(AllDigits(mantissa.substr(0, 1)) && mantissa[1] == '.' &&
                 AllDigits(mantissa.substr(2)) && exponent.size() == 6 && exponent[0] == 'E' &&
                 (exponent[1] == '+' || exponent[1] == '-') && AllDigits(exponent.substr(2)),
             "%a width %d: %s", value, width, shown.c_str());
  FUZZ_CHECK((mantissa[0] == '0') == (value == 0), "%a: %s is not normalised", value,
             shown.c_str());
  const std::string number(core.substr(1));
  const long double read = std::strtold(number.c_str(), nullptr);
  const int power = std::atoi(std::string(exponent.substr(1)).c_str());
  FUZZ_CHECK(WithinHalfUnit(read, magnitude, further - power),
             "%a width %d: %s reads back as %.25Lg", value, width, shown.c_str(), read);
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t bits;
  std::memcpy(&bits, data, 8);
  const int width = size > 8 ? data[8] % 80 - 4 : 14;
  // Two decimals for most inputs, as the tables write every number.
  const int decimals = size > 9 && data[9] >= 200 ? data[9] % 24 - 2 : 2;
  veltra::fuzz::Check(std::bit_cast<double>(bits), width, decimals);
  return 0;
}

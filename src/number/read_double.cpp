#include "number/read_double.h"

#include "number/real_parse.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace veltra {
namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For a number of the accepted form that std::from_chars finds beyond the doubles: whether it is
// too large (true) or too small (false). The number is of the order of 10^(order + exponent),
// where order is the place of its first digit other than 0 relative to the point.
bool TooLarge(std::string_view text) {
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  std::int64_t order = 0;
  bool nonZero = false;
  for (; i != text.size() && IsDigit(text[i]); ++i) {
    if (nonZero) ++order;
    nonZero = nonZero || text[i] != '0';
  }
  if (i != text.size() && text[i] == '.') {
    for (++i; i != text.size() && IsDigit(text[i]); ++i) {
      if (!nonZero) --order;
      nonZero = nonZero || text[i] != '0';
    }
  }
  std::int64_t exponent = 0;
  if (i != text.size()) {  // the exponent: "e" or "E", an optional sign, digits
    ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i != text.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return nonZero && order + exponent > 0;
}

}  // namespace

DoubleRead ReadDouble(std::string_view text) {
  const DoubleRead invalid{0.0, DoubleStatus::Invalid};
  if (text.empty()) return invalid;
  const char* const last = text.data() + text.size();
  // from_chars takes a "-" but no "+"; after the sign the number starts with a digit or a point,
  // which leaves out its "inf" and "nan". Its general format is then the accepted form: a
  // number it reads only in part (a hexadecimal "0x", an "e" without digits) is not a number.
  const char* const first = text[0] == '+' ? text.data() + 1 : text.data();
  const char* const digits = first != last && *first == '-' ? first + 1 : first;
  if (digits == last || !(IsDigit(*digits) || *digits == '.')) return invalid;
  if (text[0] == '+' && digits != first) return invalid;  // "+-1"
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec == std::errc::invalid_argument || result.ptr != last) return invalid;
  if (result.ec == std::errc::result_out_of_range) {
    if (TooLarge(text)) return {0.0, DoubleStatus::Overflow};
    return {*first == '-' ? -0.0 : 0.0, DoubleStatus::Ok};
  }
  return {value, DoubleStatus::Ok};
}

DoubleRead ReadExportNumber(std::string_view text) {
  const RealParse tables = ParseReal(text.data(), text.data() + text.size());
  if (tables.status == RealStatus::Invalid) return {0, DoubleStatus::Invalid};
  if (tables.status == RealStatus::Overflow) return {0, DoubleStatus::Overflow};
  const DoubleRead nearest = ReadDouble(text);
  if (nearest.status == DoubleStatus::Ok) return nearest;
  return {tables.value, DoubleStatus::Ok};
}

}  // namespace veltra

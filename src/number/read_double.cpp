#include "number/read_double.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace veltra {
namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

DoubleRead ReadDouble(std::string_view text) {
  const DoubleRead invalid{0.0, DoubleStatus::Invalid};
  std::size_t i = 0;
  const std::size_t size = text.size();
  bool negative = false;
  if (i != size && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The place of the first digit other than 0 relative to the point, for telling an overflow
  // from an underflow: the number is of the order of 10^(order + exponent).
  std::int64_t order = 0;
  bool nonZero = false;
  std::size_t digits = 0;
  for (; i != size && IsDigit(text[i]); ++i, ++digits) {
    if (nonZero) ++order;
    if (text[i] != '0' && !nonZero) nonZero = true;
  }
  if (i != size && text[i] == '.') {
    for (++i; i != size && IsDigit(text[i]); ++i, ++digits) {
      if (!nonZero) --order;
      if (text[i] != '0') nonZero = true;
    }
  }
  if (digits == 0) return invalid;
  std::int64_t exponent = 0;
  if (i != size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponentNegative = false;
    if (i != size && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    if (i == size || !IsDigit(text[i])) return invalid;
    for (; i != size && IsDigit(text[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (i != size) return invalid;

  // from_chars takes no "+"; the grammar above is a subset of its general format.
  const char* const first = text.data() + (text[0] == '+' ? 1 : 0);
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(first, text.data() + size, value);
  if (result.ec == std::errc::result_out_of_range) {
    if (nonZero && order + exponent > 0) return {0.0, DoubleStatus::Overflow};
    return {negative ? -0.0 : 0.0, DoubleStatus::Ok};
  }
  if (result.ec != std::errc() || result.ptr != text.data() + size) return invalid;
  return {value, DoubleStatus::Ok};
}

}  // namespace veltra

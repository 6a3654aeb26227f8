/*
 * Reads one whole number from a channel. ReadInteger skips blanks and takes a bounded token,
 * ParseInteger judges the text alone, and a failure is recorded on the channel by ReadInteger. The
 * sign is taken off before the prefix, so "-$10" is a number and "$-10" is not.
 */
#include "export/read_integer.h"

namespace veltra {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Its 0 is what ReadInteger returns after recording the failure.
constexpr IntegerParse kInvalid{0, IntegerStatus::Invalid};

}  // namespace

IntegerParse ParseInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  bool hex = false;
  if (!token.empty() && (token[0] == '$' || token[0] == 'x' || token[0] == 'X')) {
    hex = true;
    token.remove_prefix(1);
  } else if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    hex = true;
    token.remove_prefix(2);
  }
  // Reached by a bare "-" or "0x" as well as by an empty token.
  if (token.empty()) return kInvalid;

  // At most 32 characters, so 64 bits hold every partial value until the range check.
  std::uint64_t magnitude = 0;
  for (const char c : token) {
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return kInvalid;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    if (magnitude > 0xFFFFFFFFu) return kInvalid;
  }
  if (hex) {
    // Two's complement of the 32 bits; a sign negates that value (wrapping like the machine).
    const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned arithmetic wraps: "-$1" gives FFFFFFFF, which is -1, and "-$FFFFFFFF" gives 1.
    return {static_cast<std::int32_t>(negative ? 0u - bits : bits), IntegerStatus::Ok};
  }
  // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return kInvalid;
  // Negated in 64 bits, since 2147483648 has no 32-bit signed form.
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                      : static_cast<std::int64_t>(magnitude);
  return {static_cast<std::int32_t>(value), IntegerStatus::Ok};
}

std::int32_t ReadInteger(ReadChannel& channel) {
  if (!SkipSpace(channel)) return 0;
  char scratch[kIntegerTokenLength];
  const IntegerParse parsed = ParseInteger(TakeToken(channel, kIntegerTokenLength, scratch));
  if (parsed.status != IntegerStatus::Ok) RecordInvalidNumber(ChannelFailure(channel));
  return parsed.value;
}

}  // namespace veltra

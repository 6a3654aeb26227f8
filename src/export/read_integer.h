// ReadInteger: one whole number from a reading channel, for the export header.
//
// 1. Skips every character of code 32 or below (blanks, tabs, line ends, control characters)
//    across any number of lines; if the data ends first the result is 0 and nothing is recorded.
// 2. Takes a token of at most 32 characters above code 32; it ends before the next character of
//    code 32 or below (not consumed), at the end of the data, or after its 32nd character.
// 3. Accepts an optional "+" or "-", then decimal digits (the value within the 32-bit range), or
//    one of the prefixes "$", "x", "X", "0x", "0X" and hexadecimal digits (the value fits in 32
//    bits, taken as two's complement: FFFFFFFF is -1). Leading zeros are allowed.
// 4. Anything else records code 106, "Invalid numeric input", and gives 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/read_channel.h"

namespace veltra {

inline constexpr std::size_t kIntegerTokenLength = 32;

enum class IntegerStatus {
  Ok,       // the token is a number in range
  Invalid,  // a sign or prefix with nothing after it, a foreign character, or out of range
};

struct IntegerParse {
  std::int32_t value;
  IntegerStatus status;
};

// Parses a whole token (1 to 32 characters above code 32).
IntegerParse ParseInteger(std::string_view token);

std::int32_t ReadInteger(ReadChannel& channel);

}  // namespace veltra

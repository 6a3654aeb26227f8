// Models of the converter's number code, written from the rules in exact integer arithmetic
// (exact_arithmetic.h), with none of the program's number code and none of the machine's
// floating point: the number reader, the fixed-point writer, the plan distance and the Station.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "number/real_parse.h"

namespace veltra::fuzz {

// A token of the accepted form, [+-] digits* [. digits*] [(e|E) [+-] digit+], taken apart.
struct DecimalToken {
  bool negative = false;
  std::string digits;  // the mantissa's digits, integer and fraction part together
  std::int64_t e = 0;  // the exponent less the count of fraction digits (exponents saturate)
};
std::optional<DecimalToken> SplitDecimalToken(std::string_view token);

// The reading rule: [+-] digits* [. digits*] [(e|E) [+-] digit+] and nothing else, else Invalid
// with 0; every mantissa digit as v = v * 10, then v = v + digit, then v multiplied (e > 0) or
// divided (e < 0) by 10^(|e| mod 32), 10^(32 ((|e| div 32) mod 16)) and 10^(512 (|e| div 512)),
// each power rounded to 64 bits from its exact value and each step rounded to 64 bits, where e
// is the exponent less the count of fraction digits; the sign last, then the rounding to double.
// e >= 5120 is an overflow, e <= -5120 a zero; a value beyond the doubles is an overflow with an
// infinity of its sign.
RealParse ModelParseReal(std::string_view token);

// The text of the tables' numbers: the exact decimal value of the double, rounded half up to 18
// significant digits, then half up at the decimal (fixed form: zero and magnitudes from 2^-116 to
// (2^64 - 13) * 2^55, decimals 0 or more) or to 1 + min(W - 9, 17) digits (exponent form,
// W = max(width, 10)); "+Inf", "-Inf", "Nan"; blanks on the left up to the width. Widths are
// taken from 0 to 64, decimals up to 18.
std::string ModelFormatFixed(double value, int width, int decimals);

// dx = x - previousX, dy likewise, dx * dx, dy * dy, their sum and its square root, each rounded
// to 64 bits, and the root rounded to double (infinite beyond the doubles).
double ModelPlanarDistance(double x, double y, double previousX, double previousY);

// distance + station rounded to 64 bits, then to double.
double ModelAdvanceStation(double station, double distance);

}  // namespace veltra::fuzz

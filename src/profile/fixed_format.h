// Fixed-point text of a double, as the two output tables write every number.
//
// The number is taken exactly as stored. Its magnitude is first rounded to 18 significant
// decimal digits, half up, and that decimal is then rounded at the requested decimal, half up
// in magnitude, with carries: 2.675 (stored just below) gives "2.67", 0.125 gives "0.13",
// 99.995 (stored just above) gives "100.00". Digits beyond the 18th significant one are zeros.
//
// Fixed form, for zero and every magnitude from 2^-116 to (2^64 - 13) * 2^55:
//   [blanks] ["-"] integer digits ["." decimals]
//   "-" stands before every value below zero, even when all its digits are zero ("-0.00");
//   zero and negative zero have no sign. Decimals 0 gives no full stop.
// Exponent form, for every other finite value (and for every value when decimals is negative):
//   with W = max(width, 10): W - 26 blanks when W > 26, then "-" or a blank, the first
//   significant digit, ".", min(W - 9, 17) further digits, "E", "+" or "-" and four exponent
//   digits: 1e-40 at width 8 gives " 1.0E-0040".
// Infinities and NaN: "+Inf", "-Inf", "Nan".
// Blanks on the left fill every form up to the width; a longer text is written whole.
//
// No locale, no allocation, no exceptions.

#pragma once

#include <cstddef>
#include <cstdint>

namespace veltra {

// Widths above this are taken as this width, negative widths as 0.
inline constexpr int kFixedMaxWidth = 64;
// Decimals above this are taken as this many.
inline constexpr int kFixedMaxDecimals = 18;

// Largest number of characters FormatFixed writes for this width (padding included).
constexpr std::size_t FixedFormatBound(int width, int decimals) {
  const int w = width < 0 ? 0 : (width > kFixedMaxWidth ? kFixedMaxWidth : width);
  const int d = decimals > kFixedMaxDecimals ? kFixedMaxDecimals : decimals;
  // Fixed form: a sign, at most 36 integer digits (the top of its range is below 10^36),
  // the full stop and the decimals. Exponent form: max(width, 10) characters.
  const int fixed = d < 0 ? 0 : 1 + 36 + (d > 0 ? 1 + d : 0);
  int bound = w > 10 ? w : 10;
  if (fixed > bound) bound = fixed;
  return static_cast<std::size_t>(bound);
}

// Writes the text of `value` into out[0..n) and returns n; out holds at least
// FixedFormatBound(width, decimals) chars.
std::size_t FormatFixed(char* out, double value, int width, int decimals);

// A magnitude rounded to 18 significant digits: digits * 10^exponent, with
// 10^17 <= digits < 10^18, or digits == 0 (and exponent 0) for zero.
struct Decimal18 {
  std::uint64_t digits;
  int exponent;
};

// The two ways of rounding a magnitude to 18 digits. FormatFixed uses the first where it
// applies and the second elsewhere; they are here so that tests can hold them against each
// other.
namespace fixed_format_detail {

// 128-bit integer arithmetic for magnitudes from about 1.4e-14 up to 2^128. Returns false,
// leaving `out` alone, for any other magnitude (zero, subnormals, infinities, NaN included).
bool RoundTo18DigitsFast(double magnitude, Decimal18& out);

// Exact decimal expansion of any finite non-negative magnitude.
Decimal18 RoundTo18DigitsExact(double magnitude);

// FormatFixed with the exact expansion alone.
std::size_t FormatFixedExact(char* out, double value, int width, int decimals);

}  // namespace fixed_format_detail

}  // namespace veltra

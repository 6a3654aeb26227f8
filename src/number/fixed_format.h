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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "number/decimal_powers.h"

// The direct path builds eight digit characters in one word and stores it, the first digit in
// the lowest byte.
static_assert(std::endian::native == std::endian::little,
              "the number writer stores eight characters as one little-endian word");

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
// FixedFormatBound(width, decimals) chars. (Defined at the end of this file.)
inline std::size_t FormatFixed(char* out, double value, int width, int decimals);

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

// FormatFixed without the direct path below.
std::size_t FormatFixedGeneral(char* out, double value, int width, int decimals);

// ---------------------------------------------------------------------------------------------
// The direct path: the fields of the tables, rounded at their decimal in one step.
//
// It is inline, here, because the tables call it with constant widths and decimals: folded into
// each call it is a few dozen instructions, where the general path takes hundreds. That path
// still decides every value the direct one leaves: it returns 0 for them, writing nothing.
//
// For a magnitude v = m * 2^-s from 2^-11 up to 2^52 (1 <= s <= 63) and at most 3 decimals,
// v * 10^d = N / 2^s with the 64-bit integer N = m * 10^d, so floor(v * 10^d) = N >> s and the
// fraction f = (N mod 2^s) / 2^s come out exactly. The rounding at the decimal goes up when
// f >= 1/2. The rounding to 18 digits before it changes that only when it makes a half of an f
// just below one: it keeps k = 18 - (digits of the floor) digits of f, so it lifts every f from
// 1/2 - 10^-k / 2 on to the half. Values in that band are left to the general path, and with
// them those of a wider band that is cheaper to test: k from the largest floor that the binary
// exponent allows, and 10^-k bounded by a power of two. For the coordinates of the tables k is
// 9 or more: hardly one field in a billion goes the general way.

inline constexpr int kDirectMaxDecimals = 3;  // m * 10^3 < 2^53 * 2^10
inline constexpr int kDirectLowestBiasedExponent = 1023 - 11;
inline constexpr int kDirectHighestBiasedExponent = 1023 + 51;

// For each biased exponent of the direct path, the most integer digits a magnitude with that
// exponent has (below 2^(e+1)); 0 below 1.
inline constexpr auto kDirectIntegerDigits = [] {
  struct Table {
    std::uint8_t digits[kDirectHighestBiasedExponent - kDirectLowestBiasedExponent + 1];
  } table{};
  for (int biased = kDirectLowestBiasedExponent; biased <= kDirectHighestBiasedExponent;
       ++biased) {
    const int power = biased - 1023 + 1;  // below 2^power
    std::uint64_t largest = power <= 0 ? 0 : (std::uint64_t{1} << power) - 1;
    std::uint8_t count = 0;
    for (; largest != 0; largest /= 10) ++count;
    table.digits[biased - kDirectLowestBiasedExponent] = count;
  }
  return table;
}();

// floor(k * log2(10)): 2^kBandShift[k] <= 10^k, for every k the direct path meets: 1 to 18
// (18 for magnitudes below 1 written without decimals).
inline constexpr std::uint8_t kBandShift[19] = {0,  3,  6,  9,  13, 16, 19, 23, 26, 29,
                                                33, 36, 39, 43, 46, 49, 53, 56, 59};

// The two-digit pairs "00" to "99", pair i at 2 i: the one table from which both paths, this one
// and the general one of fixed_format.cpp, write two digits at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
static_assert(sizeof(kDigitPairs) == 2 * 100 + 1);

// The eight decimal digits of v < 10^8 as characters, the first in the lowest byte, leading
// zeros included: two 4-digit halves in 32-bit lanes, split into 2-digit and then 1-digit lanes
// by multiplications (x * 10486 >> 20 is x / 100 for x < 10^4, x * 103 >> 10 is x / 10 for
// x < 100). No lane carries into the next.
inline std::uint64_t EightDigits(std::uint64_t v) {
  const std::uint64_t halves = (v / 10000) | ((v % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007f0000007f;
  const std::uint64_t pairs = hundreds | ((halves - 100 * hundreds) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000f;
  const std::uint64_t digits = tens | ((pairs - 10 * tens) << 8);
  return digits + 0x3030303030303030;
}

inline std::size_t FormatDirect(char* out, double value, int width, int decimals) {
  if (decimals < 0 || decimals > kDirectMaxDecimals) return 0;
  if (width > kFixedMaxWidth) width = kFixedMaxWidth;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::uint64_t scaled = 0;  // v * 10^d, rounded; zero stays zero
  if ((bits << 1) != 0) {
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (biasedExponent < kDirectLowestBiasedExponent ||
        biasedExponent > kDirectHighestBiasedExponent) {
      return 0;  // subnormals, infinities and NaN included
    }
    const int s = 1075 - biasedExponent;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const std::uint64_t n = m * kDecimalPowers[decimals];
    const std::uint64_t floor = n >> s;
    const std::uint64_t rest = n & ((std::uint64_t{1} << s) - 1);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    const int k =
        18 - decimals - kDirectIntegerDigits.digits[biasedExponent - kDirectLowestBiasedExponent];
    if (k < 1) return 0;  // the 18 digits end at the decimal or before it
    if (rest < half && half - rest <= (half >> kBandShift[k])) return 0;
    scaled = floor + (rest >= half ? 1 : 0);
  }
  const std::uint64_t integer = scaled / kDecimalPowers[decimals];
  if (integer >= 100000000) return 0;

  const std::uint64_t digits = EightDigits(integer);
  // Leading zeros are the low bytes that hold '0'; the last digit always counts.
  const int leadingZeros =
      std::countr_zero((digits - 0x3030303030303030) | (std::uint64_t{1} << 56)) >> 3;
  const int integerDigits = 8 - leadingZeros;
  const bool negative = value < 0;  // not negative zero
  const int textLength = (negative ? 1 : 0) + integerDigits + (decimals > 0 ? 1 + decimals : 0);
  const int padding = width > textLength ? width - textLength : 0;

  // Blanks first (every fixed form has room for 37 characters), then the text from the left.
  // The 8-byte store of the digits may run up to 7 bytes past the text, into room that is not
  // part of the result; only a text that ends near the 37th character has no such room.
  std::memset(out, ' ', 32);
  if (padding > 32) std::memset(out, ' ', static_cast<std::size_t>(padding));
  char* p = out + padding;
  *p = '-';
  p += negative ? 1 : 0;
  const std::uint64_t shown = digits >> (8 * leadingZeros);
  if (padding + textLength <= 29) [[likely]] {
    std::memcpy(p, &shown, 8);
  } else {
    std::memcpy(p, &shown, static_cast<std::size_t>(integerDigits));
  }
  p += integerDigits;
  if (decimals > 0) {
    std::uint64_t fraction = scaled - integer * kDecimalPowers[decimals];
    *p++ = '.';
    if (decimals != 2) {  // 1 or 3: the first decimal alone
      const std::uint64_t first = fraction / kDecimalPowers[decimals - 1];
      *p++ = static_cast<char>('0' + first);
      fraction -= first * kDecimalPowers[decimals - 1];
    }
    if (decimals >= 2) {
      std::memcpy(p, &kDigitPairs[2 * fraction], 2);
      p += 2;
    }
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace fixed_format_detail

inline std::size_t FormatFixed(char* out, double value, int width, int decimals) {
  const std::size_t length = fixed_format_detail::FormatDirect(out, value, width, decimals);
  return length != 0 ? length
                     : fixed_format_detail::FormatFixedGeneral(out, value, width, decimals);
}

}  // namespace veltra

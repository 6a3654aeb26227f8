// The number reader of the writing pass: one number token of the intermediate point file becomes
// a double, through the 64-bit-significand arithmetic that the Station depends on.
#pragma once

namespace veltra {

enum class RealStatus {
  Ok,        // the token is a number; value holds it, rounded to double
  Invalid,   // the token is not a number of the accepted form; value is 0
  Overflow,  // the number is beyond the largest finite double; value is an infinity of its sign
};

struct RealParse {
  double value;
  RealStatus status;
};

// Parses the whole token [first, last). No locale, no allocation, no exceptions.
//
// Accepted form: an optional "+" or "-"; digits (maybe none); optionally "." and digits (maybe
// none); optionally "E" or "e", an optional sign and at least one digit. A sign alone and an
// exponent letter without a digit are invalid; "." alone, "e5" and "+." read as zero.
//
// Value: every mantissa digit is accumulated in the 64-bit-significand arithmetic of extended.h
// (v = v * 10, then v = v + digit, each rounded to a 64-bit significand), then multiplied (exponent above 0) or divided (below 0) by
// 10^(|e| mod 32), 10^(32 * ((|e| div 32) mod 16)) and 10^(512 * (|e| div 512)) in turn, where e
// is the exponent less the count of fraction digits; each step rounds to 64 bits. The sign comes
// last, then the rounding to double. |e| >= 5120 is an overflow (e > 0, even for a zero mantissa)
// or a zero (e < 0). Values too small for a double become 0 or a subnormal.
//
// On the x87 unit it needs the precision control at 64 bits (the x86-64 default,
// SetExtendedPrecision). The parser itself never overflows a floating-point operation, so it
// also runs with the overflow exception unmasked.
RealParse ParseReal(const char* first, const char* last);

}  // namespace veltra

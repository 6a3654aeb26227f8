// ReadDouble: a decimal number text as the double nearest to its exact value, for the values an
// export's blocks hand to a GIS layer (coordinates, fractions, lengths, elevations).
//
// Unlike ParseReal (real_parse.h), which the tables read their numbers with through the 64-bit
// significand arithmetic that their bytes depend on, this is the correctly rounded conversion
// (round to nearest, ties to even) that every GIS client makes of the same text: the same double
// on every build, whatever the floating-point unit, since std::from_chars computes it on
// integers alone (libstdc++ 12 and later, on Linux, MinGW and ARM64 alike).
#pragma once

#include <string_view>

namespace veltra {

enum class DoubleStatus {
  Ok,        // the text is a number; value holds it
  Invalid,   // the text is not a number of the accepted form; value is 0
  Overflow,  // the number is beyond the largest finite double; value is 0
};

struct DoubleRead {
  double value;
  DoubleStatus status;
};

// Reads the whole of `text`. Accepted form: an optional "+" or "-"; digits, a "." and digits,
// with at least one digit on either side of the point ("5", "5.", ".5", "5.25"); optionally
// "E" or "e", an optional sign and at least one digit. Nothing else: no blanks, no "inf" or
// "nan", no hexadecimal. A value too small for a double becomes a subnormal or a zero of its
// sign. No locale, no allocation.
DoubleRead ReadDouble(std::string_view text);

// A number of an export's blocks, accepted exactly as the tables accept the numbers of their
// points (ParseReal's form, real_parse.h: "5", ".5", "5.", also "." and "e5", which read as
// zero), and read as the double nearest to its text (ReadDouble, where its stricter form takes
// the text; otherwise the text is one of ParseReal's forms of zero and gives that zero). Invalid
// and Overflow where ParseReal says so.
DoubleRead ReadExportNumber(std::string_view text);

}  // namespace veltra

// A double written in the shortest decimal form that reads back as the same double (round to
// nearest), for the tables of plain numbers (NAME.points.csv): nothing of the value is rounded
// away, and no digit is written that the value does not need. Fixed or exponent notation,
// whichever is shorter ("0.1", "100", "1e+22", "-2.5e-07"), as std::to_chars chooses it without
// a precision; no locale.
#pragma once

#include <cstddef>
#include <string>

namespace veltra {

// The most bytes ShortestDouble writes: sign, 17 digits, point, exponent.
inline constexpr std::size_t kShortestDoubleBound = 32;

// Writes `value` at `out` (room for kShortestDoubleBound bytes) and returns the byte count.
std::size_t WriteShortestDouble(double value, char* out);

// Appends `value` to `text`.
void AppendShortestDouble(std::string& text, double value);

}  // namespace veltra

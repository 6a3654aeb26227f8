// ReadReal: the next number of the current line of a reading channel.
//
// Skips blanks and control characters (code 32 or less) but never a line end, then takes a token
// of at most 64 characters above code 32 (a longer run is cut and the rest is left for the next
// read) and parses it (real_parse.h). A number comes only from its own line.
#pragma once

#include "textio/read_channel.h"

namespace veltra {

inline constexpr std::size_t kRealTokenLength = 64;
static_assert(kRealTokenLength <= kMaxTokenLength);

// Returns false, consuming nothing of the line end, when the line holds no further token.
// Otherwise stores the number in `value` and returns true; a token that is not a number records
// code 106 and one beyond the range of a double records an overflow (value is then 0).
bool ReadReal(ReadChannel& channel, double& value);

}  // namespace veltra

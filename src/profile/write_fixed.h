// WriteFixed: a double in fixed-point notation on a writing channel (see fixed_format.h for the
// exact text).
#pragma once

#include "profile/number/fixed_format.h"
#include "textio/write_channel.h"

namespace veltra {

static_assert(FixedFormatBound(kFixedMaxWidth, kFixedMaxDecimals) <= kMaxReserve);

inline void WriteFixed(WriteChannel& channel, double value, int width, int decimals) {
  char scratch[kMaxReserve];
  char* const out = PlaceText(channel, FixedFormatBound(width, decimals), scratch);
  PlacedText(channel, out, out + FormatFixed(out, value, width, decimals), scratch);
}

}  // namespace veltra

/*
 * Takes one token from the channel's current line and parses it, reporting a bad number through
 * the channel's failure record, not the return value.
 */
#include "number/read_real.h"

#include "number/real_parse.h"

namespace veltra {

bool ReadReal(ReadChannel& channel, double& value) {
  // Returning here leaves the caller's value unchanged, whereas a bad token zeroes it.
  if (!SkipSpaceInLine(channel)) return false;
  char scratch[kRealTokenLength];
  const std::string_view token = TakeToken(channel, kRealTokenLength, scratch);
  const RealParse parsed = ParseReal(token.data(), token.data() + token.size());
  value = 0;
  switch (parsed.status) {
    case RealStatus::Ok: value = parsed.value; break;
    case RealStatus::Invalid: RecordInvalidNumber(ChannelFailure(channel)); break;
    case RealStatus::Overflow: RecordOverflow(ChannelFailure(channel)); break;
  }
  return true;
}

}  // namespace veltra

#include "profile/read_real.h"

#include "profile/real_parse.h"

namespace veltra {

bool ReadReal(ReadChannel& channel, double& value) {
  int next = PeekByte(channel);
  while (next >= 0 && next <= ' ') {
    if (next == '\n' || next == kCtrlZ) return false;
    if (next == '\r' && PeekSecondByte(channel) == '\n') return false;
    ++channel.next;
    next = PeekByte(channel);
  }
  if (next < 0) return false;

  char token[kRealTokenLength];
  std::size_t length = 0;
  // The whole token is usually in the buffer already; copy it in one sweep.
  while (length < kRealTokenLength && next > ' ') {
    token[length++] = static_cast<char>(next);
    ++channel.next;
    next = PeekByte(channel);
  }
  const RealParse parsed = ParseReal(token, token + length);
  value = 0;
  switch (parsed.status) {
    case RealStatus::Ok: value = parsed.value; break;
    case RealStatus::Invalid: RecordIoFailure(*channel.failure, kInvalidNumber); break;
    case RealStatus::Overflow: RecordOverflow(*channel.failure); break;
  }
  return true;
}

}  // namespace veltra

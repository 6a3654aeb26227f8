#include "profile/read_real.h"

#include "profile/number/real_parse.h"

namespace veltra {

namespace {

void StoreParsed(ReadChannel& channel, const char* first, const char* last, double& value) {
  const RealParse parsed = ParseReal(first, last);
  value = 0;
  switch (parsed.status) {
    case RealStatus::Ok: value = parsed.value; break;
    case RealStatus::Invalid: RecordIoFailure(*channel.failure, kInvalidNumber); break;
    case RealStatus::Overflow: RecordOverflow(*channel.failure); break;
  }
}

// The general path, byte by byte through the channel, for a token that may reach past the
// buffered bytes.
bool ReadRealByBytes(ReadChannel& channel, double& value) {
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
  while (length < kRealTokenLength && next > ' ') {
    token[length++] = static_cast<char>(next);
    ++channel.next;
    next = PeekByte(channel);
  }
  StoreParsed(channel, token, token + length, value);
  return true;
}

}  // namespace

bool ReadReal(ReadChannel& channel, double& value) {
  // Nearly every token lies whole in the buffer with the byte after it: it is found and parsed
  // there. Whatever reaches the end of the buffered bytes goes the general way, which refills.
  const char* const buffer = channel.buffer.get();
  const char* const end = buffer + channel.end;
  const char* p = buffer + channel.next;
  for (; p != end && static_cast<unsigned char>(*p) <= ' '; ++p) {
    if (*p == '\n' || *p == kCtrlZ) break;
    if (*p == '\r' && (p + 1 == end || p[1] == '\n')) break;  // a line end, or maybe one
  }
  const char* const first = p;
  const char* const limit = end - first > static_cast<std::ptrdiff_t>(kRealTokenLength)
                                ? first + kRealTokenLength
                                : end;
  while (p != limit && static_cast<unsigned char>(*p) > ' ') ++p;
  if (p == first || p == end) {
    // No token yet: a line end, or the end of the buffer. Or a token up to the buffer's end.
    channel.next = static_cast<std::size_t>(first - buffer);
    return ReadRealByBytes(channel, value);
  }
  channel.next = static_cast<std::size_t>(p - buffer);
  StoreParsed(channel, first, p, value);
  return true;
}

int ReadRealsOfLine(ReadChannel& channel, std::string_view line, double* values, int count) {
  // Such a line holds no line end and no Ctrl-Z: every byte up to code 32 separates tokens.
  const char* p = line.data();
  const char* const end = p + line.size();
  int found = 0;
  while (found < count) {
    while (p != end && static_cast<unsigned char>(*p) <= ' ') ++p;
    if (p == end) break;
    const char* const first = p;
    const char* const limit =
        end - p > static_cast<std::ptrdiff_t>(kRealTokenLength) ? p + kRealTokenLength : end;
    while (p != limit && static_cast<unsigned char>(*p) > ' ') ++p;
    StoreParsed(channel, first, p, values[found++]);
  }
  return found;
}

}  // namespace veltra

#include "textio/read_channel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// FindControlByte reads eight bytes as one word and takes the lowest byte as the first.
static_assert(std::endian::native == std::endian::little,
              "the line scan assumes a little-endian machine");

namespace veltra {

void InitReadChannel(ReadChannel& channel, Failure& failure, std::size_t capacity) {
  channel.failure = &failure;
  channel.capacity = capacity;
  channel.buffer = std::make_unique<char[]>(capacity);
  channel.next = channel.end = 0;
  channel.passed = 0;
  channel.exhausted = false;
}

void OpenForReading(ReadChannel& channel, std::string_view path) {
  channel.path.assign(path);
  channel.next = channel.end = 0;
  channel.passed = 0;
  channel.exhausted = false;
  if (const platform::SystemError error = platform::OpenForReading(path, channel.file)) {
    RecordOpenFailure(*channel.failure, error, path);
    channel.exhausted = true;  // a failed channel reads as empty until the check stops the run
    return;
  }
  channel.open = true;
}

void AttachReadChannel(ReadChannel& channel, platform::File file) {
  channel.file = file;
  channel.open = true;
  channel.next = channel.end = 0;
  channel.passed = 0;
  channel.exhausted = false;
}

bool ReadsRegularFile(const ReadChannel& channel) {
  return channel.open && platform::IsRegularFile(channel.file);
}

void CloseChannel(ReadChannel& channel) {
  if (!channel.open) return;
  channel.open = false;
  channel.next = channel.end = 0;
  channel.exhausted = true;
  const platform::SystemError error = platform::Close(channel.file);
  if (error) RecordIoFailure(*channel.failure, error, channel.path);
}

void HoldText(ReadChannel& channel, std::string_view text) {
  if (channel.capacity < text.size()) {
    channel.buffer = std::make_unique<char[]>(text.size());
    channel.capacity = text.size();
  }
  std::memcpy(channel.buffer.get(), text.data(), text.size());
  channel.next = 0;
  channel.end = text.size();
  channel.passed = 0;
  channel.exhausted = true;
}

std::size_t FillReadBuffer(ReadChannel& channel, std::size_t count) {
  if (count > channel.capacity) count = channel.capacity;
  while (channel.end - channel.next < count && !channel.exhausted) {
    if (channel.next > 0) {
      // Keep the unread bytes, moved to the front, so a look-ahead can straddle two blocks.
      const std::size_t unread = channel.end - channel.next;
      std::memmove(channel.buffer.get(), channel.buffer.get() + channel.next, unread);
      channel.passed += channel.next;
      channel.next = 0;
      channel.end = unread;
    }
    std::size_t got = 0;
    platform::SystemError error;
    if (channel.open) {
      error = platform::Read(channel.file, channel.buffer.get() + channel.end,
                             channel.capacity - channel.end, got);
    }
    if (error) RecordIoFailure(*channel.failure, error, channel.path);
    if (error || got == 0) channel.exhausted = true;
    channel.end += got;
  }
  return channel.end - channel.next;
}

bool SkipSpace(ReadChannel& channel) {
  int next = PeekByte(channel);
  while (next >= 0 && next <= ' ' && next != kCtrlZ) {
    ++channel.next;
    next = PeekByte(channel);
  }
  return next > ' ';
}

bool SkipSpaceInLine(ReadChannel& channel) {
  int next = PeekByte(channel);
  while (next >= 0 && next <= ' ') {
    if (next == '\n' || next == kCtrlZ) return false;
    if (next == '\r' && PeekSecondByte(channel) == '\n') return false;
    ++channel.next;
    next = PeekByte(channel);
  }
  return next > ' ';
}

std::string_view TakeToken(ReadChannel& channel, std::size_t limit, char* scratch) {
  // In place when the run ends inside the buffered bytes: at a separator or after `limit`.
  const char* const first = channel.buffer.get() + channel.next;
  const std::size_t buffered = channel.end - channel.next;
  const std::size_t room = std::min(limit, buffered);
  std::size_t length = static_cast<std::size_t>(TokenEnd(first, first + room) - first);
  if (length < buffered) {
    channel.next += length;
    return {first, length};
  }
  // The run reaches the end of the buffered bytes: byte by byte, refilling.
  length = 0;
  for (int next; length < limit && (next = PeekByte(channel)) > ' '; ++channel.next)
    scratch[length++] = static_cast<char>(next);
  return {scratch, length};
}

std::size_t ReadFieldChars(ReadChannel& channel, char* out, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity) {
    if (channel.next == channel.end && FillReadBuffer(channel, 1) == 0) break;
    // The run of buffered bytes above Ctrl-Z goes in one copy: none of them ends the field or is
    // dropped. Only the byte after the run needs a look.
    const char* const first = channel.buffer.get() + channel.next;
    const std::size_t room = std::min(capacity - length, channel.end - channel.next);
    std::size_t run = 0;
    while (run < room && static_cast<unsigned char>(first[run]) > kCtrlZ) ++run;
    std::memcpy(out + length, first, run);
    length += run;
    channel.next += run;
    if (run == room) continue;  // the field is full, or the buffer needs more data

    const char next = first[run];
    if (next == '\n' || next == kCtrlZ) break;
    if (next == '\r') {
      if (PeekSecondByte(channel) == '\n') break;
      ++channel.next;  // a lone CR is dropped
      continue;
    }
    out[length++] = next;
    ++channel.next;
  }
  return length;
}

std::string ReadRestOfLine(ReadChannel& channel) {
  std::string text;
  char piece[256];
  for (;;) {
    const std::size_t length = ReadFieldChars(channel, piece, sizeof piece);
    text.append(piece, length);
    if (length < sizeof piece) return text;
  }
}

std::string ReadLineHead(ReadChannel& channel, std::size_t most) {
  std::string text;
  char piece[256];
  for (;;) {
    const std::size_t length = ReadFieldChars(channel, piece, sizeof piece);
    if (text.size() < most) text.append(piece, std::min(length, most - text.size()));
    if (length < sizeof piece) return text;
  }
}

LinePieceEnd TakeLinePiece(ReadChannel& channel, std::string_view& piece) {
  if (channel.end - channel.next < 2) FillReadBuffer(channel, 2);
  const char* const first = channel.buffer.get() + channel.next;
  const std::size_t size = channel.end - channel.next;
  if (size == 0) {
    piece = {};
    return LinePieceEnd::DataEnd;
  }
  if (const void* lf = std::memchr(first, '\n', size)) {
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - first);
    channel.next += length + 1;
    if (length != 0 && first[length - 1] == '\r') --length;
    piece = {first, length};
    return LinePieceEnd::LineEnd;
  }
  // A final CR is held back only behind other bytes, so the piece is never empty (a buffer of one
  // byte gives it as it is).
  std::size_t length = size;
  if (length > 1 && first[length - 1] == '\r' && !channel.exhausted) --length;
  channel.next += length;
  piece = {first, length};
  return channel.exhausted && channel.next == channel.end ? LinePieceEnd::DataEnd
                                                          : LinePieceEnd::InLine;
}

namespace read_channel_detail {

void SkipLineInBuffer(ReadChannel& channel) {
  for (;;) {
    if (channel.next == channel.end && FillReadBuffer(channel, 1) == 0) return;
    const char* first = channel.buffer.get() + channel.next;
    const std::size_t size = channel.end - channel.next;
    const char* lineEnd = static_cast<const char*>(std::memchr(first, '\n', size));
    const std::size_t span = lineEnd ? static_cast<std::size_t>(lineEnd - first) + 1 : size;
    if (const void* ctrlZ = std::memchr(first, kCtrlZ, span)) {
      channel.next += static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - first) + 1;
      return;
    }
    channel.next += span;
    if (lineEnd) return;
  }
}

}  // namespace read_channel_detail

namespace {

// The bytes below 0x20 of an 8-byte word, as the top bit of each: exact, since no addition
// carries out of its byte.
inline std::uint64_t ControlBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  constexpr std::uint64_t kTop = 0x8080808080808080;
  return ~(((word & kLow7) + 0x6060606060606060) | word) & kTop;
}

// The first byte below 0x20 in [p, end), or end.
inline const char* FindControlByte(const char* p, const char* end) {
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (const std::uint64_t found = ControlBytes(word)) {
      return p + (std::countr_zero(found) >> 3);
    }
  }
  while (p != end && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

}  // namespace

bool PeekBufferedLine(ReadChannel& channel, std::string_view& line, std::size_t lookahead) {
  if (channel.end - channel.next < lookahead && !channel.exhausted) {
    FillReadBuffer(channel, lookahead);
  }
  const char* const first = channel.buffer.get() + channel.next;
  const char* const end = channel.buffer.get() + channel.end;
  // Eight bytes at a time up to the first control character, which is nearly always the line
  // end; a tab or another control character is passed over as text.
  for (const char* p = first;; ++p) {
    p = FindControlByte(p, end);
    if (p == end || *p == kCtrlZ) return false;
    if (*p == '\r') {
      if (p + 1 == end || p[1] != '\n') return false;  // a lone CR, or the buffer ends here
    } else if (*p != '\n') {
      continue;
    }
    line = std::string_view(first, static_cast<std::size_t>(p - first));
    return true;
  }
}

}  // namespace veltra

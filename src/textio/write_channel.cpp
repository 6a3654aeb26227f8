/*
 * Collects text in a fixed buffer and passes it on to a file or the console when the buffer fills
 * or a flush is asked for. InitWriteChannel must run first, since it supplies the buffer and the
 * failure record; CreateForWriting or AttachFile then gives the channel a file. Errors are not
 * returned but recorded in the caller's Failure, which must outlive the channel's use.
 */
#include "textio/write_channel.h"

#include <algorithm>
#include <cstring>

namespace veltra {

void InitWriteChannel(WriteChannel& channel, Failure& failure, std::size_t capacity) {
  channel.failure = &failure;
  channel.capacity = capacity;
  channel.buffer = std::make_unique<char[]>(capacity);
  channel.used = 0;
}

namespace {

void Create(WriteChannel& channel, std::string_view path) {
  channel.used = 0;
  channel.written = 0;
  channel.writtenOutTo = 0;
  channel.path.assign(path);
  channel.ownsFile = true;
  const platform::SystemError error = platform::CreateForWriting(path, channel.file);
  if (error) {
    RecordOpenFailure(*channel.failure, error, path);
    return;
  }
  channel.open = true;
}

}  // namespace

void CreateForWriting(WriteChannel& channel, std::string_view path) {
  Create(channel, path);
}

void AttachFile(WriteChannel& channel, platform::File file, std::string_view path) {
  channel.used = 0;
  channel.written = 0;
  channel.writtenOutTo = 0;
  channel.path.assign(path);
  channel.file = file;
  // The caller keeps the file: CloseChannel flushes the text but leaves the handle open.
  channel.ownsFile = false;
  channel.open = true;
}

void FlushChannel(WriteChannel& channel) {
  if (channel.used == 0) return;
  platform::SystemError error;
  if (channel.isConsole) {
    error = platform::WriteConsoleText(channel.buffer.get(), channel.used, channel.consoleKind);
  } else {
    // Text for a channel that never opened is dropped; its failure is already recorded.
    if (channel.open) error = platform::Write(channel.file, channel.buffer.get(), channel.used);
    if (channel.open && !error) {
      channel.written += channel.used;
      // Zero turns this off. With 100 and flushes of 64 bytes, the second flush reaches 128 and
      // starts write-out of bytes 0 to 128; the next range begins at 128.
      if (channel.writeOutEvery > 0 &&
          channel.written - channel.writtenOutTo >= channel.writeOutEvery) {
        platform::StartWriteOut(channel.file, channel.writtenOutTo,
                                channel.written - channel.writtenOutTo);
        channel.writtenOutTo = channel.written;
      }
    }
  }
  // Emptied even after an error, so WriteTextInPieces always gets room again and its loop ends.
  channel.used = 0;
  if (error) RecordIoFailure(*channel.failure, error, channel.path);
}

void CloseChannel(WriteChannel& channel) {
  if (!channel.open) return;
  FlushChannel(channel);
  // Cleared only after the flush, which drops a file's text once this is false.
  channel.open = false;
  if (!channel.ownsFile) return;
  const platform::SystemError error = platform::Close(channel.file);
  if (error) RecordIoFailure(*channel.failure, error, channel.path);
}

namespace write_channel_detail {

// The capacity must be above zero, or no piece would ever fit.
void WriteTextInPieces(WriteChannel& channel, std::string_view text) {
  while (!text.empty()) {
    if (channel.used == channel.capacity) FlushChannel(channel);
    const std::size_t piece = std::min(text.size(), channel.capacity - channel.used);
    std::memcpy(channel.buffer.get() + channel.used, text.data(), piece);
    channel.used += piece;
    text.remove_prefix(piece);
  }
}

void EndConsoleLine(WriteChannel& channel) {
  WriteText(channel, "\r\n");
  if (channel.consoleKind == platform::StreamKind::Console) FlushChannel(channel);
}

}  // namespace write_channel_detail

void WriteInteger(WriteChannel& channel, std::int64_t value, int width) {
  char digits[24];
  char* first = digits + sizeof digits;
  // Work on the negative magnitude so that the most negative value needs no special case.
  std::int64_t rest = value < 0 ? value : -value;
  // Digits are stored from the right: for -42, rest % 10 is -2, giving '2'. The body runs once for
  // 0.
  do {
    *--first = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--first = '-';
  const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - first);
  // The sign counts towards the width: -42 in width 5 gets two spaces. Longer numbers are not cut.
  for (std::size_t pad = length; pad < static_cast<std::size_t>(std::max(width, 0)); ++pad)
    WriteChar(channel, ' ');
  WriteText(channel, std::string_view(first, length));
}

}  // namespace veltra

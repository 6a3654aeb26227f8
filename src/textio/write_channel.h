// Writing channels: single-byte text collected in one buffer and written out in large blocks,
// when the buffer fills and at close. A failure of that writing (a full disk) records the system's
// error number, so it shows at a later check than the statement whose text failed, at the latest
// at the check after the close. Every line written ends with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/platform.h"

namespace veltra {

struct WriteChannel {
  platform::File file;
  bool open = false;
  bool ownsFile = true;  // false for a file attached (AttachFile): closing leaves it open
  Failure* failure = nullptr;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  // Standard output: its text goes through the console conversion, and on a console every line
  // end writes the pending text out.
  bool isConsole = false;
  platform::StreamKind consoleKind = platform::StreamKind::Redirected;
  std::string path;  // of the file created, recorded with a failure of its writing
  // With writeOutEvery > 0, each time that many bytes more have been written the system is
  // asked to start writing them out to the disk (platform::StartWriteOut), in one range from
  // where the last such range ended.
  std::uint64_t writeOutEvery = 0;
  std::uint64_t written = 0;       // bytes written into the file
  std::uint64_t writtenOutTo = 0;  // the end of the last range given to StartWriteOut
};

inline constexpr std::size_t kWriteBufferSize = 256 * 1024;
// The most that text put together in place (BufferRoom, PlaceText) may take, scratch room
// included.
inline constexpr std::size_t kMaxReserve = 512;

void InitWriteChannel(WriteChannel& channel, Failure& failure,
                      std::size_t capacity = kWriteBufferSize);

// Creates `path` empty, replacing any file of that name; a failure records its condition, with
// the system's number, and the path.
void CreateForWriting(WriteChannel& channel, std::string_view path);
// From now on the channel writes into `file`, open already and owned by another (the temporary
// of a set of outputs, output_set.h), from its first byte; a failure names `path`. Closing the
// channel writes the text out and leaves the file open.
void AttachFile(WriteChannel& channel, platform::File file, std::string_view path);
// Writes out the buffer, then closes the file (an attached one stays open).
void CloseChannel(WriteChannel& channel);

// From now on the channel records its failures in `failure`.
inline void RecordFailuresIn(WriteChannel& channel, Failure& failure) {
  channel.failure = &failure;
}
// From now on a failure of the channel's writing names `name`: a file written under a temporary
// name is named as what it is to become.
inline void NameInFailures(WriteChannel& channel, std::string_view name) {
  channel.path.assign(name);
}
// From now on the system is asked to start writing the text out to the disk every `bytes` bytes
// (writeOutEvery).
inline void WriteOutEvery(WriteChannel& channel, std::uint64_t bytes) {
  channel.writeOutEvery = bytes;
}

// Writes the buffered text out now.
void FlushChannel(WriteChannel& channel);

// Room for `count` bytes at the end of the buffer, or nullptr when fewer are left; the caller
// fills some of it and passes the number used to Commit. Nothing is written out here: the buffer
// is written out only when it is full (or flushed), as byte-by-byte writing would do it.
inline char* BufferRoom(WriteChannel& channel, std::size_t count) {
  if (channel.capacity - channel.used < count) [[unlikely]]
    return nullptr;
  return channel.buffer.get() + channel.used;
}
inline void Commit(WriteChannel& channel, std::size_t count) { channel.used += count; }

namespace write_channel_detail {
void WriteTextInPieces(WriteChannel& channel, std::string_view text);
void EndConsoleLine(WriteChannel& channel);
}  // namespace write_channel_detail

// Writes the bytes of `text` and nothing else: no padding, quoting or escaping.
inline void WriteText(WriteChannel& channel, std::string_view text) {
  if (channel.capacity - channel.used >= text.size()) [[likely]] {
    if (!text.empty()) std::memcpy(channel.buffer.get() + channel.used, text.data(), text.size());
    channel.used += text.size();
    return;
  }
  write_channel_detail::WriteTextInPieces(channel, text);
}
inline void WriteChar(WriteChannel& channel, char c) {
  if (channel.used == channel.capacity) [[unlikely]]
    FlushChannel(channel);
  channel.buffer[channel.used++] = c;
}

// Text put together in place: PlaceText gives room for `bound` bytes (at most kMaxReserve),
// straight in the buffer when that many are left there and otherwise in the caller's `scratch`
// (kMaxReserve bytes); the caller writes its text from the returned pointer and hands its end to
// PlacedText, which commits the text in the buffer or writes it from the scratch area. `bound`
// covers all the caller may write, beyond its text too.
inline char* PlaceText(WriteChannel& channel, std::size_t bound, char* scratch) {
  char* const room = BufferRoom(channel, bound);
  return room != nullptr ? room : scratch;
}
inline void PlacedText(WriteChannel& channel, const char* first, const char* last,
                       const char* scratch) {
  const std::size_t size = static_cast<std::size_t>(last - first);
  if (first != scratch) [[likely]] {
    Commit(channel, size);
    return;
  }
  WriteText(channel, std::string_view(first, size));
}

// A whole number in decimal: "-" before a negative one, no "+", no leading zeros, no grouping;
// blanks on the left up to `width`, which is a minimum (0: no padding).
void WriteInteger(WriteChannel& channel, std::int64_t value, int width);

// Writes CR LF; on a console it also writes the pending text out.
inline void EndLine(WriteChannel& channel) {
  if (channel.isConsole) [[unlikely]] {
    write_channel_detail::EndConsoleLine(channel);
    return;
  }
  WriteText(channel, "\r\n");
}

}  // namespace veltra

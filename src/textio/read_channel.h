// Reading channels: single-byte text read front to back through one buffer, filled in large
// blocks.
//
// The text model every reader relies on:
// - A line ends at LF or at the pair CR LF. A CR not followed by LF is no line end.
// - A Ctrl-Z (byte 26) ends the data, as the physical end does; only SkipLine steps over it.
// - Reading at or past the end of the data is never a failure: fields come back empty.
// - No byte-order mark is recognised: its bytes are ordinary characters.
// Every operation records a failure in the channel's Failure instead of returning one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/platform.h"
#include "textio/text_field.h"

namespace veltra {

inline constexpr char kCtrlZ = 26;
inline constexpr std::size_t kFileBufferSize = 256 * 1024;
// How much of the buffer PeekBufferedLine keeps ahead: a line up to this long is always seen
// whole, wherever it falls in the file.
inline constexpr std::size_t kBufferedLineLookahead = 4096;

struct ReadChannel {
  platform::File file;
  bool open = false;
  Failure* failure = nullptr;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t next = 0;    // the unread bytes are buffer[next, end)
  std::size_t end = 0;
  bool exhausted = false;  // the system has reported the end of the data (or failed)
  std::uint64_t passed = 0;  // the bytes of the file before buffer[0]
  std::string path;          // of the file opened, recorded with a failure of its reading
};

// How many bytes of the file have been consumed: for a progress display.
inline std::uint64_t ReadPosition(const ReadChannel& channel) {
  return channel.passed + channel.next;
}

// Gives the channel its buffer and the Failure it records into. `capacity` 1 reads byte by byte,
// so that a reader consumes no more of a shared stream than it uses (the console waits).
void InitReadChannel(ReadChannel& channel, Failure& failure,
                     std::size_t capacity = kFileBufferSize);

// Opens `path` for reading from its first byte; a failure records its condition, with the
// system's number, and the path.
void OpenForReading(ReadChannel& channel, std::string_view path);
// Attaches an already open stream (standard input).
void AttachReadChannel(ReadChannel& channel, platform::File file);
void CloseChannel(ReadChannel& channel);
// True when the channel reads an open file that can be read again from its first byte (a file
// on a disk, not a pipe, a FIFO or a device: platform::IsRegularFile).
bool ReadsRegularFile(const ReadChannel& channel);
// Puts `text` in the channel's buffer, as if a file holding it had been read whole: reading
// starts at its first byte, and the data ends after its last one. For benchmarks, which measure
// the passes on text held in memory.
void HoldText(ReadChannel& channel, std::string_view text);

// Reads more data so that at least `count` unread bytes are buffered, unless the data ends
// first. Returns the number of unread bytes buffered. `count` is at most the capacity.
std::size_t FillReadBuffer(ReadChannel& channel, std::size_t count);

// The next byte (0 to 255), or -1 at the physical end. A Ctrl-Z comes back as 26.
inline int PeekByte(ReadChannel& channel) {
  if (channel.next < channel.end) [[likely]]
    return static_cast<unsigned char>(channel.buffer[channel.next]);
  if (FillReadBuffer(channel, 1) == 0) return -1;
  return static_cast<unsigned char>(channel.buffer[channel.next]);
}

// The byte after the next one, or -1 when there is none.
inline int PeekSecondByte(ReadChannel& channel) {
  if (channel.end - channel.next < 2 && FillReadBuffer(channel, 2) < 2) return -1;
  return static_cast<unsigned char>(channel.buffer[channel.next + 1]);
}

// The unread bytes that the buffer holds, as they stand, consuming nothing: for a reader that
// looks at the first bytes of a file (after FillReadBuffer) before it reads its first line.
inline std::string_view BufferedBytes(const ReadChannel& channel) {
  return {channel.buffer.get() + channel.next, channel.end - channel.next};
}

// Steps past the byte that PeekByte has just given; there must be one (PeekByte gave 0 to 255).
inline void SkipByte(ReadChannel& channel) { ++channel.next; }

// The Failure the channel records into: a reader that finds its text invalid (not a number)
// records that there too, so that the check after the statement stops the run.
inline Failure& ChannelFailure(ReadChannel& channel) { return *channel.failure; }

// Makes the channel record its failures in `failure` from now on: a pass that reads ahead of
// what it has written keeps a failure of its reading apart until it has written every line
// before the one that failed.
inline void RecordFailuresIn(ReadChannel& channel, Failure& failure) { channel.failure = &failure; }

// True when the next byte is the physical end or a Ctrl-Z. An unread line end still counts as a
// character, so this becomes true only after the last line has been passed with SkipLine.
inline bool AtEndOfFile(ReadChannel& channel) {
  const int next = PeekByte(channel);
  return next < 0 || next == kCtrlZ;
}

// Reads at most `capacity` characters of the current line into `out` and returns how many. Stops
// before a line end, a Ctrl-Z or the end of the data, never consuming the line end; a CR not
// followed by LF is dropped (neither stored nor counted).
std::size_t ReadFieldChars(ReadChannel& channel, char* out, std::size_t capacity);

template <std::size_t N>
void ReadField(ReadChannel& channel, TextField<N>& field) {
  field.length = ReadFieldChars(channel, field.chars.data(), N);
}

// Reads the rest of the current line, without limit, stopping as ReadField does.
std::string ReadRestOfLine(ReadChannel& channel);
// The same, keeping only its first `most` characters: the rest of the line is read and passed
// over, so that the channel stands where ReadRestOfLine leaves it, however long the line.
std::string ReadLineHead(ReadChannel& channel, std::size_t most);

// Tokens: runs of characters above code 32, which every character of code 32 or below (blank,
// tab, CR, LF, NUL and the other control characters) separates.
//
// SkipSpace passes over every character of code 32 or below but Ctrl-Z, across any number of
// line ends. SkipSpaceInLine passes over them only up to the end of the current line: it stops
// before LF, CR LF or Ctrl-Z (a lone CR is passed like a blank). Both stop at the end of the data
// and return true when a token follows, false when none does before the end of the data (or,
// for SkipSpaceInLine, of the line).
bool SkipSpace(ReadChannel& channel);
bool SkipSpaceInLine(ReadChannel& channel);

// The longest token TakeToken takes.
inline constexpr std::size_t kMaxTokenLength = 64;

// The end of the token at `first`: its characters above code 32 up to `last` at most.
inline const char* TokenEnd(const char* first, const char* last) {
  while (first != last && static_cast<unsigned char>(*first) > ' ') ++first;
  return first;
}

// The same rule on text held in memory with no line end and no Ctrl-Z in it (a line that
// PeekBufferedLine gave): passes the characters of code 32 or below from `p` on, then takes the
// token that follows, at most `limit` characters, and leaves `p` after it. Empty, with `p` at
// `end`, when no further token stands before `end`.
inline std::string_view TakeTokenOf(const char*& p, const char* end, std::size_t limit) {
  while (p != end && static_cast<unsigned char>(*p) <= ' ') ++p;
  const char* const first = p;
  p = TokenEnd(first, static_cast<std::size_t>(end - first) > limit ? first + limit : end);
  return {first, static_cast<std::size_t>(p - first)};
}

// Takes the token that starts at the next byte: at most `limit` (1 to kMaxTokenLength)
// characters above code 32. It ends before the first character of code 32 or below, which stays
// unread, at the end of the data, or after its `limit`-th character, the rest of a longer run
// being left for the next token. The view is valid until the next operation on the channel: it
// points into the read buffer when the token and the byte after it stand there, otherwise into
// `scratch` (room for `limit` characters), where the token is copied as it is read. Empty when no
// token starts at the next byte.
std::string_view TakeToken(ReadChannel& channel, std::size_t limit, char* scratch);

namespace read_channel_detail {
void SkipLineInBuffer(ReadChannel& channel);
}  // namespace read_channel_detail

// Discards characters up to and including the next LF (a CR LF pair whole); a CR not followed by
// LF is discarded as an ordinary character. At a Ctrl-Z it steps over it and stops. At the end
// of the data it does nothing.
inline void SkipLine(ReadChannel& channel) {
  // Most lines are passed when only their line end is left of them.
  const char* const p = channel.buffer.get() + channel.next;
  const std::size_t left = channel.end - channel.next;
  if (left >= 2 && p[0] == '\r' && p[1] == '\n') {
    channel.next += 2;
    return;
  }
  if (left >= 1 && p[0] == '\n') {
    ++channel.next;
    return;
  }
  read_channel_detail::SkipLineInBuffer(channel);
}

// A line's bytes as they stand, for a reader that gives a lone CR or a Ctrl-Z a meaning of its
// own (VELTRA_BATCH's keyword reader): no byte is dropped and none ends the data but the physical
// end.
enum class LinePieceEnd {
  InLine,   // the line may go on past the piece: the next call gives more of it
  LineEnd,  // its LF (a CR LF pair whole) followed the piece and has been consumed
  DataEnd,  // the data ended after the piece
};

// Takes the next piece of the current line: the buffered bytes from the next one up to its line
// end or the end of the buffered bytes, a lone CR and a Ctrl-Z among them (a CR as the last of
// several buffered bytes is left for the next piece, where it may turn out to start a CR LF pair).
// Never empty but at the end of the data. The piece stays valid until the next operation on the
// channel.
LinePieceEnd TakeLinePiece(ReadChannel& channel, std::string_view& piece);

// Whole lines straight from the buffer, for the passes that go through a file line by line.
//
// When the current line lies whole in the buffer and holds nothing the text model treats
// specially (no CR but the one of a final CR LF, no Ctrl-Z), gives its characters without the
// line end and returns true; TakeBufferedLine(channel, line) then consumes them together with the
// line end, as ReadRestOfLine and SkipLine would. Otherwise returns false, having consumed
// nothing: at the end of the buffer or of the data, or for a line with a lone CR or a Ctrl-Z,
// the caller reads the line with the field operations instead. Refills the buffer first when
// fewer than `lookahead` bytes are left in it, so that only lines longer than that (or cut by
// the end of the data) miss this path.
// The line stays valid until the next operation on the channel.
bool PeekBufferedLine(ReadChannel& channel, std::string_view& line,
                      std::size_t lookahead = kBufferedLineLookahead);
inline void TakeBufferedLine(ReadChannel& channel, std::string_view line) {
  const std::size_t lineEnd = static_cast<std::size_t>(line.data() + line.size() -
                                                       channel.buffer.get());
  channel.next = lineEnd + (channel.buffer[lineEnd] == '\r' ? 2 : 1);
}

}  // namespace veltra

// The lines of an export read by its keywords, from its channel, one at a time: each line is
// peeked (kept until it is taken), then taken, which gives its role in the export's structure
// (keyword_export.h). A pass that wants every line of the export, or only its surface points,
// goes through them this way; nothing here knows what the caller makes of them.
//
// How a line is read:
// - A line that the read buffer holds whole and plain (no lone CR, no Ctrl-Z) with a text of at
//   most kMaxExportLine bytes is given as it stands in the buffer: nearly every line.
// - Any other line is condensed as it is read (condensed_line.h): its blanks that carry no meaning
//   shortened, its text kept up to kMaxExportLine bytes and cut there, the rest passed over.
//   Every byte counts as it stands: a CR not followed by LF is a blank of the line.
// - A Ctrl-Z (byte 26) as the very last byte of the export ends it, as the end of old DOS text;
//   a Ctrl-Z with any byte after it fails the export at its line, where it would cut it short.
// - A NUL byte fails the export at its line wherever it stands, in a line of any length, kept or
//   passed over: no text export holds one, so that a file of NULs fails at its first line.
// - The first bytes of the export are looked at before its first line: a file that is no
//   single-byte text (UTF-16 or UTF-32, a gzip or zip archive, an executable) or whose lines
//   end with CR alone fails at line 1, with what it is and what to do.
// Every failure is recorded in the reader's failure record (that of the channel), with its line;
// after it no line is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/condensed_line.h"
#include "export/keyword_export.h"
#include "textio/failure.h"
#include "textio/read_channel.h"

namespace veltra {

// The line that PeekExportLine gives, without its line end (a CR before the LF dropped).
struct ExportLine {
  std::string_view text;  // valid until the next PeekExportLine after it was taken
  bool cut = false;       // the condensed head of a longer text (TakeCutExportLine)
  bool buffered = false;  // it stands whole in the read buffer, which taking it moves past
  // A cut line kept whole besides, in KeywordReader::wholeLine: a WATER ELEVATION: line, whose
  // value holds one number per profile, as long as the profiles make it (IsKeptWhole).
  bool whole = false;
};

// Whether a line whose text is longer than kMaxExportLine is kept whole besides its condensed
// head: `head` is its start; a WATER ELEVATION: keyword line. One longer than kMaxWholeLine (far
// beyond any count of profiles) is not: it goes on as its condensed head alone.
bool IsKeptWhole(std::string_view head);
inline constexpr std::size_t kMaxWholeLine = 64 * 1024 * 1024;

struct KeywordReader {
  KeywordReader(ReadChannel& exportFile, Failure& failure) : in(exportFile), readFailure(failure) {}

  ReadChannel& in;       // the export, at its first line
  Failure& readFailure;  // the record `in` records its failures in; the export's faults too
  KeywordExport exportState;
  std::uint64_t lineNumber = 0;  // of the last line taken
  bool started = false;          // the first bytes have been looked at
  bool ended = false;            // no line follows: the export has ended or failed
  bool endOfData = false;        // it ended at the end of its data, its last checks made
  bool peeked = false;           // `line` is the next line, not taken yet
  ExportLine line;
  CondensedLine longLine;  // the peeked line when it is not given from the buffer
  std::string wholeLine;   // the peeked line whole, where line.whole says so
};

namespace keyword_reader_detail {
bool PeekOtherLine(KeywordReader& reader);
}  // namespace keyword_reader_detail

// Makes the next line of the export `reader.line`, unless it is that already: true when there
// is one, false when none follows: at the end of the data, the export's last checks made
// (FinishExport, a fault recorded), or after a failure (recorded).
inline bool PeekExportLine(KeywordReader& reader) {
  if (reader.peeked) return true;
  std::string_view text;
  if (reader.started && !HasFailed(reader.readFailure) && PeekBufferedLine(reader.in, text) &&
      text.size() <= kMaxExportLine) [[likely]] {
    reader.line = {text, false, true};
    reader.peeked = true;
    return true;
  }
  return keyword_reader_detail::PeekOtherLine(reader);
}

// The way of nearly every line of an export: when the next line is a point of the open
// section's surface line that stands whole and plain in the read buffer, with a text of at most
// `room` bytes, takes it (TakeSurfacePoint: told apart at its first bytes), sets `text` to it
// (valid until the next operation on the reader) and returns true. Any other line is peeked
// (PeekExportLine) and left for TakePeekedLine: false.
inline bool TakeBufferedSurfacePoint(KeywordReader& reader, std::size_t room,
                                     std::string_view& text) {
  if (reader.peeked || !reader.started || HasFailed(reader.readFailure)) [[unlikely]]
    return false;
  if (!PeekBufferedLine(reader.in, text) || text.size() > kMaxExportLine) [[unlikely]]
    return false;
  if (text.size() > room || !TakeSurfacePoint(reader.exportState, text)) {
    reader.line = {text, false, true};
    reader.peeked = true;
    return false;
  }
  ++reader.lineNumber;
  TakeBufferedLine(reader.in, text);
  return true;
}

// Takes the line that PeekExportLine gave and gives its role; a fault of the export it finds is
// recorded with its line (the role is then Failed). `reader.line.text` stays valid until the
// next PeekExportLine.
inline ExportLineRole TakePeekedLine(KeywordReader& reader) {
  reader.peeked = false;
  const ExportLine& line = reader.line;
  const std::uint64_t lineNumber = ++reader.lineNumber;
  ExportLineRole role;
  if (line.cut) {
    role = TakeCutExportLine(reader.exportState, line.text, lineNumber);
  } else if (TakeSurfacePoint(reader.exportState, line.text)) {
    role = ExportLineRole::SurfacePoint;  // nearly every line: told apart at its first bytes
  } else {
    role = TakeExportLine(reader.exportState, line.text, lineNumber);
  }
  if (line.buffered) TakeBufferedLine(reader.in, line.text);
  if (role == ExportLineRole::Failed) {
    RecordFormatFailure(reader.readFailure, reader.exportState.fault.line,
                        reader.exportState.fault.message);
  }
  return role;
}

// What the first bytes of a file say it is, when it is no single-byte text with LF or CR LF
// line ends that could be an export: the fault's message, else empty. `first` is the file's
// first bytes as far as they are read (up to kExportStartBytes).
inline constexpr std::size_t kExportStartBytes = 4096;
std::string_view FileKindFault(std::string_view first);

}  // namespace veltra

// A line of an export as the keyword reader judges it, whatever its length: its runs of blanks
// that carry no meaning (keyword_line.h) shortened to one blank, its other bytes as they stand.
//
// Those runs are the blanks before the line's text, the blanks after it, and on a keyword line
// (after its leading blanks an ASCII letter, then keyword bytes up to a ":") the blanks between
// the colon and the value. Each becomes one blank byte: a NUL when the run held one (so that the
// NUL check of the reader still sees it), a space otherwise. Every other byte, the blanks inside
// the text included, stays as it is. So ParseKeywordLine, ParseSurfacePoint and TakeExportLine
// give the condensed line what they give the line itself.
//
// The text, the condensed line without the blank at either end, is kept up to kMaxExportLine
// bytes; a longer one is cut there (`cut`), and the rest of the line is only passed over.
// The line comes in pieces, in order, so that a line of any length needs no more room.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace veltra {

// The longest text of a line that the keyword reader reads whole: a surface point line with a
// longer text fails the export.
inline constexpr std::size_t kMaxExportLine = 4096;
// The longest condensed line: the text and a blank at either end.
inline constexpr std::size_t kMaxCondensedLine = kMaxExportLine + 2;

struct CondensedLine {
  std::unique_ptr<char[]> bytes = std::make_unique<char[]>(kMaxCondensedLine);
  std::size_t size = 0;
  // Where the line stands.
  enum class Zone {
    Leading,     // no text yet
    Keyword,     // in what may be the keyword of a keyword line
    AfterColon,  // after the colon of a keyword line, before its value
    Text,        // anywhere else in the text
  } zone = Zone::Leading;
  bool inRun = false;        // the last byte was a blank
  std::size_t runStart = 0;  // where that run of blanks starts in `bytes`
  bool runHasNul = false;
  bool cut = false;  // the text is longer than kMaxExportLine
};

// Makes `line` empty, ready for the pieces of the next line.
void StartCondensedLine(CondensedLine& line);
// Appends the next piece of the line (no line end in it).
void AddLinePiece(CondensedLine& line, std::string_view piece);
// After the last piece: the condensed line, cut when `line.cut` is set. Valid until the next
// StartCondensedLine.
std::string_view FinishCondensedLine(CondensedLine& line);

}  // namespace veltra

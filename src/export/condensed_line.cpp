#include "export/condensed_line.h"

#include "export/keyword_line.h"

namespace veltra {
namespace {

inline void Put(CondensedLine& line, char c) {
  if (line.size == kMaxCondensedLine) {
    line.cut = true;
    return;
  }
  line.bytes[line.size++] = c;
}

// The run of blanks that has just ended becomes one blank.
inline void ShortenRun(CondensedLine& line) {
  line.size = line.runStart;
  Put(line, line.runHasNul ? '\0' : ' ');
}

}  // namespace

void StartCondensedLine(CondensedLine& line) {
  line.size = 0;
  line.zone = CondensedLine::Zone::Leading;
  line.inRun = false;
  line.cut = false;
}

void AddLinePiece(CondensedLine& line, std::string_view piece) {
  using Zone = CondensedLine::Zone;
  for (const char c : piece) {
    if (IsBlank(c)) {
      if (!line.inRun) {
        line.inRun = true;
        line.runStart = line.size;
        line.runHasNul = false;
      }
      line.runHasNul |= c == '\0';
      // Kept as it stands until the run ends: inside the text it stays so. A run that finds no
      // room is shortened later or cuts the text at the byte after it.
      if (line.size != kMaxCondensedLine) line.bytes[line.size++] = c;
      continue;
    }
    if (line.inRun) {
      line.inRun = false;
      if (line.zone == Zone::Leading || line.zone == Zone::AfterColon) ShortenRun(line);
    }
    switch (line.zone) {
      case Zone::Leading: line.zone = IsAsciiLetter(c) ? Zone::Keyword : Zone::Text; break;
      case Zone::Keyword:
        if (c == ':') {
          line.zone = Zone::AfterColon;
        } else if (!IsKeywordByte(c)) {
          line.zone = Zone::Text;
        }
        break;
      case Zone::AfterColon: line.zone = Zone::Text; break;
      case Zone::Text: break;
    }
    Put(line, c);
  }
}

std::string_view FinishCondensedLine(CondensedLine& line) {
  if (line.inRun) {
    line.inRun = false;
    ShortenRun(line);
  }
  // The text is the condensed line without its blank at either end.
  std::size_t text = line.size;
  if (text != 0 && IsBlank(line.bytes[0])) --text;
  if (text != 0 && line.zone != CondensedLine::Zone::Leading && IsBlank(line.bytes[line.size - 1]))
    --text;
  if (text > kMaxExportLine) line.cut = true;
  return {line.bytes.get(), line.size};
}

}  // namespace veltra

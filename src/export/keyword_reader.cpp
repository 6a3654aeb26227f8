#include "export/keyword_reader.h"

#include <cstring>

#include "export/keyword_line.h"

namespace veltra {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUtf32MarkFault =
    "the export is UTF-32 text (it starts with a UTF-32 byte-order mark): save it as ANSI or "
    "UTF-8 text";
constexpr std::string_view kUtf16PatternFault =
    "the export is UTF-16 text (a NUL byte beside each of its first characters): save it as "
    "ANSI or UTF-8 text";
constexpr std::string_view kUtf32PatternFault =
    "the export is UTF-32 text (three NUL bytes beside each of its first characters): save it "
    "as ANSI or UTF-8 text";
constexpr std::string_view kGzipFault =
    "the export is a gzip file (compressed), not text: unpack it first and give the export in it";
constexpr std::string_view kZipFault =
    "the export is a zip archive, not text: unpack it first and give the export in it";
constexpr std::string_view kElfFault =
    "the export is a program (an ELF executable), not text: give the export's text file";
constexpr std::string_view kWindowsProgramFault =
    "the export is a program (a Windows executable), not text: give the export's text file";
constexpr std::string_view kCrOnlyFault =
    "the export's lines end with CR alone (as in old Mac text), not with CR LF or LF: save it "
    "again with Windows (CR LF) or LF line ends, or export it again";
constexpr std::string_view kCtrlZFault =
    "a Ctrl-Z (end-of-file character) inside the export, with more text after it: remove it, or "
    "export again";

// How far into a Windows executable its header, which holds NUL bytes, reaches.
constexpr std::size_t kProgramHeaderBytes = 64;

bool HoldsNul(std::string_view text) {
  return !text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr;
}

bool End(KeywordReader& reader) {
  reader.ended = true;
  return false;
}

bool Fails(KeywordReader& reader, std::uint64_t line, std::string_view message) {
  RecordFormatFailure(reader.readFailure, line, message);
  return End(reader);
}

// The first bytes of the export, looked at before its first line: a file that is no export
// fails at line 1.
bool CheckStart(KeywordReader& reader) {
  FillReadBuffer(reader.in, kExportStartBytes);
  if (HasFailed(reader.readFailure)) return End(reader);
  const std::string_view kind = FileKindFault(BufferedBytes(reader.in));
  if (!kind.empty()) return Fails(reader, 1, kind);
  return true;
}

// Reads the current line, consuming it with its line end, into the reader's condensed line,
// piece by piece, every byte as it stands (a lone CR a blank of the line). False when there is
// no line to take: a Ctrl-Z as the last byte of the export at the start of a line, or a fault
// (a NUL byte in the line, a Ctrl-Z with any byte after it), recorded at the line.
// The line's pieces also go into wholeLine until it is clear whether the line is kept whole
// (IsKeptWhole, at its first colon or past what a text holds), and after that where it is.
struct WholeKeeping {
  std::string& whole;
  bool deciding = true;
  bool keep = false;
  void Add(std::string_view piece) {
    if (!deciding && !keep) return;
    if (whole.size() + piece.size() > kMaxWholeLine) {
      deciding = keep = false;
      whole.clear();
      whole.shrink_to_fit();
      return;
    }
    whole.append(piece);
    if (deciding && (whole.find(':') != std::string::npos || whole.size() > kMaxExportLine)) {
      deciding = false;
      keep = IsKeptWhole(whole);
      if (!keep) whole.clear();
    }
  }
  // A line still undecided holds no colon and is no longer than a text: it is not cut, and not
  // kept whole.
  bool Kept() const { return keep; }
};

bool ReadCondensedLine(KeywordReader& reader) {
  CondensedLine& line = reader.longLine;
  StartCondensedLine(line);
  reader.wholeLine.clear();
  WholeKeeping keeping{reader.wholeLine};
  const std::uint64_t lineNumber = reader.lineNumber + 1;
  bool any = false;  // a byte of the line before a Ctrl-Z
  for (;;) {
    std::string_view piece;
    const LinePieceEnd end = TakeLinePiece(reader.in, piece);
    if (HoldsNul(piece)) return Fails(reader, lineNumber, kNulByteFault);
    const void* const ctrlZ =
        piece.empty() ? nullptr : std::memchr(piece.data(), kCtrlZ, piece.size());
    if (ctrlZ == nullptr) {
      AddLinePiece(line, piece);
      keeping.Add(piece);
      if (end != LinePieceEnd::InLine) {
        reader.line.whole = keeping.Kept();
        return true;
      }
      any = true;
      continue;
    }
    const auto before = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - piece.data());
    const bool restOfPiece = before + 1 != piece.size();
    AddLinePiece(line, piece.substr(0, before));
    keeping.Add(piece.substr(0, before));
    reader.line.whole = keeping.Kept();
    any |= before != 0;
    if (restOfPiece || end == LinePieceEnd::LineEnd || PeekByte(reader.in) >= 0)
      return Fails(reader, lineNumber, kCtrlZFault);
    return any;
  }
}

}  // namespace

bool IsKeptWhole(std::string_view head) {
  KeywordLine keywordLine;
  return ParseKeywordLine(head, keywordLine) && IsKeyword(keywordLine.keyword, "WATER ELEVATION");
}

std::string_view FileKindFault(std::string_view first) {
  const auto startsWith = [first](std::string_view mark) { return first.starts_with(mark); };
  if (startsWith("\xFF\xFE\0\0"sv) || startsWith("\0\0\xFE\xFF"sv)) return kUtf32MarkFault;
  if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv)) return kUtf16MarkFault;
  if (first.size() >= 4) {
    // ASCII characters in UTF-16 or UTF-32 without a byte-order mark, in either byte order.
    const bool nul[4] = {first[0] == 0, first[1] == 0, first[2] == 0, first[3] == 0};
    if ((!nul[0] && nul[1] && nul[2] && nul[3]) || (nul[0] && nul[1] && nul[2] && !nul[3]))
      return kUtf32PatternFault;
    if ((!nul[0] && nul[1] && !nul[2] && nul[3]) || (nul[0] && !nul[1] && nul[2] && !nul[3]))
      return kUtf16PatternFault;
  }
  if (startsWith("\x1F\x8B"sv)) return kGzipFault;
  if (startsWith("PK\x03\x04"sv)) return kZipFault;
  if (startsWith("\x7F" "ELF"sv)) return kElfFault;
  if (startsWith("MZ"sv) && first.substr(0, kProgramHeaderBytes).find('\0') != first.npos)
    return kWindowsProgramFault;
  // Lines that end with CR alone: a CR with more text after it, and no LF anywhere.
  if (first.find('\n') == first.npos) {
    const std::size_t cr = first.find('\r');
    if (cr != first.npos && cr + 1 != first.size()) return kCrOnlyFault;
  }
  return {};
}

namespace keyword_reader_detail {

bool PeekOtherLine(KeywordReader& reader) {
  if (reader.ended) return false;
  if (!reader.started) {
    reader.started = true;
    if (!CheckStart(reader)) return false;
  }
  ReadChannel& in = reader.in;
  CondensedLine& longLine = reader.longLine;
  for (;;) {
    const bool atEnd = PeekByte(in) < 0;  // a Ctrl-Z is a byte of the line it stands in
    if (HasFailed(reader.readFailure)) return End(reader);
    if (atEnd) {
      reader.endOfData = true;
      if (!FinishExport(reader.exportState, reader.lineNumber)) {
        RecordFormatFailure(reader.readFailure, reader.exportState.fault.line,
                            reader.exportState.fault.message);
      }
      return End(reader);
    }
    std::string_view text;
    if (PeekBufferedLine(in, text)) {
      if (text.size() <= kMaxExportLine) {
        reader.line = {text, false, true};
        reader.peeked = true;
        return true;
      }
      // Longer than a text the reader keeps: condensed, as it would be read piece by piece.
      if (HoldsNul(text)) return Fails(reader, reader.lineNumber + 1, kNulByteFault);
      // Only a line that is cut is looked at for keeping whole (its blanks may condense it
      // to a text that is not).
      StartCondensedLine(longLine);
      AddLinePiece(longLine, text);
      const std::string_view condensed = FinishCondensedLine(longLine);
      const bool whole = longLine.cut && text.size() <= kMaxWholeLine &&
                         IsKeptWhole(text.substr(0, kMaxExportLine + 1));
      if (whole) reader.wholeLine.assign(text);
      TakeBufferedLine(in, text);
      reader.line = {condensed, longLine.cut, false, whole};
      reader.peeked = true;
      return true;
    }
    if (!ReadCondensedLine(reader)) {
      // A line the buffer does not hold whole, or one with a lone CR or a Ctrl-Z.
      if (reader.ended) return false;
      continue;  // a Ctrl-Z as the last byte: the end follows
    }
    const bool whole = reader.line.whole;
    reader.line = {FinishCondensedLine(longLine), longLine.cut, false, whole && longLine.cut};
    reader.peeked = true;
    return true;
  }
}

}  // namespace keyword_reader_detail

}  // namespace veltra

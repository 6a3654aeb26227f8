#include "tables/keyword_source.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace veltra {

namespace {

HeadingText HeadingInForce(const KeywordSource& source) {
  if (!source.anyHeading) return {};
  return {ChunkLineKind::SectionHeading, source.csvRiver, source.csvReach,
          source.SectionLabel.View(), source.csvLabel};
}

void RecordFault(KeywordSource& source) {
  const ExportFault& fault = source.exportState.fault;
  RecordFormatFailure(source.readFailure, fault.line, fault.message);
}

// Whether the chunk has room for a line of `size` bytes (and for a section heading).
bool HasRoom(const Chunk& chunk, std::size_t size) {
  return chunk.lineCount != kChunkLines &&
         kChunkTextSize - chunk.textUsed >= std::max(size, kMaxHeadingText);
}

// Takes one line of the export into the chunk; false when the chunk has no room left for it
// (the line is then left for the next chunk). `cut`: the line is the condensed head of a longer
// text (export/condensed_line.h).
bool TakeLine(KeywordSource& source, Chunk& chunk, std::string_view line, bool cut) {
  if (!HasRoom(chunk, line.size())) return false;
  const std::uint64_t lineNumber = ++source.lineNumber;
  ExportLineRole role;
  if (cut) {
    role = TakeCutExportLine(source.exportState, line, lineNumber);
  } else if (TakeSurfacePoint(source.exportState, line)) {
    role = ExportLineRole::SurfacePoint;  // nearly every line: told apart at its first bytes
  } else {
    role = TakeExportLine(source.exportState, line, lineNumber);
  }
  switch (role) {
    case ExportLineRole::PassedOver:
      break;
    case ExportLineRole::SurfaceOpens: {
      const SectionHeading& heading = source.exportState.heading;
      source.RiverName = heading.river;
      source.ReachName = heading.reach;
      source.SectionLabel = heading.station;
      source.csvRiver = QuotedCsvField(heading.river.View());
      source.csvReach = QuotedCsvField(heading.reach.View());
      source.csvLabel = QuotedCsvField(heading.station.View());
      if (source.csvLabel == heading.station.View()) source.csvLabel.clear();
      source.anyHeading = true;
      AddSectionHeading(chunk, HeadingInForce(source));
      break;
    }
    case ExportLineRole::SurfacePoint:
      chunk.sourceLines[chunk.lineCount] = lineNumber;
      AddChunkLine(chunk, ChunkLineKind::SurfaceText, line);
      break;
    case ExportLineRole::Failed:
      RecordFault(source);
      break;
  }
  return true;
}

// Reads the current line, consuming it with its line end, into the source's condensed line,
// piece by piece, every byte as it stands (a lone CR a blank of the line). False when there is
// no line to take: a Ctrl-Z as the last byte of the export at the start of a line, or a Ctrl-Z
// with any byte after it, which fails the export at its line.
bool ReadCondensedLine(KeywordSource& source) {
  CondensedLine& line = source.longLine;
  StartCondensedLine(line);
  bool any = false;  // a byte of the line before a Ctrl-Z
  for (;;) {
    std::string_view piece;
    const LinePieceEnd end = TakeLinePiece(source.in, piece);
    const void* const ctrlZ = std::memchr(piece.data(), kCtrlZ, piece.size());
    if (ctrlZ == nullptr) {
      AddLinePiece(line, piece);
      if (end != LinePieceEnd::InLine) return true;
      any = true;
      continue;
    }
    const auto before = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - piece.data());
    const bool restOfPiece = before + 1 != piece.size();
    AddLinePiece(line, piece.substr(0, before));
    any |= before != 0;
    if (restOfPiece || end == LinePieceEnd::LineEnd || PeekByte(source.in) >= 0) {
      RecordFormatFailure(source.readFailure, source.lineNumber + 1,
                          "a Ctrl-Z (end-of-file character) inside the export, with more text "
                          "after it: remove it, or export again");
      return false;
    }
    return any;
  }
}

// Takes lines into the chunk until it is full (true) or no line follows: the export has ended
// (its last checks made) or has failed (false).
bool TakeLines(KeywordSource& source, Chunk& chunk) {
  ReadChannel& in = source.in;
  for (;;) {
    const bool atEnd = PeekByte(in) < 0;  // a Ctrl-Z is a byte of the line it stands in
    if (HasFailed(source.readFailure)) return false;
    if (atEnd) {
      if (!FinishExport(source.exportState, source.lineNumber)) RecordFault(source);
      return false;
    }
    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      if (line.size() <= kMaxExportLine) [[likely]] {
        if (!TakeLine(source, chunk, line, false)) return true;
        TakeBufferedLine(in, line);
        continue;
      }
      // Longer than a text the reader keeps: condensed, as it would be read piece by piece.
      if (!HasRoom(chunk, kMaxCondensedLine)) return true;
      StartCondensedLine(source.longLine);
      AddLinePiece(source.longLine, line);
      TakeBufferedLine(in, line);
    } else {
      // A line the buffer does not hold whole, or one with a lone CR or a Ctrl-Z.
      if (!HasRoom(chunk, kMaxCondensedLine)) return true;
      const bool taken = ReadCondensedLine(source);
      if (HasFailed(source.readFailure)) return false;
      if (!taken) continue;
    }
    const std::string_view condensed = FinishCondensedLine(source.longLine);
    TakeLine(source, chunk, condensed, source.longLine.cut);
    if (HasFailed(source.readFailure)) return false;
  }
}

bool FillChunk(void* context, Chunk& chunk) {
  KeywordSource& source = *static_cast<KeywordSource*>(context);
  ClearChunk(chunk, HeadingInForce(source));
  const bool more = TakeLines(source, chunk);
  chunk.sourcePosition = ReadPosition(source.in);
  return more;
}

}  // namespace

ChunkSource KeywordChunks(KeywordSource& source) { return {FillChunk, &source}; }

}  // namespace veltra

#include "layers/layer_pass.h"

#include <cstring>

#include "export/condensed_line.h"
#include "export/surface_point.h"
#include "textio/read_channel.h"

namespace veltra {

namespace {

using export_blocks_detail::Frame;
using export_blocks_detail::List;

// Whether the next line is an item of a cross-section's surface line.
bool InGroundPoints(const ExportBlocks& blocks) {
  return blocks.list == List::SurfaceLine && !blocks.open.empty() &&
         blocks.open.back().frame == Frame::CrossSection;
}

// One line into the block reader; a ground point it takes also gives the writer the tables'
// numbers of its X and Y.
bool TakeLine(LayerPass& pass, std::string_view line, bool cut) {
  const std::uint64_t lineNumber = ++pass.lineCount;
  ExportBlocks& blocks = pass.blocks;
  const bool ground = !cut && InGroundPoints(blocks);
  const std::size_t before = blocks.records.section.groundPoints.size();
  const bool goesOn = cut ? TakeCutBlockLine(blocks, line, lineNumber)
                          : TakeBlockLine(blocks, line, lineNumber);
  if (ground && blocks.records.section.groundPoints.size() == before + 1) {
    const PointNumbers numbers = ParseSurfacePoint(line);
    const GroundPoint& point = blocks.records.section.groundPoints.back();
    const bool read = numbers.status == RealStatus::Ok;
    pass.writer.tableX.push_back(read ? numbers.XYZ[0] : point.x);
    pass.writer.tableY.push_back(read ? numbers.XYZ[1] : point.y);
  }
  if (!goesOn && blocks.failed) {
    RecordFormatFailure(pass.failure, blocks.fault.line, blocks.fault.message);
  }
  return goesOn;
}

// Reads the current line piece by piece into `line`; false when there is no line to take (a
// Ctrl-Z as the export's last byte) or the export fails at a Ctrl-Z with text after it.
bool ReadCondensedLine(LayerPass& pass, ReadChannel& in, CondensedLine& line) {
  StartCondensedLine(line);
  bool any = false;
  for (;;) {
    std::string_view piece;
    const LinePieceEnd end = TakeLinePiece(in, piece);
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
    if (restOfPiece || end == LinePieceEnd::LineEnd || PeekByte(in) >= 0) {
      RecordFormatFailure(pass.failure, pass.lineCount + 1,
                          "a Ctrl-Z (end-of-file character) inside the export, with more text "
                          "after it: remove it, or export again");
      return false;
    }
    return any;
  }
}

bool Cancelled(const LayerPass& pass) {
  return pass.cancel != nullptr && pass.cancel->load(std::memory_order_relaxed);
}

bool ReadLines(LayerPass& pass, ReadChannel& in) {
  CondensedLine longLine;
  for (;;) {
    if (HasFailed(pass.failure) || Cancelled(pass)) return false;
    if (PeekByte(in) < 0) {
      if (HasFailed(pass.failure)) return false;
      if (!FinishExportBlocks(pass.blocks, pass.lineCount)) {
        if (pass.blocks.failed)
          RecordFormatFailure(pass.failure, pass.blocks.fault.line, pass.blocks.fault.message);
        return false;
      }
      return true;
    }
    std::string_view line;
    if (PeekBufferedLine(in, line)) {
      if (line.size() <= kMaxExportLine) [[likely]] {
        const bool goesOn = TakeLine(pass, line, false);
        TakeBufferedLine(in, line);
        if (!goesOn) return false;
        continue;
      }
      StartCondensedLine(longLine);
      AddLinePiece(longLine, line);
      TakeBufferedLine(in, line);
    } else {
      const bool taken = ReadCondensedLine(pass, in, longLine);
      if (HasFailed(pass.failure)) return false;
      if (!taken) continue;
    }
    const std::string_view condensed = FinishCondensedLine(longLine);
    if (!TakeLine(pass, condensed, longLine.cut)) return false;
  }
}

}  // namespace

bool RunLayerPass(LayerPass& pass, std::string_view exportPath) {
  pass.blocks.sink = LayerSink(pass.writer);
  ReadChannel in;
  InitReadChannel(in, pass.failure);
  OpenForReading(in, exportPath);
  bool read = !HasFailed(pass.failure) && ReadLines(pass, in);
  CloseChannel(in);
  if (read) FinishLayers(pass.writer);
  return read && !HasFailed(pass.failure);
}

}  // namespace veltra

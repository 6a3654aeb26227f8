#include "layers/layer_pass.h"

#include "export/keyword_reader.h"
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

bool Cancelled(const LayerPass& pass) {
  return pass.cancel != nullptr && pass.cancel->load(std::memory_order_relaxed);
}

// Every line through the export's line reader (export/keyword_reader.h), the one the tables
// read with, taken without the tables' own checks of structure: the block reader makes its own.
bool ReadLines(LayerPass& pass, ReadChannel& in, Failure& readFailure) {
  KeywordReader reader(in, readFailure);
  for (;;) {
    if (Cancelled(pass)) return false;
    if (!PeekExportLine(reader)) {
      // At the end the reader makes the tables' last checks, whose fault stands at the last
      // line taken; a fault of the reading itself (a NUL byte, a Ctrl-Z with text after it, a
      // file that is no text) stands at a line not taken yet, or is one of the system.
      const bool tablesCheck =
          readFailure.kind == FailureKind::Format && readFailure.line == reader.lineNumber;
      if (HasFailed(readFailure) && !tablesCheck) {
        pass.failure = readFailure;
        return false;
      }
      if (!FinishExportBlocks(pass.blocks, pass.lineCount)) {
        if (pass.blocks.failed)
          RecordFormatFailure(pass.failure, pass.blocks.fault.line, pass.blocks.fault.message);
        return false;
      }
      return true;
    }
    const ExportLine line = reader.line;
    reader.peeked = false;
    ++reader.lineNumber;
    const bool goesOn = TakeLine(pass, line.text, line.cut);
    if (line.buffered) TakeBufferedLine(in, line.text);
    if (!goesOn) return false;
  }
}

}  // namespace

bool RunLayerPass(LayerPass& pass, std::string_view exportPath) {
  pass.blocks.sink = LayerSink(pass.writer);
  Failure readFailure;
  ReadChannel in;
  InitReadChannel(in, readFailure);
  OpenForReading(in, exportPath);
  if (HasFailed(readFailure)) pass.failure = readFailure;
  bool read = !HasFailed(pass.failure) && ReadLines(pass, in, readFailure);
  CloseChannel(in);
  if (read) FinishLayers(pass.writer);
  return read && !HasFailed(pass.failure);
}

}  // namespace veltra

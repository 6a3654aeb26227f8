#include "layers/layer_pass.h"

#include "export/surface_point.h"
#include "number/planar_distance.h"

namespace veltra {

namespace {

// One line into the block reader; a ground point it takes also gives the writer its Station
// from the tables' numbers of its X and Y, as the XYZ table has it.
bool TakeLine(LayerPass& pass, std::string_view line, const QueuedLine& queued) {
  ExportBlocks& blocks = pass.blocks;
  const bool ground = queued.part == SectionPart::SurfacePoint;
  const std::size_t before = blocks.records.section.groundPoints.size();
  const bool goesOn = queued.cut ? TakeCutBlockLine(blocks, line, queued.part, queued.number)
                                 : TakeBlockLine(blocks, line, queued.part, queued.number);
  if (ground && blocks.records.section.groundPoints.size() == before + 1) {
    const PointNumbers numbers = ParseSurfacePoint(line);
    const GroundPoint& point = blocks.records.section.groundPoints.back();
    const bool read = numbers.status == RealStatus::Ok;
    const double X = read ? numbers.XYZ[0] : point.x, Y = read ? numbers.XYZ[1] : point.y;
    LayerWriter& writer = pass.writer;
    std::vector<double>& stations = writer.tableStations;
    if (before == 0) stations.clear();
    stations.push_back(stations.empty() ? 0.0
                                        : AdvanceStation(stations.back(),
                                                         PlanarDistance(X, Y, writer.tableX,
                                                                        writer.tableY)));
    writer.tableX = X;
    writer.tableY = Y;
  }
  return goesOn;
}

}  // namespace

bool RunLayerPass(LayerPass& pass, LineQueue& lines) {
  pass.blocks.sink = LayerSink(pass.writer);
  bool goesOn = true;
  for (;;) {
    std::unique_ptr<LineBatch> batch = TakeBatch(lines);
    if (goesOn) {
      for (const QueuedLine& line : batch->lines) {
        const std::string_view text(batch->text.data() + line.start, line.length);
        if (!TakeLine(pass, text, line)) {
          goesOn = false;
          pass.failed.store(true, std::memory_order_relaxed);
          break;
        }
      }
    }
    const bool last = batch->last;
    if (last) {
      pass.endOfData = batch->endOfData;
      pass.lineCount = batch->lineCount;
    }
    GiveBackBatch(lines, std::move(batch));
    if (last) break;
  }
  if (!goesOn || !pass.endOfData) return false;
  if (!FinishExportBlocks(pass.blocks, pass.lineCount)) return false;
  // The records' room (the largest block's) goes back before the GeoPackage is finished.
  pass.blocks.records = ExportRecords();
  FinishLayers(pass.writer);
  return true;
}

}  // namespace veltra

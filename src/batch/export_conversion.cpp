#include "batch/export_conversion.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_stop.h"
#include "batch/export_warnings.h"
#include "batch/failure_text.h"
#include "batch/layer_system.h"
#include "batch/progress.h"
#include "export/line_queue.h"
#include "gpkg/geopackage.h"
#include "layers/export_layers.h"
#include "layers/layer_pass.h"
#include "tables/keyword_source.h"
#include "tables/table_pass.h"
#include "textio/check_io.h"
#include "textio/output_set.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra::batch {

namespace {

// A table's text is given to the disk as it is written, 8 MiB at a time: begun during the
// pass, that writing goes on beside it instead of after it, and the commit, which waits until
// each table is on the disk (so that a power cut after "converted" loses nothing), finds little
// left to write.
constexpr std::uint64_t kWriteOutEvery = 8 * 1024 * 1024;

// However the conversion ends: every channel closed, the GeoPackage closed, and on a failure
// the temporaries removed.
struct Cleanup {
  ReadChannel& in;
  WriteChannel& csv;
  WriteChannel& xyz;
  WriteChannel& points;
  gpkg::GeoPackage& geoPackage;
  OutputSet& outputs;
  ~Cleanup() {
    Failure ignored;
    RecordFailuresIn(in, ignored);
    CloseChannel(in);
    for (WriteChannel* channel : {&csv, &xyz, &points}) {
      RecordFailuresIn(*channel, ignored);
      CloseChannel(*channel);
    }
    gpkg::Abandon(geoPackage);
    DiscardOutputs(outputs);
  }
};

// The reading of the blocks on its own thread, joined however the table pass ends: the lines
// end first, so that it returns.
struct LayerThread {
  LineQueue& lines;
  const KeywordSource& source;
  std::thread thread;
  ~LayerThread() { Join(); }
  void Join() {
    if (!thread.joinable()) return;
    // The source hands over its last batch as it ends; where the table pass stopped before it
    // did (a failure of the tables), the lines end here, the source's thread gone.
    EndLines(lines, false, source.reader.lineNumber);
    thread.join();
  }
};

// A failure of the GeoPackage writer as the failure of its output.
void RecordGeoPackageFailure(Failure& failure, const gpkg::Status& status,
                             const std::string& path) {
  platform::SystemError error = status.system;
  if (error.condition == platform::Condition::None) error.condition = platform::Condition::Other;
  RecordIoFailure(failure, error, path);
  if (failure.kind == FailureKind::InOut && status.system.condition == platform::Condition::None)
    failure.message = status.message;
}

void ShowProgress(void* context, std::uint64_t position) {
  UpdateProgress(*static_cast<Progress*>(context), position);
}

ExportSummary SummaryOf(const KeywordExport& state) {
  ExportSummary summary;
  summary.sections = static_cast<std::int64_t>(state.sectionsWithPoints);
  summary.points = static_cast<std::int64_t>(state.surfacePoints);
  summary.sectionsWithoutSurface =
      static_cast<std::int64_t>(state.sectionsWithoutSurfaceLine + state.sectionsWithEmptySurfaceLine);
  summary.surfacesOutsideSections = static_cast<std::int64_t>(state.structureSurfaceLines);
  for (std::size_t kind = 0; kind < kStructureBlockKinds; ++kind) {
    summary.surfacesOutsideByKind[kind] =
        static_cast<std::int64_t>(state.structureSurfaceLinesByKind[kind]);
  }
  return summary;
}

// The fault that ends the export, of the two readings of its lines: the tables' (the one reader's
// own checks and those of the table pass) and the blocks'. The first by its line; at the same
// line, and for a fault without a line, the tables'.
const Failure& FirstFault(const Failure& tables, const Failure& blocks) {
  if (tables.kind == FailureKind::Format && blocks.kind == FailureKind::Format &&
      blocks.line < tables.line)
    return blocks;
  return tables;
}

// How one attempt at an export ended.
enum class Attempt {
  Done,            // converted, or failed: the outcome says
  NoGroundPoints,  // the tables fail for want of ground points: the GeoPackage alone may be written
};

Attempt TryConvert(const ExportTables& tables, int threads, Progress* progress,
                   const ConversionSettings& settings, unsigned formats, ExportOutcome& outcome) {
  const bool tablesAsked = (formats & (kCsvFormat | kXyzFormat)) != 0;
  const bool gpkgAsked = (formats & kGpkgFormat) != 0;
  const bool pointsAsked = (formats & kPointsFormat) != 0;
  const bool layersAsked = gpkgAsked || pointsAsked;
  Failure failure;       // the tables'
  Failure readFailure;   // the export's, as its one reader reads it
  Failure layerFailure;  // the outputs of the layers: the GeoPackage, the points table
  ReadChannel in;
  InitReadChannel(in, readFailure);
  WriteChannel csv, xyz, points;
  InitWriteChannel(csv, failure);
  InitWriteChannel(xyz, failure);
  InitWriteChannel(points, layerFailure);
  gpkg::GeoPackage geoPackage;
  // Every output takes its name together with the others or none does: a failed export leaves
  // the outputs of an earlier run as they were, all of them.
  OutputSet outputs;
  Cleanup cleanup{in, csv, xyz, points, geoPackage, outputs};
  LayerWriter writer;
  LayerPass pass{writer, {}, {}, 0, false, {false}};
  LineQueue lines;
  KeywordSource source(in, readFailure);
  // The blocks are read whatever the outputs, so that a fault is the same whatever they are;
  // the ground points go to them only where an output of the layers needs them.
  source.layerLines = &lines;
  source.groundPointsToLayers = layersAsked;
  source.layersFailed = &pass.failed;
  bool layersRead = false;
  LayerThread layerThread{lines, source, {}};
  bool undefinedSystem = false;
  std::uint64_t faultLine = 0;  // of the fault that ends the export, for its warnings
  try {
    // The one reader of the export serves every output: the table pass runs whatever the
    // formats, and writes both tables; one not asked for goes to a channel that is never opened,
    // which drops its text. The outputs in the order of the summary line: csv, xyz, gpkg, points.
    OpenForReading(in, tables.exportPath);
    CheckIo(readFailure);
    std::vector<std::pair<unsigned, const std::string*>> wanted;
    if ((formats & kCsvFormat) != 0) wanted.push_back({kCsvFormat, &tables.csvPath});
    if ((formats & kXyzFormat) != 0) wanted.push_back({kXyzFormat, &tables.xyzPath});
    if (gpkgAsked) wanted.push_back({kGpkgFormat, &tables.gpkgPath});
    if (pointsAsked) wanted.push_back({kPointsFormat, &tables.pointsPath});
    std::size_t gpkgOutput = 0;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      if (!AddOutput(outputs, *wanted[k].second)) {
        outcome.error = OutputSetFailureText(outputs.failure);
        return Attempt::Done;
      }
      if (wanted[k].first == kCsvFormat) AttachOutput(outputs, k, csv);
      if (wanted[k].first == kXyzFormat) AttachOutput(outputs, k, xyz);
      if (wanted[k].first == kPointsFormat) AttachOutput(outputs, k, points);
      if (wanted[k].first == kGpkgFormat) gpkgOutput = k;
    }
    for (WriteChannel* channel : {&csv, &xyz}) WriteOutEvery(*channel, kWriteOutEvery);
    if (pointsAsked) {
      WriteText(points, "\xEF\xBB\xBFriver,reach,station,interpolated,point,distance,x,y,z\r\n");
      writer.pointsTable = &points;
    }
    if (gpkgAsked) {
      gpkg::CreateOptions options;
      options.system =
          SystemOfLayers(tables, settings.systemGiven, settings.system, undefinedSystem);
      options.lastChange = settings.lastChange;
      options.fileMadeByCaller = true;  // the set's temporary, open and locked
      if (options.lastChange.empty()) {
        std::int64_t modified = 0;
        if (platform::ModificationTime(tables.exportPath, modified))
          options.lastChange = GeoPackageTime(modified);
      }
      const gpkg::Status created =
          gpkg::Create(geoPackage, TemporaryPathOf(outputs, gpkgOutput), options);
      if (gpkg::Failed(created)) RecordGeoPackageFailure(layerFailure, created, tables.gpkgPath);
      CheckIo(layerFailure);
      writer.geoPackage = &geoPackage;
    }
    layerThread.thread = std::thread([&] { layersRead = RunLayerPass(pass, lines); });

    bool tablesFailed = false;
    Failure tablesFailure;
    try {
      TablePass tablePass{csv, xyz, failure, {}, threads};
      if (progress != nullptr) {
        tablePass.progress = ShowProgress;
        tablePass.progressContext = progress;
      }
      WriteTables(tablePass, KeywordChunks(source), readFailure);
      for (WriteChannel* channel : {&csv, &xyz}) {
        CloseChannel(*channel);
        CheckIo(failure);
      }
    } catch (const ExportStopped& stopped) {
      tablesFailed = true;
      tablesFailure = stopped.failure;
    }
    layerThread.Join();

    const bool writerFailed = gpkg::Failed(writer.status);
    if (tablesFailed && !source.stoppedForLayers) {
      // An export whose tables fail at its end for want of ground points (cut lines only, say)
      // may still have its GeoPackage: in a set of its own when tables or a points table were
      // asked for too, with a note.
      const bool noGroundPoints = tablesFailure.kind == FailureKind::Format &&
                                  source.exportState.noGroundPoints && layersRead &&
                                  !writerFailed && gpkgAsked && writer.features > 0;
      if (noGroundPoints && (tablesAsked || pointsAsked)) return Attempt::NoGroundPoints;
      if (!noGroundPoints) {
        Failure fault = FirstFault(tablesFailure, pass.failure);
        if (fault.kind == FailureKind::InOut && fault.path.empty()) fault.path = tables.exportPath;
        if (fault.kind == FailureKind::Format) faultLine = fault.line;
        throw ExportStopped{fault};
      }
    } else if (!layersRead) {
      if (pass.failure.kind == FailureKind::Format) {
        faultLine = pass.failure.line;
        throw ExportStopped{pass.failure};
      }
      if (writerFailed) RecordGeoPackageFailure(layerFailure, writer.status, tables.gpkgPath);
      CheckIo(layerFailure);
    }
    // Nothing that was asked for can be written: an export without a block of the layers.
    if (gpkgAsked && writer.features == 0) {
      Failure empty;
      RecordFormatFailure(empty, pass.lineCount,
                          "the export holds nothing for a GIS layer: no cross-section, stream "
                          "network, bound, area, levee or structure");
      throw ExportStopped{empty};
    }
    CollectWarnings(source.exportState, pass.blocks, 0, outcome);
    if (settings.strict && outcome.warningCount > 0) {
      outcome.error = StrictFailureText(tables, outcome.warningCount);
      return Attempt::Done;
    }
    if (gpkgAsked) {
      const gpkg::Status finished = gpkg::Finish(geoPackage);
      if (gpkg::Failed(finished)) RecordGeoPackageFailure(layerFailure, finished, tables.gpkgPath);
      CheckIo(layerFailure);
    }
    if (pointsAsked) {
      CloseChannel(points);
      CheckIo(layerFailure);
    }
    if (!CommitOutputs(outputs)) {
      outcome.error = OutputSetFailureText(outputs.failure);
      return Attempt::Done;
    }
    outcome.converted = true;
    ExportSummary& summary = outcome.summary;
    summary = SummaryOf(source.exportState);
    summary.written = formats;
    summary.undefinedSystem = gpkgAsked && undefinedSystem;
    summary.features = writer.features;
    const auto records = [&pass](RecordKind kind) {
      return static_cast<std::int64_t>(pass.blocks.recordCounts[static_cast<std::size_t>(kind)]);
    };
    summary.structures = records(RecordKind::Structure);
    summary.levees = records(RecordKind::Levee);
    summary.unknownBlockCount = static_cast<std::int64_t>(pass.blocks.unknownBlocks);
    for (const ExportFault& block : pass.blocks.unknownBlocksSeen)
      summary.unknownBlocks.push_back({block.message, block.line});
    summary.warnings = outcome.warningCount;
    if (!tablesAsked) {
      summary.points = writer.groundPoints;
      summary.sections = records(RecordKind::CrossSection);
    }
  } catch (const ExportStopped& stopped) {
    layerThread.Join();
    outcome.error = FailureText(stopped.failure, tables);
    outcome.warnings.clear();
    outcome.warningCount = 0;
    CollectWarnings(source.exportState, pass.blocks, faultLine, outcome);
  }
  return Attempt::Done;
}

}  // namespace

ExportOutcome ConvertExport(const ExportTables& tables, int threads, Progress* progress,
                            const ConversionSettings& settings) {
  ExportOutcome outcome;
  if (TryConvert(tables, threads, progress, settings, settings.formats, outcome) == Attempt::Done)
    return outcome;
  // No ground points: the GeoPackage alone, in a set of its own, read again (an export without
  // ground points is one of cut lines and results, small beside the points it lacks).
  outcome = {};
  TryConvert(tables, threads, nullptr, settings, kGpkgFormat, outcome);
  if (outcome.converted) outcome.summary.noGroundPoints = true;
  return outcome;
}

}  // namespace veltra::batch

#include "batch/export_conversion.h"

#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "batch/batch_stop.h"
#include "batch/export_outputs.h"
#include "batch/export_warnings.h"
#include "batch/failure_text.h"
#include "batch/progress.h"
#include "batch/system_source.h"
#include "export/keyword_line.h"
#include "export/line_queue.h"
#include "gpkg/geopackage.h"
#include "gpkg/geopackage_parts.h"
#include "layers/export_layers.h"
#include "layers/layer_pass.h"
#include "tables/keyword_source.h"
#include "tables/table_pass.h"
#include "textio/check_io.h"
#include "textio/read_channel.h"
#include "textio/utf8_text.h"

namespace veltra::batch {

namespace {

// The export, closed however the conversion ends.
struct ExportInput {
  Failure failure;  // the export's, as its one reader reads it
  ReadChannel in;
  ExportInput() { InitReadChannel(in, failure); }
  ~ExportInput() {
    Failure ignored;
    RecordFailuresIn(in, ignored);
    CloseChannel(in);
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

// What the export's header says of its system, for the note of layers without one: its
// MAP PROJECTION, PROJECTION ZONE and DATUM lines, with UNITS beside them ("MAP PROJECTION:
// STATEPLANE, PROJECTION ZONE: 5126, DATUM: NAD83, UNITS: ENGLISH"); empty where it names none.
std::string HeaderSystemText(const LayerWriter& writer) {
  std::string text;
  bool namesOne = false;
  for (const HeaderEntry& entry : writer.systemHeader) {
    if (entry.value.empty()) continue;
    if (!IsKeyword(entry.keyword, "UNITS")) namesOne = true;
    if (!text.empty()) text += ", ";
    text += entry.keyword + ": " + entry.value;
  }
  return namesOne ? text : std::string();
}

// How one attempt at an export ended.
enum class Attempt {
  Done,            // converted, or failed: the outcome says
  NoGroundPoints,  // the tables fail for want of ground points: the GeoPackage alone may be written
};

// An export may be read more than once (again for its GeoPackage alone when it has no ground
// points): a pipe (`<(cat x)`), a FIFO or a device, whose data comes once, fails it before
// anything reads it. The open does not wait for a FIFO's writer. One that cannot be opened fails
// where the reading opens it, with its condition.
void RefuseOnceOnlyExport(const std::string& path) {
  platform::File file;
  if (platform::OpenForReading(path, file)) return;
  const bool regular = platform::IsRegularFile(file);
  platform::Close(file);
  if (regular) return;
  Failure failure;
  RecordIoFailure(failure, {platform::Condition::NotRegularFile, 0}, path);
  throw ExportStopped{failure};
}

// The export's part of the run's GeoPackage, taken back however the conversion ends unless it
// was kept: after the reading of the blocks has ended, which writes into it.
struct RunPart {
  gpkg::GeoPackage* geoPackage = nullptr;
  bool kept = false;
  ~RunPart() {
    if (geoPackage != nullptr && !kept) gpkg::EndPart(*geoPackage, false);
  }
};

Attempt TryConvert(const ExportTables& tables, int threads, Progress* progress,
                   const ConversionSettings& settings, unsigned formats, ExportOutcome& outcome) {
  // With --into the layers go into the run's GeoPackage, and the export's own set holds the
  // other outputs.
  const unsigned ownFormats = settings.into != nullptr ? formats & ~unsigned{kGpkgFormat} : formats;
  const bool tablesAsked = (formats & (kCsvFormat | kXyzFormat)) != 0;
  const bool gpkgAsked = (formats & kGpkgFormat) != 0;
  const bool pointsAsked = (formats & kPointsFormat) != 0;
  const bool xlsxAsked = (formats & kXlsxFormat) != 0;
  const bool layersAsked = gpkgAsked || pointsAsked || xlsxAsked;
  ExportInput input;
  Failure& readFailure = input.failure;
  // Every output takes its name together with the others or none does: a failed export leaves
  // the outputs of an earlier run as they were, all of them.
  ExportOutputs outputs;
  LayerWriter writer;
  LayerPass pass{writer, {}, 0, false, {false}};
  LineQueue lines;
  KeywordSource source(input.in, readFailure);
  // The blocks are read whatever the outputs, so that a fault is the same whatever they are;
  // the ground points go to them only where an output of the layers needs them.
  source.layerLines = &lines;
  source.groundPointsToLayers = layersAsked;
  source.layersFailed = &pass.failed;
  bool layersRead = false;
  RunPart part;  // ended after the layers' thread is joined
  LayerThread layerThread{lines, source, {}};
  std::uint64_t faultLine = 0;  // of the fault that ends the export, for its warnings
  try {
    // The one reader of the export serves every output: the table pass runs whatever the
    // formats, and writes both tables; one not asked for goes to a channel that is never opened,
    // which drops its text, and where neither is, the pass formats no line at all. The outputs
    // in the order of the summary line: csv, xyz, gpkg, points.
    RefuseOnceOnlyExport(tables.exportPath);
    OpenForReading(input.in, tables.exportPath);
    CheckIo(readFailure);
    if (!StartExportOutputs(outputs, tables, ownFormats, settings, outcome.error))
      return Attempt::Done;
    if (pointsAsked) writer.pointsTable = &outputs.points;
    if (gpkgAsked) writer.geoPackage = &outputs.geoPackage;
    if (settings.into != nullptr) {
      // Its rows carry the export's name as given, as UTF-8 by the one rule of the texts.
      std::string source;
      AppendAsUtf8(source, tables.exportPath);
      part.geoPackage = settings.into;
      const gpkg::Status begun = gpkg::BeginPart(*settings.into, source);
      if (gpkg::Failed(begun))
        RecordGeoPackageFailure(outputs.layerFailure, begun, tables.gpkgPath);
      CheckIo(outputs.layerFailure);
      writer.geoPackage = settings.into;
      writer.stylesByOwner = true;
    }
    if (xlsxAsked) writer.workbook = &outputs.workbook;
    layerThread.thread = std::thread([&] { layersRead = RunLayerPass(pass, lines); });

    bool tablesFailed = false;
    Failure tablesFailure;
    try {
      TablePass tablePass{outputs.csv, outputs.xyz, outputs.tablesFailure, {}, threads};
      // Without the tables the pass reads and checks every line for its faults, and writes none.
      tablePass.writeLines = tablesAsked;
      if (progress != nullptr) {
        tablePass.progress = ShowProgress;
        tablePass.progressContext = progress;
      }
      WriteTables(tablePass, KeywordChunks(source), readFailure);
      for (WriteChannel* channel : {&outputs.csv, &outputs.xyz}) {
        CloseChannel(*channel);
        CheckIo(outputs.tablesFailure);
      }
    } catch (const ExportStopped& stopped) {
      tablesFailed = true;
      tablesFailure = stopped.failure;
    }
    layerThread.Join();

    const bool writerFailed = gpkg::Failed(writer.status) || outputs.workbook.status.failed;
    if (tablesFailed && !source.stoppedForLayers) {
      // An export whose tables fail at its end for want of ground points (cut lines only, say)
      // may still have its GeoPackage: in a set of its own when tables or a points table were
      // asked for too, with a note.
      const bool noGroundPoints = tablesFailure.kind == FailureKind::Format &&
                                  source.exportState.noGroundPoints && layersRead &&
                                  !writerFailed && gpkgAsked && writer.features > 0;
      if (noGroundPoints && (tablesAsked || pointsAsked || xlsxAsked)) return Attempt::NoGroundPoints;
      if (!noGroundPoints) {
        // The tables' reading holds every fault of the export: the layers take its structure.
        Failure fault = tablesFailure;
        if (fault.kind == FailureKind::InOut && fault.path.empty()) fault.path = tables.exportPath;
        if (fault.kind == FailureKind::Format) faultLine = fault.line;
        throw ExportStopped{fault};
      }
    } else if (!layersRead) {
      if (writerFailed)
        RecordGeoPackageFailure(outputs.layerFailure, writer.status, tables.gpkgPath);
      if (outputs.workbook.status.failed)
        RecordWorkbookFailure(outputs.layerFailure, outputs.workbook.status, tables.xlsxPath);
      CheckIo(outputs.layerFailure);
    }
    // Nothing that was asked for can be written: an export without a block of the layers.
    if (gpkgAsked && writer.features == 0) {
      Failure empty;
      RecordFormatFailure(empty, pass.lineCount,
                          "the export holds nothing for a GIS layer: no cross-section, stream "
                          "network, bound, area, levee or structure");
      throw ExportStopped{empty};
    }
    if (xlsxAsked && writer.sections == 0) {
      Failure empty;
      RecordFormatFailure(empty, pass.lineCount, "the export holds no cross-section for the workbook");
      throw ExportStopped{empty};
    }
    CollectWarnings(source.exportState, pass.blocks, writer.notes, 0, outcome);
    if (settings.strict && outcome.warningCount > 0) {
      outcome.error = StrictFailureText(tables, outcome.warningCount);
      return Attempt::Done;
    }
    if (!CommitExportOutputs(outputs, tables, ownFormats, outcome.error)) return Attempt::Done;
    if (settings.into != nullptr) {
      part.kept = true;
      const gpkg::Status ended = gpkg::EndPart(*settings.into, true);
      if (gpkg::Failed(ended)) {
        Failure failure;
        RecordGeoPackageFailure(failure, ended, tables.gpkgPath);
        outcome.error = FailureText(failure, tables);
        return Attempt::Done;
      }
      outcome.profileNames = writer.profileNames;
    }
    outcome.converted = true;
    ExportSummary& summary = outcome.summary;
    summary = SummaryOf(source.exportState);
    if (xlsxAsked) {
      summary.continuedSheets = workbook::PartNames(outputs.workbook, writer.pointSheet);
      summary.continuedSheets.erase(summary.continuedSheets.begin());
    }
    summary.written = formats;
    summary.undefinedSystem =
        gpkgAsked &&
        (settings.into != nullptr ? settings.system.organization.empty() : outputs.undefinedSystem);
    summary.lastChangeClamped =
        gpkgAsked &&
        (settings.into != nullptr ? settings.intoLastChangeClamped : outputs.lastChangeClamped);
    if (gpkgAsked) summary.system = gpkg::SystemLabel(settings.system);
    if (summary.undefinedSystem) summary.headerSystem = HeaderSystemText(writer);
    summary.profilesInTableOnly = gpkgAsked ? writer.profilesInTableOnly : 0;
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
    // Without the tables, the GeoPackage's count: every cross-section is a feature of it. The
    // points table alone holds the sections with ground points, as the tables do.
    if (!tablesAsked && gpkgAsked) {
      summary.points = writer.groundPoints;
      summary.sections = records(RecordKind::CrossSection);
    }
  } catch (const ExportStopped& stopped) {
    layerThread.Join();
    outcome.error = FailureText(stopped.failure, tables);
    outcome.warnings.clear();
    outcome.warningCount = 0;
    // A failure without a line (of a file, not of the export) ends it past every line read.
    CollectWarnings(source.exportState, pass.blocks, writer.notes,
                    faultLine != 0 ? faultLine : std::numeric_limits<std::uint64_t>::max(),
                    outcome);
  }
  return Attempt::Done;
}

}  // namespace

ExportOutcome ConvertExport(const ExportTables& tables, int threads, Progress* progress,
                            const ConversionSettings& settings) {
  ExportOutcome outcome;
  // The layers' system: the one given, else that of NAME.prj beside the export, read before
  // anything of the export is written.
  ConversionSettings own = settings;
  if (!settings.systemGiven && (settings.formats & kGpkgFormat) != 0 &&
      !SystemOfPrj(tables.prjPath, own.system, outcome.error))
    return outcome;
  if (TryConvert(tables, threads, progress, own, own.formats, outcome) == Attempt::Done)
    return outcome;
  // No ground points: the GeoPackage alone (and the workbook where asked for: its cross-sections,
  // a sheet of points without rows), in a set of its own, read again (an export without ground
  // points is one of cut lines and results, small beside the points it lacks).
  outcome = {};
  TryConvert(tables, threads, nullptr, own, kGpkgFormat | (own.formats & kXlsxFormat), outcome);
  if (outcome.converted) outcome.summary.noGroundPoints = true;
  return outcome;
}

}  // namespace veltra::batch

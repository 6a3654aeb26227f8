#include "batch/export_conversion.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "batch/batch_stop.h"
#include "batch/failure_text.h"
#include "batch/progress.h"
#include "batch/system_source.h"
#include "export/keyword_line.h"
#include "gpkg/geopackage.h"
#include "layers/export_layers.h"
#include "layers/layer_pass.h"
#include "tables/keyword_source.h"
#include "tables/table_pass.h"
#include "textio/check_io.h"
#include "textio/counted_noun.h"
#include "textio/output_set.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"
#include "workbook/workbook.h"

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
  WriteChannel& xlsx;
  gpkg::GeoPackage& geoPackage;
  workbook::Workbook& book;
  OutputSet& outputs;
  ~Cleanup() {
    Failure ignored;
    RecordFailuresIn(in, ignored);
    CloseChannel(in);
    for (WriteChannel* channel : {&csv, &xyz, &points, &xlsx}) {
      RecordFailuresIn(*channel, ignored);
      CloseChannel(*channel);
    }
    gpkg::Abandon(geoPackage);
    workbook::Abandon(book);
    DiscardOutputs(outputs);
  }
};

// The layer pass on its own thread, joined however the table pass ends.
struct LayerThread {
  std::atomic<bool> cancel{false};
  std::thread thread;
  ~LayerThread() { Join(); }
  void Join() {
    if (thread.joinable()) thread.join();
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

// A failure of the workbook writer as the failure of its output.
void RecordWorkbookFailure(Failure& failure, const workbook::Status& status,
                           const std::string& path) {
  if (HasFailed(failure)) return;
  RecordIoFailure(failure, status.system, path);
  failure.message = status.message;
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

std::string FileNameOf(const std::string& path) {
#if defined(_WIN32)
  const std::size_t cut = path.find_last_of("/\\:");
#else
  const std::size_t cut = path.rfind('/');
#endif
  return cut == std::string::npos ? path : path.substr(cut + 1);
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
  summary.hasDeclaredCount = state.declaredCountGiven && state.declaredCountValid;
  summary.declaredCount = state.DeclaredSectionCount;
  return summary;
}

// How one attempt at an export ended.
enum class Attempt {
  Done,            // converted, or failed: the outcome says
  NoGroundPoints,  // the tables fail for want of ground points: the layers alone may be written
};

Attempt TryConvert(const ExportTables& tables, int threads, Progress* progress,
                   const ConversionSettings& settings, unsigned formats, ExportOutcome& outcome,
                   Failure& tablesFailure) {
  const bool tablesAsked = (formats & (kCsvFormat | kXyzFormat)) != 0;
  const bool gpkgAsked = (formats & kGpkgFormat) != 0;
  const bool pointsAsked = (formats & kPointsFormat) != 0;
  const bool xlsxAsked = (formats & kXlsxFormat) != 0;
  const bool layersAsked = gpkgAsked || pointsAsked || xlsxAsked;
  Failure failure;       // the tables'
  Failure readFailure;   // the export's, as the table pass reads it
  Failure layerFailure;  // the outputs of the layer pass: the GeoPackage, the points table
  ReadChannel in;
  InitReadChannel(in, readFailure);
  WriteChannel csv, xyz, points, xlsx;
  InitWriteChannel(csv, failure);
  InitWriteChannel(xyz, failure);
  InitWriteChannel(points, layerFailure);
  InitWriteChannel(xlsx, layerFailure);
  gpkg::GeoPackage geoPackage;
  workbook::Workbook book;
  // Every output takes its name together with the others or none does: a failed export leaves
  // the outputs of an earlier run as they were, all of them.
  OutputSet outputs;
  Cleanup cleanup{in, csv, xyz, points, xlsx, geoPackage, book, outputs};
  LayerWriter writer;
  LayerPass pass{writer, {}, {}, 0, nullptr};
  LayerThread layerThread;
  pass.cancel = &layerThread.cancel;
  bool layersRead = false;
  KeywordSource source(in, readFailure);
  bool undefinedSystem = false;
  try {
    // The outputs in the order of the summary line: csv, xyz, gpkg, points, xlsx. The table pass
    // writes both tables; one not asked for goes to a channel that is never opened, which
    // drops its text.
    std::vector<std::pair<unsigned, const std::string*>> wanted;
    if (tablesAsked) {
      OpenForReading(in, tables.exportPath);
      CheckIo(readFailure);
      if ((formats & kCsvFormat) != 0) wanted.push_back({kCsvFormat, &tables.csvPath});
      if ((formats & kXyzFormat) != 0) wanted.push_back({kXyzFormat, &tables.xyzPath});
    }
    if (gpkgAsked) wanted.push_back({kGpkgFormat, &tables.gpkgPath});
    if (pointsAsked) wanted.push_back({kPointsFormat, &tables.pointsPath});
    if (xlsxAsked) wanted.push_back({kXlsxFormat, &tables.xlsxPath});
    std::size_t gpkgOutput = 0;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      if (!AddOutput(outputs, *wanted[k].second)) {
        outcome.error = OutputSetFailureText(outputs.failure);
        return Attempt::Done;
      }
      if (wanted[k].first == kCsvFormat) AttachOutput(outputs, k, csv);
      if (wanted[k].first == kXyzFormat) AttachOutput(outputs, k, xyz);
      if (wanted[k].first == kPointsFormat) AttachOutput(outputs, k, points);
      if (wanted[k].first == kXlsxFormat) AttachOutput(outputs, k, xlsx);
      if (wanted[k].first == kGpkgFormat) gpkgOutput = k;
    }
    for (WriteChannel* channel : {&csv, &xyz}) WriteOutEvery(*channel, kWriteOutEvery);
    if (pointsAsked) {
      WriteText(points, "\xEF\xBB\xBFriver,reach,station,interpolated,point,distance,x,y,z\r\n");
      writer.pointsTable = &points;
    }
    if (gpkgAsked) {
      gpkg::CreateOptions options;
      options.system = settings.system;
      undefinedSystem = options.system.organization.empty();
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
    if (xlsxAsked) {
      workbook::CreateOptions options;
      options.created = settings.fixedTime;
      if (options.created < 0 && !platform::ModificationTime(tables.exportPath, options.created))
        options.created = 0;
      const workbook::Status created = workbook::Create(book, options);
      if (created.failed) RecordWorkbookFailure(layerFailure, created, tables.xlsxPath);
      CheckIo(layerFailure);
      writer.workbook = &book;
    }
    const auto runLayers = [&] { layersRead = RunLayerPass(pass, tables.exportPath); };
    if (layersAsked && tablesAsked) {
      layerThread.thread = std::thread(runLayers);
    } else if (layersAsked) {
      runLayers();
    }

    bool tablesFailed = false;
    if (tablesAsked) {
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
    }
    // An export whose tables fail at its end for want of ground points (cut lines only, say)
    // may still have its layers; any other failure of the tables fails the export. Its end is
    // the last line the layers, which read every line, counted.
    const bool maybeNoGroundPoints = gpkgAsked && tablesFailed &&
                                     tablesFailure.kind == FailureKind::Format &&
                                     source.exportState.sectionsWithPoints == 0;
    if (tablesFailed && !maybeNoGroundPoints) layerThread.cancel = true;
    layerThread.Join();
    if (maybeNoGroundPoints && layersRead && tablesFailure.line == pass.lineCount &&
        writer.features > 0)
      return Attempt::NoGroundPoints;
    if (tablesFailed) throw ExportStopped{tablesFailure};
    if (layersAsked && !layersRead) {
      if (HasFailed(pass.failure)) {
        Failure read = pass.failure;
        if (read.kind == FailureKind::InOut && read.path.empty()) read.path = tables.exportPath;
        throw ExportStopped{read};
      }
      if (gpkg::Failed(writer.status))
        RecordGeoPackageFailure(layerFailure, writer.status, tables.gpkgPath);
      if (xlsxAsked && book.status.failed)
        RecordWorkbookFailure(layerFailure, book.status, tables.xlsxPath);
      CheckIo(layerFailure);
    }
    // Nothing that was asked for can be written: an export without a block of the layers, or
    // without ground points for the points table.
    if ((gpkgAsked && writer.features == 0) || (pointsAsked && writer.groundPoints == 0) ||
        (xlsxAsked && writer.sections == 0)) {
      Failure empty;
      RecordFormatFailure(empty, pass.lineCount,
                          gpkgAsked && writer.features == 0
                              ? "the export holds nothing for a GIS layer: no cross-section, "
                                "stream network, bound, area, levee or structure"
                          : pointsAsked && writer.groundPoints == 0
                              ? "the export holds no ground points (no point in a SURFACE LINE: "
                                "of a cross-section) for the points table"
                              : "the export holds no cross-section for the workbook");
      throw ExportStopped{empty};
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
    if (xlsxAsked) {
      const workbook::Status finished = workbook::Finish(book, xlsx);
      if (finished.failed) RecordWorkbookFailure(layerFailure, finished, tables.xlsxPath);
      CheckIo(layerFailure);
      CloseChannel(xlsx);
      CheckIo(layerFailure);
      outcome.summary.continuedSheets = workbook::PartNames(book, writer.pointSheet);
      outcome.summary.continuedSheets.erase(outcome.summary.continuedSheets.begin());
    }
    if (!CommitOutputs(outputs)) {
      outcome.error = OutputSetFailureText(outputs.failure);
      return Attempt::Done;
    }
    outcome.converted = true;
    std::vector<std::string> continuedSheets = std::move(outcome.summary.continuedSheets);
    outcome.summary = tablesAsked ? SummaryOf(source.exportState) : ExportSummary{};
    outcome.summary.continuedSheets = std::move(continuedSheets);
    outcome.summary.written = formats;
    outcome.summary.undefinedSystem = gpkgAsked && undefinedSystem;
    if (gpkgAsked) outcome.summary.system = gpkg::SystemLabel(settings.system);
    if (outcome.summary.undefinedSystem) outcome.summary.headerSystem = HeaderSystemText(writer);
    outcome.summary.features = writer.features;
    outcome.summary.unknownBlocks = static_cast<std::int64_t>(pass.blocks.unknownBlocks);
    outcome.summary.profilesInTableOnly = gpkgAsked ? writer.profilesInTableOnly : 0;
    if (!tablesAsked) {
      outcome.summary.points = writer.groundPoints;
      outcome.summary.sections = static_cast<std::int64_t>(
          pass.blocks.recordCounts[static_cast<std::size_t>(RecordKind::CrossSection)]);
    }
  } catch (const ExportStopped& stopped) {
    layerThread.cancel = true;
    layerThread.Join();
    outcome.error = FailureText(stopped.failure, tables);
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
  Failure tablesFailure;
  if (TryConvert(tables, threads, progress, own, own.formats, outcome, tablesFailure) ==
      Attempt::Done)
    return outcome;
  // No ground points: the GeoPackage alone, in a set of its own, read again (an export without
  // ground points is one of cut lines and results, small beside the points it lacks).
  outcome = {};
  // The workbook too where it was asked for: its cross-sections, and a sheet of points without
  // rows.
  TryConvert(tables, threads, nullptr, own, kGpkgFormat | (settings.formats & kXlsxFormat), outcome,
             tablesFailure);
  if (outcome.converted) outcome.summary.noGroundPoints = true;
  return outcome;
}

std::string GeoPackageTime(std::int64_t unixSeconds) {
  // The civil date of a day count (days from 1970-01-01), by the proleptic Gregorian calendar.
  std::int64_t days = unixSeconds / 86400;
  std::int64_t seconds = unixSeconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[160];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.000Z",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string SummaryLine(const ExportTables& tables, const ExportSummary& summary) {
  const auto count = [](std::int64_t n, const char* one, const char* many) {
    return CountedNoun(n, one, many);
  };
  std::string outputs;
  const struct {
    unsigned format;
    const std::string& path;
  } names[] = {{kCsvFormat, tables.csvPath},
               {kXyzFormat, tables.xyzPath},
               {kGpkgFormat, tables.gpkgPath},
               {kPointsFormat, tables.pointsPath},
               {kXlsxFormat, tables.xlsxPath}};
  for (const auto& name : names) {
    if ((summary.written & name.format) == 0) continue;
    if (!outputs.empty()) outputs += ", ";
    outputs += name.path;
    if (name.format == kGpkgFormat && !summary.system.empty()) outputs += " (" + summary.system + ")";
  }
  std::string line = tables.exportPath + ": " + count(summary.sections, "section", "sections") +
                     ", " + count(summary.points, "point", "points") + " -> " + outputs;
  if (summary.noGroundPoints) line += " (no ground points: no tables)";
  std::string passed;
  if (summary.sectionsWithoutSurface > 0) {
    passed += count(summary.sectionsWithoutSurface, "cross-section without a surface line",
                    "cross-sections without a surface line");
  }
  // The surface lines of structures and levees, named by what they are; those of other blocks
  // outside the cross-sections last.
  struct KindName {
    StructureBlockKind kind;
    const char* one;
    const char* many;
  };
  static constexpr KindName kKindNames[] = {
      {StructureBlockKind::BridgeCulvert, "bridge or culvert", "bridges and culverts"},
      {StructureBlockKind::InlineStructure, "inline structure", "inline structures"},
      {StructureBlockKind::LateralStructure, "lateral structure", "lateral structures"},
      {StructureBlockKind::Levee, "levee", "levees"},
      {StructureBlockKind::Other, "surface line outside the cross-sections",
       "surface lines outside the cross-sections"},
  };
  std::int64_t named = 0;
  for (const KindName& name : kKindNames) {
    std::int64_t n = summary.surfacesOutsideByKind[static_cast<std::size_t>(name.kind)];
    named += n;
    // A summary made without the kinds counts every such line as of another block.
    if (name.kind == StructureBlockKind::Other) n += summary.surfacesOutsideSections - named;
    if (n <= 0) continue;
    if (!passed.empty()) passed += ", ";
    passed += count(n, name.one, name.many);
  }
  if (summary.unknownBlocks > 0) {
    if (!passed.empty()) passed += ", ";
    passed += count(summary.unknownBlocks, "block of a kind not known", "blocks of a kind not known");
  }
  if (!passed.empty()) line += "; passed over " + passed;
  const std::int64_t found = summary.sections + summary.sectionsWithoutSurface;
  if (summary.hasDeclaredCount && summary.declaredCount != found) {
    line += "; warning: the header declares " +
            count(summary.declaredCount, "cross-section", "cross-sections") + ", the export holds " +
            std::to_string(found);
  }
  if (summary.profilesInTableOnly > 0) {
    line += "; the water elevations of its " + std::to_string(summary.profilesInTableOnly) +
            " profiles are in the table water_elevations alone (cross_sections has wse_ columns "
            "for at most " + std::to_string(kMaxWseColumns) + ")";
  }
  if (!summary.continuedSheets.empty()) {
    std::string sheets;
    for (const std::string& name : summary.continuedSheets) sheets += (sheets.empty() ? "" : ", ") + name;
    line += "; a sheet holds " + std::to_string(workbook::kSheetRows) +
            " rows: the ground points go on in " + sheets;
  }
  if (summary.undefinedSystem) {
    line += "; the layers have no coordinate system";
    if (!summary.headerSystem.empty()) line += " (the header says " + summary.headerSystem + ")";
    line += ": give one with --crs EPSG:N, or keep its .prj beside the export as " +
            FileNameOf(tables.prjPath);
  }
  return line;
}

}  // namespace veltra::batch

#include "batch/export_conversion.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "batch/batch_stop.h"
#include "batch/failure_text.h"
#include "batch/progress.h"
#include "gpkg/geopackage.h"
#include "layers/export_layers.h"
#include "layers/layer_pass.h"
#include "tables/keyword_source.h"
#include "tables/table_pass.h"
#include "textio/check_io.h"
#include "textio/platform.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra::batch {

namespace {

// A table on its way: its temporary file, renamed over the final name at the end.
struct PendingTable {
  const std::string& finalPath;
  int interruptSlot;  // where its temporary file waits to be removed should the run be interrupted
  WriteChannel channel;
  std::string temporaryPath;  // empty until created
};

// A table's text is given to the disk as it is written, 8 MiB at a time. Renamed over an
// earlier table, the new one is written out at the rename (ext4 does so, so that after a power
// cut the name holds the old table or the new one): begun during the pass, that writing goes on
// beside it instead of after it, and the renames that end a conversion of hundreds of MB take
// half as long.
constexpr std::uint64_t kWriteOutEvery = 8 * 1024 * 1024;

// The whole text of a small file (a .prj); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text) {
  platform::File file;
  if (platform::OpenForReading(path, file)) return false;
  char buffer[16 * 1024];
  std::size_t got = 0;
  bool read = true;
  for (;;) {
    if (platform::Read(file, buffer, sizeof buffer, got)) {
      read = false;
      break;
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > 1024 * 1024) {  // no WKT is that long
      read = false;
      break;
    }
  }
  platform::Close(file);
  return read;
}

// Creates the table's temporary file beside its final name, a name no other file has: the
// final name with ".tmp" (or ".tmp2", ".tmp3"... when another file already has it). A
// failure is recorded as the failure to create the table itself.
void CreateTemporary(PendingTable& table, Failure& failure) {
  Failure created;
  InitWriteChannel(table.channel, created);
  for (int attempt = 1; attempt <= 9; ++attempt) {
    std::string path = table.finalPath + ".tmp";
    if (attempt > 1) path += std::to_string(attempt);
    created = {};
    RecordFailuresIn(table.channel, created);
    CreateNewForWriting(table.channel, path);
    RecordFailuresIn(table.channel, failure);
    if (!HasFailed(created)) {
      table.temporaryPath = std::move(path);
      NameInFailures(table.channel, table.finalPath);
      WriteOutEvery(table.channel, kWriteOutEvery);
      platform::RemoveOnInterrupt(table.interruptSlot, table.temporaryPath);
      return;
    }
    if (attempt == 9 || created.error.condition != platform::Condition::FileExists) {
      RecordIoFailure(failure, created.error, table.finalPath);
      return;
    }
  }
}

// The GeoPackage on its way: a temporary name beside its final one, reserved by creating it
// empty as a table's is, which SQLite then writes.
struct PendingGeoPackage {
  const std::string& finalPath;
  int interruptSlot;
  gpkg::GeoPackage geoPackage;
  std::string temporaryPath;  // empty until reserved
};

void ReserveTemporary(PendingGeoPackage& pending, Failure& failure) {
  PendingTable reserved{pending.finalPath, pending.interruptSlot, {}, {}};
  CreateTemporary(reserved, failure);
  if (reserved.temporaryPath.empty()) return;
  Failure closed;
  RecordFailuresIn(reserved.channel, closed);
  CloseChannel(reserved.channel);
  pending.temporaryPath = reserved.temporaryPath;
  if (HasFailed(closed)) RecordIoFailure(failure, closed.error, pending.finalPath);
}

// A failure of the GeoPackage writer as the failure of its output.
void RecordGeoPackageFailure(Failure& failure, const gpkg::Status& status,
                             const std::string& path) {
  platform::SystemError error = status.system;
  if (error.condition == platform::Condition::None) error.condition = platform::Condition::Other;
  RecordIoFailure(failure, error, path);
  if (failure.kind == FailureKind::InOut && status.system.condition == platform::Condition::None)
    failure.message = status.message;
}

// However the conversion ends: every channel closed, and on a failure the temporary files
// removed.
struct Cleanup {
  ReadChannel& in;
  PendingTable& csv;
  PendingTable& xyz;
  PendingTable& points;
  PendingGeoPackage& gpkg;
  ~Cleanup() {
    Failure ignored;
    RecordFailuresIn(in, ignored);
    CloseChannel(in);
    for (PendingTable* table : {&csv, &xyz, &points}) {
      RecordFailuresIn(table->channel, ignored);
      CloseChannel(table->channel);
      if (!table->temporaryPath.empty()) platform::RemoveFile(table->temporaryPath);
      platform::RemoveOnInterrupt(table->interruptSlot, "");
    }
    gpkg::Abandon(gpkg.geoPackage);
    if (!gpkg.temporaryPath.empty()) platform::RemoveFile(gpkg.temporaryPath);
    platform::RemoveOnInterrupt(gpkg.interruptSlot, "");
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

// The system of the layers: the one given, else NAME.prj beside the export, else none.
gpkg::CoordinateSystem SystemOf(const ExportTables& tables, const ConversionSettings& settings,
                                bool& undefined) {
  undefined = false;
  if (settings.systemGiven) return settings.system;
  std::string wkt;
  if (ReadWholeFile(tables.prjPath, wkt) && !wkt.empty()) return gpkg::WktSystem(wkt);
  undefined = true;
  return {};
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

}  // namespace

ExportOutcome ConvertExport(const ExportTables& tables, int threads, Progress* progress,
                            const ConversionSettings& settings) {
  ExportOutcome outcome;
  const bool tablesAsked = (settings.formats & (kCsvFormat | kXyzFormat)) != 0;
  const bool gpkgAsked = (settings.formats & kGpkgFormat) != 0;
  const bool pointsAsked = (settings.formats & kPointsFormat) != 0;
  Failure failure;        // the tables'
  Failure readFailure;    // the export's, as the table pass reads it
  Failure layerFailure;   // the outputs of the layer pass: the GeoPackage, the points table
  ReadChannel in;
  InitReadChannel(in, readFailure);
  PendingTable csv{tables.csvPath, 0, {}, {}};
  PendingTable xyz{tables.xyzPath, 1, {}, {}};
  PendingTable points{tables.pointsPath, 2, {}, {}};
  PendingGeoPackage gpkg{tables.gpkgPath, 3, {}, {}};
  Cleanup cleanup{in, csv, xyz, points, gpkg};
  LayerWriter writer;
  LayerPass pass{writer, {}, {}, 0, nullptr};
  LayerThread layerThread;
  pass.cancel = &layerThread.cancel;
  bool layersRead = false;
  bool tablesFailed = false;
  Failure tablesFailure;
  KeywordSource source(in, readFailure);
  ExportSummary summary;
  try {
    if (tablesAsked) {
      OpenForReading(in, tables.exportPath);
      CheckIo(readFailure);
      CreateTemporary(csv, failure);
      CheckIo(failure);
      CreateTemporary(xyz, failure);
      CheckIo(failure);
    }
    if (pointsAsked) {
      CreateTemporary(points, layerFailure);
      CheckIo(layerFailure);
      WriteText(points.channel,
                "\xEF\xBB\xBFriver,reach,station,interpolated,point,distance,x,y,z\r\n");
      writer.pointsTable = &points.channel;
    }
    if (gpkgAsked) {
      ReserveTemporary(gpkg, layerFailure);
      CheckIo(layerFailure);
      gpkg::CreateOptions options;
      options.system = SystemOf(tables, settings, summary.undefinedSystem);
      options.lastChange = settings.lastChange;
      if (options.lastChange.empty()) {
        std::int64_t modified = 0;
        if (platform::ModificationTime(tables.exportPath, modified))
          options.lastChange = GeoPackageTime(modified);
      }
      const gpkg::Status created = gpkg::Create(gpkg.geoPackage, gpkg.temporaryPath, options);
      if (gpkg::Failed(created)) RecordGeoPackageFailure(layerFailure, created, gpkg.finalPath);
      CheckIo(layerFailure);
      writer.geoPackage = &gpkg.geoPackage;
    }
    const bool layersAsked = gpkgAsked || pointsAsked;
    const auto runLayers = [&] { layersRead = RunLayerPass(pass, tables.exportPath); };
    if (layersAsked && tablesAsked) {
      layerThread.thread = std::thread(runLayers);
    } else if (layersAsked) {
      runLayers();
    }

    if (tablesAsked) {
      try {
        TablePass tablePass{csv.channel, xyz.channel, failure, {}, threads};
        if (progress != nullptr) {
          tablePass.progress = ShowProgress;
          tablePass.progressContext = progress;
        }
        WriteTables(tablePass, KeywordChunks(source), readFailure);
        for (PendingTable* table : {&csv, &xyz}) {
          CloseChannel(table->channel);
          CheckIo(failure);
        }
      } catch (const ExportStopped& stopped) {
        tablesFailed = true;
        tablesFailure = stopped.failure;
      }
    }
    // An export whose tables fail at its end for want of ground points (cut lines only, say)
    // still has its layers; any other failure of the tables fails the export.
    // Its end is the line the layers, which read every line, counted last.
    const bool maybeNoGroundPoints = layersAsked && tablesFailed &&
                                     tablesFailure.kind == FailureKind::Format &&
                                     source.exportState.sectionsWithPoints == 0;
    if (tablesFailed && !maybeNoGroundPoints) layerThread.cancel = true;
    layerThread.Join();
    const bool noGroundPoints =
        maybeNoGroundPoints && layersRead && tablesFailure.line == pass.lineCount;
    if (tablesFailed && !noGroundPoints) throw ExportStopped{tablesFailure};
    if (layersAsked && !layersRead) {
      if (HasFailed(pass.failure)) {
        Failure read = pass.failure;
        if (read.kind == FailureKind::InOut && read.path.empty()) read.path = tables.exportPath;
        throw ExportStopped{read};
      }
      if (gpkg::Failed(writer.status)) RecordGeoPackageFailure(layerFailure, writer.status, gpkg.finalPath);
      CheckIo(layerFailure);
    }
    if (layersAsked && !layersRead) throw ExportStopped{tablesFailure};

    unsigned written = settings.formats;
    if (noGroundPoints) {
      written &= ~(kCsvFormat | kXyzFormat | kPointsFormat);
      summary.noGroundPoints = true;
    }
    if (pointsAsked && writer.groundPoints == 0) written &= ~kPointsFormat;
    if (gpkgAsked && writer.features == 0) written &= ~kGpkgFormat;
    if (written == 0) {
      // Nothing that was asked for can be written: the tables' failure says why, else the
      // layers'.
      if (tablesFailed) throw ExportStopped{tablesFailure};
      Failure empty;
      RecordFormatFailure(empty, pass.lineCount,
                          writer.groundPoints == 0 && pointsAsked && !gpkgAsked
                              ? "the export holds no ground points (no SURFACE LINE: point in a "
                                "cross-section)"
                              : "the export holds nothing for a GIS layer: no cross-section, "
                                "stream network, bound, area, levee or structure");
      throw ExportStopped{empty};
    }
    if (gpkgAsked) {
      const gpkg::Status finished = gpkg::Finish(gpkg.geoPackage);
      if (gpkg::Failed(finished)) RecordGeoPackageFailure(layerFailure, finished, gpkg.finalPath);
      CheckIo(layerFailure);
    }
    if (pointsAsked) {
      CloseChannel(points.channel);
      CheckIo(layerFailure);
    }

    // Every output is complete: each takes its final name, replacing what had it before. Every
    // name is looked at first, so that an output that cannot be replaced (a folder of its name,
    // a read-only file, one that another program holds open) fails the export before any other
    // has taken its name: the earlier outputs then stay as they were, all of them.
    struct Output {
      const std::string& temporaryPath;
      const std::string& finalPath;
      unsigned format;
    };
    const Output outputs[] = {{csv.temporaryPath, csv.finalPath, kCsvFormat},
                              {xyz.temporaryPath, xyz.finalPath, kXyzFormat},
                              {gpkg.temporaryPath, gpkg.finalPath, kGpkgFormat},
                              {points.temporaryPath, points.finalPath, kPointsFormat}};
    for (const Output& output : outputs) {
      if ((written & output.format) == 0) continue;
      const platform::SystemError error = platform::CheckReplaceable(output.finalPath);
      if (error) RecordIoFailure(failure, error, output.finalPath);
      CheckIo(failure);
    }
    for (const Output& output : outputs) {
      if ((written & output.format) == 0) continue;
      const platform::SystemError error =
          platform::ReplaceFile(output.temporaryPath, output.finalPath);
      if (error) RecordIoFailure(failure, error, output.finalPath);
      CheckIo(failure);
    }
    // The names taken are no temporaries any more; the others are removed by the clean-up.
    for (PendingTable* table : {&csv, &xyz, &points}) {
      const unsigned format = table == &csv ? kCsvFormat : table == &xyz ? kXyzFormat : kPointsFormat;
      if ((written & format) == 0) continue;
      table->temporaryPath.clear();
      platform::RemoveOnInterrupt(table->interruptSlot, "");
    }
    if ((written & kGpkgFormat) != 0) {
      gpkg.temporaryPath.clear();
      platform::RemoveOnInterrupt(gpkg.interruptSlot, "");
    }
    outcome.converted = true;
    const ExportSummary tableSummary = SummaryOf(source.exportState);
    outcome.summary = tablesAsked && !noGroundPoints ? tableSummary : ExportSummary{};
    outcome.summary.written = written;
    outcome.summary.noGroundPoints = summary.noGroundPoints;
    outcome.summary.undefinedSystem = (written & kGpkgFormat) != 0 && summary.undefinedSystem;
    outcome.summary.features = writer.features;
    outcome.summary.unknownBlocks = static_cast<std::int64_t>(pass.blocks.unknownBlocks);
    if (!tablesAsked || noGroundPoints) {
      outcome.summary.points = writer.groundPoints;
      outcome.summary.sections = static_cast<std::int64_t>(
          pass.blocks.recordCounts[static_cast<std::size_t>(RecordKind::CrossSection)]);
    }
  } catch (const ExportStopped& stopped) {
    layerThread.cancel = true;
    layerThread.Join();
    outcome.error = FailureText(stopped.failure, tables);
  }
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
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string outputs;
  const struct {
    unsigned format;
    const std::string& path;
  } names[] = {{kCsvFormat, tables.csvPath},
               {kXyzFormat, tables.xyzPath},
               {kGpkgFormat, tables.gpkgPath},
               {kPointsFormat, tables.pointsPath}};
  for (const auto& name : names) {
    if ((summary.written & name.format) == 0) continue;
    if (!outputs.empty()) outputs += ", ";
    outputs += name.path;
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
  if (summary.undefinedSystem) {
    line += "; the layers have no coordinate system: give one with --crs EPSG:N, or keep its "
            ".prj beside the export as " + FileNameOf(tables.prjPath);
  }
  return line;
}

}  // namespace veltra::batch

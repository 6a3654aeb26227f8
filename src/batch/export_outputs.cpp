#include "batch/export_outputs.h"

#include <utility>
#include <vector>

#include "batch/failure_text.h"
#include "batch/geopackage_time.h"
#include "gpkg/database_in_use.h"
#include "textio/check_io.h"
#include "textio/platform.h"

namespace veltra::batch {

namespace {

// A table's text is given to the disk as it is written, 8 MiB at a time: begun during the
// pass, that writing goes on beside it instead of after it, and the commit, which waits until
// each table is on the disk (so that a power cut after "converted" loses nothing), finds little
// left to write.
constexpr std::uint64_t kWriteOutEvery = 8 * 1024 * 1024;

}  // namespace

ExportOutputs::ExportOutputs() {
  InitWriteChannel(csv, tablesFailure);
  InitWriteChannel(xyz, tablesFailure);
  InitWriteChannel(points, layerFailure);
  InitWriteChannel(xlsx, layerFailure);
}

ExportOutputs::~ExportOutputs() {
  Failure ignored;
  for (WriteChannel* channel : {&csv, &xyz, &points, &xlsx}) {
    RecordFailuresIn(*channel, ignored);
    CloseChannel(*channel);
  }
  gpkg::Abandon(geoPackage);
  workbook::Abandon(workbook);
  DiscardOutputs(set);
}

void RecordGeoPackageFailure(Failure& failure, const gpkg::Status& status,
                             const std::string& path) {
  platform::SystemError error = status.system;
  if (error.condition == platform::Condition::None) error.condition = platform::Condition::Other;
  RecordIoFailure(failure, error, path);
  if (failure.kind == FailureKind::InOut && status.system.condition == platform::Condition::None)
    failure.message = status.message;
  // A full disk of SQLite's temporary files: the message names their folder.
  if (failure.kind == FailureKind::InOut && !status.fullTemporaryFolder.empty())
    failure.message = status.fullTemporaryFolder;
}

void RecordWorkbookFailure(Failure& failure, const workbook::Status& status,
                           const std::string& path) {
  if (HasFailed(failure)) return;
  RecordIoFailure(failure, status.system, path);
  failure.message = status.message;
}

bool StartExportOutputs(ExportOutputs& outputs, const ExportTables& tables, unsigned formats,
                        const ConversionSettings& settings, std::string& error) {
  std::vector<std::pair<unsigned, const std::string*>> wanted;
  if ((formats & kCsvFormat) != 0) wanted.push_back({kCsvFormat, &tables.csvPath});
  if ((formats & kXyzFormat) != 0) wanted.push_back({kXyzFormat, &tables.xyzPath});
  if ((formats & kGpkgFormat) != 0) wanted.push_back({kGpkgFormat, &tables.gpkgPath});
  if ((formats & kPointsFormat) != 0) wanted.push_back({kPointsFormat, &tables.pointsPath});
  if ((formats & kXlsxFormat) != 0) wanted.push_back({kXlsxFormat, &tables.xlsxPath});
  std::size_t gpkgOutput = 0;
  outputs.set.recordPath = tables.commitPath;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (!AddOutput(outputs.set, *wanted[k].second)) {
      error = OutputSetFailureText(outputs.set.failure);
      return false;
    }
    if (wanted[k].first == kCsvFormat) AttachOutput(outputs.set, k, outputs.csv);
    if (wanted[k].first == kXyzFormat) AttachOutput(outputs.set, k, outputs.xyz);
    if (wanted[k].first == kPointsFormat) AttachOutput(outputs.set, k, outputs.points);
    if (wanted[k].first == kXlsxFormat) AttachOutput(outputs.set, k, outputs.xlsx);
    if (wanted[k].first == kGpkgFormat) gpkgOutput = k;
  }
  for (WriteChannel* channel : {&outputs.csv, &outputs.xyz})
    WriteOutEvery(*channel, kWriteOutEvery);
  if ((formats & kPointsFormat) != 0) {
    WriteText(outputs.points,
              "\xEF\xBB\xBFriver,reach,station,interpolated,point,distance,x,y,z\r\n");
  }
  if ((formats & kGpkgFormat) != 0) {
    gpkg::CreateOptions options;
    options.system = settings.system;  // given, or read from NAME.prj before (ConvertExport)
    outputs.undefinedSystem = options.system.organization.empty();
    options.lastChange = settings.lastChange;
    options.fileMadeByCaller = true;  // the set's temporary, open and locked
    if (options.lastChange.empty()) {
      std::int64_t modified = 0;
      if (platform::ModificationTime(tables.exportPath, modified))
        options.lastChange = GeoPackageTime(modified);
    }
    outputs.lastChangeClamped = options.lastChange == kLatestGeoPackageTime;
    const gpkg::Status created =
        gpkg::Create(outputs.geoPackage, TemporaryPathOf(outputs.set, gpkgOutput), options);
    if (gpkg::Failed(created))
      RecordGeoPackageFailure(outputs.layerFailure, created, tables.gpkgPath);
    CheckIo(outputs.layerFailure);
  }
  if ((formats & kXlsxFormat) != 0) {
    workbook::CreateOptions options;
    options.created = settings.fixedTime;
    if (options.created < 0 && !platform::ModificationTime(tables.exportPath, options.created))
      options.created = 0;
    const workbook::Status created = workbook::Create(outputs.workbook, options);
    if (created.failed) RecordWorkbookFailure(outputs.layerFailure, created, tables.xlsxPath);
    CheckIo(outputs.layerFailure);
  }
  return true;
}

bool CommitExportOutputs(ExportOutputs& outputs, const ExportTables& tables, unsigned formats,
                         std::string& error) {
  if ((formats & kGpkgFormat) != 0) {
    const gpkg::Status finished = gpkg::Finish(outputs.geoPackage);
    if (gpkg::Failed(finished))
      RecordGeoPackageFailure(outputs.layerFailure, finished, tables.gpkgPath);
    CheckIo(outputs.layerFailure);
  }
  if ((formats & kPointsFormat) != 0) {
    CloseChannel(outputs.points);
    CheckIo(outputs.layerFailure);
  }
  if ((formats & kXlsxFormat) != 0) {
    const workbook::Status finished = workbook::Finish(outputs.workbook, outputs.xlsx);
    if (finished.failed) RecordWorkbookFailure(outputs.layerFailure, finished, tables.xlsxPath);
    CheckIo(outputs.layerFailure);
    CloseChannel(outputs.xlsx);
    CheckIo(outputs.layerFailure);
  }
  // A GeoPackage that another program has open (QGIS editing it, a script in a transaction) is
  // not replaced under it, where that program's later writes would be lost, or a "-wal" of its
  // would be played back into the new file: the export fails. Looked at just before the commit,
  // in the file the output's links lead to.
  if ((formats & kGpkgFormat) != 0) {
    error = GeoPackageInUseText(tables.gpkgPath);
    if (!error.empty()) return false;
  }
  if (!CommitOutputs(outputs.set)) {
    error = OutputSetFailureText(outputs.set.failure);
    return false;
  }
  return true;
}

std::string GeoPackageInUseText(const std::string& path) {
  std::string target;
  if (platform::FollowLinks(path, target) || !gpkg::InUseByAnotherProgram(target)) return {};
  Failure inUse;
  RecordIoFailure(inUse, {platform::Condition::Busy, 0}, path);
  ExportTables tables;
  tables.gpkgPath = path;
  return FailureText(inUse, tables);
}

}  // namespace veltra::batch

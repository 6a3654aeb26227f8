#include "batch/run_geopackage.h"

#include <algorithm>

#include "batch/export_outputs.h"
#include "batch/failure_text.h"
#include "gpkg/database_in_use.h"
#include "gpkg/layer_styles.h"
#include "layers/default_styles.h"
#include "textio/failure.h"
#include "textio/platform.h"

namespace veltra::batch {

namespace {

// A failure of the GeoPackage's writer as its message.
std::string GeoPackageFailureText(const gpkg::Status& status, const std::string& path) {
  Failure failure;
  RecordGeoPackageFailure(failure, status, path);
  ExportTables tables;
  tables.gpkgPath = path;
  return FailureText(failure, tables);
}

}  // namespace

RunGeoPackage::~RunGeoPackage() {
  gpkg::Abandon(geoPackage);
  DiscardOutputs(set);
}

std::string RunRecordPathOf(const std::string& path) { return path + ".commit"; }

void FinishInterruptedRunCommit(const std::string& path, std::string& note, std::string& error) {
  std::vector<std::string> targets;
  std::string target;
  if (!platform::FollowLinks(path, target)) targets.push_back(target);
  const InterruptedCommit found = FinishInterruptedCommit(RunRecordPathOf(path), targets);
  switch (found.outcome) {
    case InterruptedCommitOutcome::None:
    case InterruptedCommitOutcome::Refused: break;
    case InterruptedCommitOutcome::Finished:
      note = "finished an interrupted replacement of " + path;
      break;
    case InterruptedCommitOutcome::Abandoned:
      note = RunRecordPathOf(path) + ": an interrupted replacement of " + path +
             " cannot be finished, its new file is gone; its record is removed";
      break;
    case InterruptedCommitOutcome::Busy: {
      OutputSetFailure busy;
      busy.step = OutputStep::Create;
      busy.error = {platform::Condition::Busy, 0};
      busy.path = path;
      error = OutputSetFailureText(busy);
      break;
    }
    case InterruptedCommitOutcome::Failed:
      error = found.path + ": cannot finish an interrupted replacement of " + path + ": " +
              ConditionText(found.error);
      break;
  }
}

namespace {

// Why FILE.gpkg cannot be replaced now, as its commit would find it (a folder of its name,
// another program that has it open); empty when it can.
std::string ReplacementFailure(const std::string& path) {
  if (!platform::IsFolder(path)) return GeoPackageInUseText(path);
  Failure failure;
  RecordIoFailure(failure, {platform::Condition::IsFolder, 0}, path);
  ExportTables tables;
  tables.gpkgPath = path;
  return FailureText(failure, tables);
}

}  // namespace

bool StartRunGeoPackage(RunGeoPackage& run, const std::string& path,
                        const gpkg::CoordinateSystem& system, const std::string& lastChange,
                        std::string& error) {
  run.path = path;
  run.set.recordPath = RunRecordPathOf(path);
  // What the commit after the last export would find is looked at before the first: a run that
  // cannot replace FILE.gpkg converts nothing rather than every export for nothing.
  error = ReplacementFailure(path);
  if (!error.empty()) return false;
  if (!AddOutput(run.set, path)) {
    error = OutputSetFailureText(run.set.failure);
    return false;
  }
  gpkg::CreateOptions options;
  options.system = system;
  options.lastChange = lastChange;
  options.fileMadeByCaller = true;  // the set's temporary, open and locked
  options.parts = true;
  options.partColumn = "source";
  const gpkg::Status created = gpkg::Create(run.geoPackage, TemporaryPathOf(run.set, 0), options);
  if (gpkg::Failed(created)) {
    error = GeoPackageFailureText(created, path);
    return false;
  }
  return true;
}

void CountRunExport(RunGeoPackage& run, const std::vector<std::string>& profileNames) {
  ++run.exports;
  for (const std::string& name : profileNames) {
    if (std::find(run.profileNames.begin(), run.profileNames.end(), name) == run.profileNames.end())
      run.profileNames.push_back(name);
  }
}

bool CommitRunGeoPackage(RunGeoPackage& run, std::string& error) {
  const std::vector<gpkg::LayerStyle> styles = DefaultStyles(run.profileNames);
  gpkg::WriteLayerStyles(run.geoPackage, styles);
  const gpkg::Status finished = gpkg::Finish(run.geoPackage);
  if (gpkg::Failed(finished)) {
    error = GeoPackageFailureText(finished, run.path);
    return false;
  }
  // As an export's own GeoPackage: not replaced under another program that has it open, which
  // may have opened it since the run began.
  error = ReplacementFailure(run.path);
  if (!error.empty()) return false;
  if (!CommitOutputs(run.set)) {
    error = OutputSetFailureText(run.set.failure);
    return false;
  }
  return true;
}

ExportTables IntoTables(ExportTables exportTables, const std::string& path) {
  exportTables.gpkgPath = path;
  return exportTables;
}

}  // namespace veltra::batch

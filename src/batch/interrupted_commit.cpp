/*
 * Settles a replacement of outputs that an earlier run began, before a new one starts on the same
 * names. The output paths are resolved through their links and handed with the commit record to
 * FinishInterruptedCommit, whose outcome is then turned into text. A settled replacement yields a
 * note, one that still stands in the way yields an error, and both stay empty when there was
 * nothing to finish.
 */
#include "batch/interrupted_commit.h"

#include <vector>

#include "batch/failure_text.h"
#include "batch/options.h"
#include "textio/output_set.h"

namespace veltra::batch {

namespace {

std::string NounOf(const std::string& path) {
  return path.ends_with(".gpkg") ? "GeoPackage" : "table";
}

std::string HoldsText(const std::string& name, OutputHolds holds) {
  switch (holds) {
    case OutputHolds::New: return name + " holds the new " + NounOf(name);
    case OutputHolds::Earlier: return name + " holds the earlier " + NounOf(name);
    case OutputHolds::Nothing: return name + " is not there";
    case OutputHolds::Other: break;
  }
  return name + " holds another file";
}

std::string NamesText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

InterruptedCommitCheck FinishInterruptedCommitOf(const ExportTables& tables, unsigned formats) {
  using Outcome = InterruptedCommitOutcome;
  // The names the record may move: the export's outputs, their links followed as a set follows
  // them; a name whose links cannot be followed is none of them.
  std::vector<std::string> targets;
  for (const std::string* name :
       {&tables.csvPath, &tables.xyzPath, &tables.gpkgPath, &tables.pointsPath}) {
    std::string target;
    if (!platform::FollowLinks(*name, target)) targets.push_back(target);
  }
  const InterruptedCommit found = FinishInterruptedCommit(tables.commitPath, targets);
  InterruptedCommitCheck check;
  switch (found.outcome) {
    case Outcome::None:
    case Outcome::Refused: break;  // nothing of this run's to finish: nothing moved
    case Outcome::Finished:
      check.note = "finished an interrupted replacement of " + NamesText(found.names);
      break;
    case Outcome::Abandoned: {
      check.note = tables.commitPath + ": an interrupted replacement of " +
                   NamesText(found.names) +
                   " cannot be finished, its new files are gone; its record is removed: ";
      // The shorter of the two lists sets the end, so a name without a known state is left out
      // here, though NamesText has listed it.
      for (std::size_t i = 0; i < found.names.size() && i < found.holds.size(); ++i) {
        check.note += (i > 0 ? ", " : "") + HoldsText(found.names[i], found.holds[i]);
      }
      break;
    }
    case Outcome::Busy: {
      // As a second run that finds the temporaries locked says it.
      OutputSetFailure busy;
      busy.step = OutputStep::Create;
      // The system error number 0 is what makes OutputSetFailureText say that another run is
      // writing the output; another number would give the general text of a busy file.
      busy.error = {platform::Condition::Busy, 0};
      // One output stands for the set, tried in the order csv, xyz, gpkg: formats of gpkg and
      // points name the GeoPackage.
      busy.path = (formats & kCsvFormat) != 0   ? tables.csvPath
                  : (formats & kXyzFormat) != 0 ? tables.xyzPath
                  : (formats & kGpkgFormat) != 0 ? tables.gpkgPath
                                                 : tables.pointsPath;
      check.error = OutputSetFailureText(busy);
      break;
    }
    case Outcome::Failed:
      check.error = found.path + ": cannot finish an interrupted replacement of " +
                    NamesText(found.names) + ": " + ConditionText(found.error);
      break;
  }
  return check;
}

}  // namespace veltra::batch

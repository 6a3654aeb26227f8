// The paths of a run, each built when it is used by plain concatenation: no separator is added,
// nothing is trimmed or normalised.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/run_state.h"
#include "textio/failure.h"
#include "textio/platform.h"

namespace veltra {

inline constexpr char kSettingsFileName[] = "VELTRA_2_CSV.txt";
inline constexpr char kIntermediateFileName[] = "dummy.out";

inline std::string ExportPath(const RunState& run) { return run.InputFolder + run.ExportFileName; }
inline std::string IntermediatePath(const RunState& run) {
  return run.OutputFolder + kIntermediateFileName;
}
inline std::string CsvPath(const RunState& run) { return run.OutputFolder + run.CsvFileName; }
inline std::string XyzPath(const RunState& run) { return run.OutputFolder + run.XyzFileName; }

// VELTRA_2_CSV takes no path longer than 259 characters, as its system counts them (bytes on
// POSIX, UTF-16 units on Windows): such a path fails as one that no file can have ("Invalid
// file name - PATH"), before anything is opened or created. False, with the failure recorded,
// for a longer one.
inline constexpr std::size_t kMaxPathLength = 259;
inline bool WithinPathLimit(std::string_view path, Failure& failure) {
  if (platform::PathLength(path) <= kMaxPathLength) return true;
  RecordOpenFailure(failure, {platform::Condition::PathTooLong, 0}, path);
  return false;
}

}  // namespace veltra

// The paths of a run, each built when it is used by plain concatenation: no separator is added,
// nothing is trimmed or normalised.
#pragma once

#include <string>

#include "converter/run_state.h"

namespace veltra {

inline constexpr char kSettingsFileName[] = "VELTRA_2_CSV.txt";
inline constexpr char kIntermediateFileName[] = "dummy.out";

inline std::string ExportPath(const RunState& run) { return run.InputFolder + run.ExportFileName; }
inline std::string IntermediatePath(const RunState& run) {
  return run.OutputFolder + kIntermediateFileName;
}
inline std::string CsvPath(const RunState& run) { return run.OutputFolder + run.CsvFileName; }
inline std::string XyzPath(const RunState& run) { return run.OutputFolder + run.XyzFileName; }

}  // namespace veltra

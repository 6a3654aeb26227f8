// The paths of a run, each built when it is used by plain concatenation: no separator is added,
// nothing is trimmed or normalised.
#pragma once

#include <string>

#include "run/run_state.h"

namespace veltra {

inline constexpr char kSettingsFileName[] = "VELTRA_2_CSV.txt";
inline constexpr char kIntermediateFileName[] = "dummy.out";

inline std::string ExportPath(const Settings& s) { return s.InputFolder + s.ExportFileName; }
inline std::string IntermediatePath(const Settings& s) {
  return s.OutputFolder + kIntermediateFileName;
}
inline std::string CsvPath(const Settings& s) { return s.OutputFolder + s.CsvFileName; }
inline std::string XyzPath(const Settings& s) { return s.OutputFolder + s.XyzFileName; }

}  // namespace veltra

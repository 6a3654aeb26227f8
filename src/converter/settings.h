// The settings file VELTRA_2_CSV.txt in the current working folder: four lines, by position
//   1 InputFolder   2 OutputFolder   3 ExportFileName   4 OutputBaseName
// Each value is the whole line as it stands (blanks kept); missing lines give empty values and
// later lines are never read. Nothing is validated here.
#pragma once

#include "converter/run_state.h"

namespace veltra {

// Reads the settings on a channel of its own, derives CsvFileName and XyzFileName, closes the
// file. A failed check stops the run.
void LoadSettings(RunState& run);

}  // namespace veltra

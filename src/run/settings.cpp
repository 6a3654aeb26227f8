/*
 * Fills the run's settings line by line from the settings file, with a check for failure after the
 * open, each value and the close.
 */
#include "run/settings.h"

#include "run/paths.h"
#include "textio/check_io.h"

namespace veltra {

void LoadSettings(RunState& run) {
  ReadChannel file;
  InitReadChannel(file, run.failure, 4096);
  OpenForReading(file, kSettingsFileName);
  CheckIo(run.failure);

  // Four values by position, each the whole line as it stands.
  Settings& s = run.settings;
  for (std::string* value : {&s.InputFolder, &s.OutputFolder, &s.ExportFileName,
                             &s.OutputBaseName}) {
    *value = ReadRestOfLine(file);
    SkipLine(file);
    CheckIo(run.failure);
  }

  // A base name of run1 gives run1.csv and run1.xyz.
  s.CsvFileName = s.OutputBaseName + ".csv";
  s.XyzFileName = s.OutputBaseName + ".xyz";

  CloseChannel(file);
  CheckIo(run.failure);
}

}  // namespace veltra

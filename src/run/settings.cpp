#include "run/settings.h"

#include "run/paths.h"
#include "textio/check_io.h"

namespace veltra {

void LoadSettings(RunState& run) {
  ReadChannel file;
  InitReadChannel(file, run.failure, 4096);
  OpenForReading(file, kSettingsFileName);
  CheckIo(run.failure);

  Settings& s = run.settings;
  s.InputFolder = ReadRestOfLine(file);
  SkipLine(file);
  CheckIo(run.failure);
  s.OutputFolder = ReadRestOfLine(file);
  SkipLine(file);
  CheckIo(run.failure);
  s.ExportFileName = ReadRestOfLine(file);
  SkipLine(file);
  CheckIo(run.failure);
  s.OutputBaseName = ReadRestOfLine(file);
  SkipLine(file);
  CheckIo(run.failure);

  s.CsvFileName = s.OutputBaseName + ".csv";
  s.XyzFileName = s.OutputBaseName + ".xyz";

  CloseChannel(file);
  CheckIo(run.failure);
}

}  // namespace veltra

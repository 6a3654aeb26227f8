#include "converter/settings.h"

#include "converter/paths.h"
#include "textio/check_io.h"

namespace veltra {

void LoadSettings(RunState& run) {
  ReadChannel file;
  InitReadChannel(file, run.failure, 4096);
  OpenForReading(file, kSettingsFileName);
  CheckIo(run.failure);

  // Four values by position, each the whole line as it stands.
  for (std::string* value : {&run.InputFolder, &run.OutputFolder, &run.ExportFileName,
                             &run.OutputBaseName}) {
    *value = ReadRestOfLine(file);
    SkipLine(file);
    CheckIo(run.failure);
  }

  run.CsvFileName = run.OutputBaseName + ".csv";
  run.XyzFileName = run.OutputBaseName + ".xyz";

  CloseChannel(file);
  CheckIo(run.failure);
}

}  // namespace veltra

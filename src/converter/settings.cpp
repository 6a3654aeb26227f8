#include "converter/settings.h"

#include "converter/paths.h"
#include "textio/check_io.h"
#include "textio/platform.h"

namespace veltra {

namespace {

// The longest settings value kept. A value goes into a path whole, so a longer one can only make
// a path longer than kMaxPathLength characters, which is refused as it is; no code page needs more
// than four bytes for a character. The rest of its line is passed over, so that a line of any
// length takes no more memory.
constexpr std::size_t kMaxSettingsValue = 4 * kMaxPathLength + 1;

}  // namespace

void LoadSettings(RunState& run) {
  ReadChannel file;
  InitReadChannel(file, run.failure, 4096);
  OpenForReading(file, kSettingsFileName);
  CheckIo(run.failure);

  // Four values by position, each the whole line as it stands (up to kMaxSettingsValue).
  for (std::string* value : {&run.InputFolder, &run.OutputFolder, &run.ExportFileName,
                             &run.OutputBaseName}) {
    *value = ReadLineHead(file, kMaxSettingsValue);
    SkipLine(file);
    CheckIo(run.failure);
  }

  run.CsvFileName = run.OutputBaseName + ".csv";
  run.XyzFileName = run.OutputBaseName + ".xyz";

  CloseChannel(file);
  CheckIo(run.failure);
}

}  // namespace veltra

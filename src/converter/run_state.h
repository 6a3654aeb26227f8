// The run-wide state: everything the conversion run holds from start to exit and shares with the
// passes it calls. Each pass keeps its own working state to itself.
#pragma once

#include <cstdint>
#include <string>

#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra {

// Strings hold the bytes of the files' code page, as they were read.
struct RunState {
  // The four lines of the settings file and the two table names derived from them (LoadSettings).
  std::string InputFolder;
  std::string OutputFolder;
  std::string ExportFileName;
  std::string OutputBaseName;
  std::string CsvFileName;
  std::string XyzFileName;

  // From the export header (ReadExportHeader) and the scan pass (ScanExport).
  std::int32_t DeclaredSectionCount = 0;
  std::string RiverName;
  std::string ReachName;
  // Blocks found by the scan; 64 bits so that no export can make the section numbers wrap.
  std::int64_t SectionsFound = 0;

  Failure failure;           // what the channels record and CheckIo tests
  ReadChannel reading;       // export file (twice), then the intermediate file
  WriteChannel writing;      // intermediate file, then the CSV table
  WriteChannel xyz;          // the XYZ table
};

// Binds the three file channels to the run's failure record and gives them their buffers.
void InitRunState(RunState& run);

}  // namespace veltra

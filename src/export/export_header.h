// The header pass: three values from the first 31 lines of the export file, found by line and
// column alone.
//   line 21: columns 1-28 a label, then DeclaredSectionCount (ReadInteger); rest ignored
//   line 30: columns 1-12 a label, then RiverName to the end of the line
//   line 31: columns 1-11 a label, then ReachName to the end of the line
// Every other header line is passed over whole.
#pragma once

#include <cstdint>
#include <string>

#include "textio/failure.h"
#include "textio/read_channel.h"

namespace veltra {

// What the header gives. The names hold the bytes of the files' code page, as they were read.
struct ExportHeader {
  std::int32_t DeclaredSectionCount = 0;
  std::string RiverName;
  std::string ReachName;
};

// Reads the header on `in`, which stands at the export's first line and records its failures in
// `failure`, and leaves it at the start of line 32, still open. A failed check stops the pass.
ExportHeader ReadExportHeader(ReadChannel& in, const Failure& failure);

}  // namespace veltra

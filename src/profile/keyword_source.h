// An export read by its keywords as a source of point chunks for the table writer: each
// section's surface line becomes a section heading (its own river, reach and station) and its
// points, in the order of the export. Everything else in the export is passed over
// (export/keyword_export.h); a fault of its structure is recorded, with its line, in the
// source's failure record, and the pass stops there once every line before it is written.
#pragma once

#include <cstdint>
#include <memory>

#include "export/keyword_export.h"
#include "profile/table_pass.h"
#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/text_field.h"

namespace veltra {

// The longest line the source reads whole; the rest of a longer line is passed over (a longer
// surface point line fails the export).
inline constexpr std::size_t kMaxExportLine = 4096;

struct KeywordSource {
  KeywordSource(ReadChannel& exportFile, Failure& failure) : in(exportFile), readFailure(failure) {}

  ReadChannel& in;       // the export, at its first line
  Failure& readFailure;  // the record `in` records its failures in; the export's faults too
  KeywordExport exportState;
  std::uint64_t lineNumber = 0;  // of the last line taken
  // The heading in force: the last surface line's section (none before the first).
  TextField<255> RiverName, ReachName, SectionLabel;
  bool anyHeading = false;
  std::unique_ptr<char[]> longLine = std::make_unique<char[]>(kMaxExportLine);
};

ChunkSource KeywordChunks(KeywordSource& source);

}  // namespace veltra

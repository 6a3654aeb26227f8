// An export read by its keywords as a source of point chunks for the table writer: each
// section's surface line becomes a section heading (its own river, reach and station) and its
// points, in the order of the export. Everything else in the export is passed over
// (export/keyword_export.h); a fault of its structure is recorded, with its line, in the
// source's failure record, and the pass stops there once every line before it is written.
//
// The names and labels go into the CSV table quoted where they hold a comma or a double quote,
// so that a reader of CSV takes each whole; the XYZ table has every label as it is written.
//
// The lines are read with every byte as it stands: a CR not followed by LF is a blank of the
// line (keyword_line.h), as in the converter's tokens. A Ctrl-Z (byte 26) as the very last byte
// of the export ends it, as the end of old DOS text; a Ctrl-Z with any byte after it fails the
// export at its line, where it would cut the export short.
#pragma once

#include <cstdint>
#include <string>

#include "export/condensed_line.h"
#include "export/keyword_export.h"
#include "tables/table_pass.h"
#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/text_field.h"

namespace veltra {

struct KeywordSource {
  KeywordSource(ReadChannel& exportFile, Failure& failure) : in(exportFile), readFailure(failure) {}

  ReadChannel& in;       // the export, at its first line
  Failure& readFailure;  // the record `in` records its failures in; the export's faults too
  KeywordExport exportState;
  std::uint64_t lineNumber = 0;  // of the last line taken
  // The heading in force: the last surface line's section (none before the first).
  TextField<255> RiverName, ReachName, SectionLabel;
  // Its names and label as the CSV table has them: quoted where they hold a comma or a double
  // quote (QuotedCsvField); the label only where its quoted form differs, else empty.
  std::string csvRiver, csvReach, csvLabel;
  bool anyHeading = false;
  // A line that the read buffer does not give whole and plain, or a longer one than
  // kMaxExportLine: condensed as it is read.
  CondensedLine longLine;
};

ChunkSource KeywordChunks(KeywordSource& source);

}  // namespace veltra

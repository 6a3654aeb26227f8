// The intermediate point file as a source of point chunks for the table writer: its marker
// lines become label headings, its point lines points, in the order of the file.
#pragma once

#include "export/point_file.h"
#include "tables/table_pass.h"
#include "textio/failure.h"
#include "textio/read_channel.h"

namespace veltra {

struct PointFileSource {
  ReadChannel& in;             // the intermediate file, at its first line
  const Failure& readFailure;  // the record `in` records its failures in
  PointFileLabel SectionLabel;  // empty until the first marker line
};

ChunkSource PointFileChunks(PointFileSource& source);

}  // namespace veltra

// The writing pass of the converter: every point line of the intermediate point file becomes one
// line of the CSV table and one line of the XYZ table, with the Station, the plan distance along
// the section (the table writer of table_pass.h, fed by the intermediate file).
#pragma once

#include <string_view>

#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra {

// The channels of the pass, all recording their failures in `failure`.
struct ProfileChannels {
  ReadChannel& pointFile;  // the intermediate file, at its first line
  WriteChannel& csv;
  WriteChannel& xyz;
  Failure& failure;
};

// Reads the intermediate file to its end and writes both tables, with RiverName and ReachName
// in every CSV line, on `threads` threads (the calling one included: with 1 no thread is
// started; PassThreadCount gives the count for the machine). The tables are the same bytes for
// every count, and so is what a failure stop leaves of them. A failed check stops the pass.
void WriteProfiles(const ProfileChannels& channels, std::string_view RiverName,
                   std::string_view ReachName, int threads);

}  // namespace veltra

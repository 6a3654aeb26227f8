// A model of the whole-export reader (src/export/export_blocks.h), written from its rules and
// calling none of its code: the lines are judged one by one against tables of the groups, the
// blocks and the keywords each block takes, the sections' structure by the part the tables'
// reading gave each line (an input here, as it is to the reader); values are cut at commas first and then at blanks;
// numbers are checked against the tables' grammar by hand and converted by the C library's
// strtod (correctly rounded in glibc); a value outside the ground points that cannot be read is
// a warning that empties its list; texts are made UTF-8 by a check of the well-formed byte
// sequences and by iconv. It fills the same plain records, which DescribeRecord writes as text
// with every double in hexadecimal, so that the program's records and the model's are compared
// to the bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_records.h"
#include "export/keyword_export.h"

namespace veltra::fuzz {

// One record as text: its kind, its line and every value.
std::string DescribeRecord(RecordKind kind, const ExportRecords& records);

struct BlocksModel {
  std::vector<std::string> records;  // DescribeRecord of each, in order
  bool finished = false;  // the data ended with no cross-section open
  std::uint64_t unknownBlocks = 0;
  std::vector<std::uint64_t> warningLines;  // the line of each warning, in order
};

// The first parts.size() of the lines as the program gives them (without line ends), each with
// the part the tables' reading gave it; `ended` when they are all the data's (the tables' reading
// found no fault before its end), so that the blocks still open are ended at the last line.
BlocksModel ModelExportBlocks(const std::vector<std::string_view>& lines,
                              const std::vector<SectionPart>& parts, bool ended);

}  // namespace veltra::fuzz

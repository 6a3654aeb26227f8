// A model of the whole-export reader (src/export/export_blocks.h), written from its rules and
// calling none of its code: the lines are judged one by one against tables of the groups, the
// blocks and the keywords each block takes; values are cut at commas first and then at blanks;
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

namespace veltra::fuzz {

// One record as text: its kind, its line and every value.
std::string DescribeRecord(RecordKind kind, const ExportRecords& records);

struct BlocksModel {
  std::vector<std::string> records;  // DescribeRecord of each, in order
  bool failed = false;
  std::uint64_t faultLine = 0;
  std::uint64_t unknownBlocks = 0;
  std::vector<std::uint64_t> warningLines;  // the line of each warning, in order
};

// The lines as the program gives them (without line ends); the fault of data that ends inside a
// block is at the last line.
BlocksModel ModelExportBlocks(const std::vector<std::string_view>& lines);

}  // namespace veltra::fuzz

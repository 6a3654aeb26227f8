// Independent models of what the scan pass and the writing pass must produce, written from the
// text rules rather than from the channels: the data is first cut into lines, then each line is
// judged as a whole. The numbers of the writing pass come from the number models
// (number_models.h), not from the program's number code.
//
// Lines, as both passes see them: a line ends at LF (a CR before it belongs to the line end); a
// Ctrl-Z ends the line it stands in, and one at the start of a line ends the data; a CR that is
// not followed by LF is dropped from every field, and one that is separates numbers like any
// character of code 32 or less. A last line without a line end counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/failure.h"

namespace veltra::fuzz {

// The raw lines (line ends and Ctrl-Z taken off, CRs still in).
std::vector<std::string_view> SplitLines(std::string_view data);

// The line without its CRs: what ReadField and ReadRestOfLine give of it.
std::string FieldText(std::string_view line);

struct ScanModel {
  std::string pointFile;  // dummy.out
  std::string console;    // the "Cross-Section " lines
  std::int64_t blocks = 0;
};

// The scan pass over an export with the given declared count.
ScanModel ModelScan(std::string_view exportData, std::int64_t declaredCount);

struct WritingModel {
  std::string csv;
  std::string xyz;
  Failure failure;  // None when the pass runs to its end
};

// The writing pass over an intermediate file, with the two names of the CSV lines. At a stop,
// the tables hold every line written before the failing check.
WritingModel ModelWritingPass(std::string_view pointFile, std::string_view river,
                              std::string_view reach);

}  // namespace veltra::fuzz

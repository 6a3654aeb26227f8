// The lines of an export as the keyword reader gives them, without the table pass: every line
// peeked and taken in turn, and the files that are no export named for what they are.
#include "export/keyword_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra {
namespace {

using namespace std::string_literals;

struct ReadLines {
  std::vector<std::string> lines;  // as taken, condensed where the reader condensed them
  std::vector<ExportLineRole> roles;
  std::string fault;  // "LINE: message", else empty
};

ReadLines ReadAll(std::string_view text) {
  Failure failure;
  ReadChannel in;
  InitReadChannel(in, failure);
  HoldText(in, text);
  KeywordReader reader(in, failure);
  ReadLines read;
  while (PeekExportLine(reader)) {
    EXPECT_TRUE(PeekExportLine(reader));  // a peeked line stays until it is taken
    read.roles.push_back(TakePeekedLine(reader));
    read.lines.emplace_back(reader.line.text);
  }
  if (HasFailed(failure)) read.fault = std::to_string(failure.line) + ": " + failure.message;
  return read;
}

TEST(KeywordReader, GivesEveryLineWithItsRoleAndChecksTheEnd) {
  const ReadLines read = ReadAll(
      "\xEF\xBB\xBF# model\r\nCROSS-SECTION:\r\n STREAM ID: R\n REACH ID: A\n STATION:   2.5*\n"
      " SURFACE LINE:\n 1 2 3\n" + std::string(5000, ' ') + "4 5 6\nEND:\n");
  EXPECT_EQ(read.fault, "");
  const std::vector<std::string> lines = {
      "\xEF\xBB\xBF# model", "CROSS-SECTION:", " STREAM ID: R", " REACH ID: A",
      " STATION:   2.5*",   " SURFACE LINE:", " 1 2 3",        " 4 5 6",
      "END:"};
  EXPECT_EQ(read.lines, lines);
  using enum ExportLineRole;
  const std::vector<ExportLineRole> roles = {PassedOver,   PassedOver,   PassedOver,
                                             PassedOver,   PassedOver,   SurfaceOpens,
                                             SurfacePoint, SurfacePoint, PassedOver};
  EXPECT_EQ(read.roles, roles);

  EXPECT_EQ(ReadAll("CROSS-SECTION:\nEND:\n").fault,
            "2: the cross-section opened at line 1 has no STREAM ID: and no REACH ID: and no "
            "STATION: before its END:");
}

// A WATER ELEVATION: line is kept whole besides its condensed head, however long its profiles
// make it, whether the buffer holds it whole or it is read in pieces (a lone CR in it); any
// other long line only as its head.
TEST(KeywordReader, KeepsAWaterElevationLineWhole) {
  std::string values;
  for (int k = 0; k < 5000; ++k) values += (k == 0 ? "" : ", ") + std::to_string(100 + k) + ".25";
  for (const std::string& line :
       {"    WATER ELEVATION: " + values, "    Water Elevation:\r " + values}) {
    SCOPED_TRACE(line.substr(0, 24));
    Failure failure;
    ReadChannel in;
    InitReadChannel(in, failure);
    const std::string text = line + "\n    NODE NAME: " + std::string(5000, 'n') + "\n";
    HoldText(in, text);
    KeywordReader reader(in, failure);
    ASSERT_TRUE(PeekExportLine(reader));
    EXPECT_TRUE(reader.line.cut);
    ASSERT_TRUE(reader.line.whole);
    EXPECT_EQ(reader.wholeLine, line);
    TakePeekedLine(reader);
    ASSERT_TRUE(PeekExportLine(reader));
    EXPECT_TRUE(reader.line.cut);
    EXPECT_FALSE(reader.line.whole);
  }
  // Longer than a text only by the blanks after its colon, which condense to one: given as
  // that text, not cut, and not copied whole.
  for (const std::string& line : {"WATER ELEVATION:" + std::string(5000, ' ') + "1.5, 2.5",
                                  "WATER ELEVATION:\r" + std::string(5000, ' ') + "1.5, 2.5"}) {
    Failure failure;
    ReadChannel in;
    InitReadChannel(in, failure);
    HoldText(in, line + "\n");
    KeywordReader reader(in, failure);
    ASSERT_TRUE(PeekExportLine(reader));
    EXPECT_FALSE(reader.line.cut);
    EXPECT_FALSE(reader.line.whole);
    EXPECT_EQ(reader.line.text, "WATER ELEVATION: 1.5, 2.5");
    if (line.find('\r') == std::string::npos) {
      EXPECT_EQ(reader.wholeLine, "");
    }
  }
  EXPECT_TRUE(IsKeptWhole("  WATER  ELEVATION:1"));
  EXPECT_FALSE(IsKeptWhole("  WATER SURFACE EXTENTS:"));
  EXPECT_FALSE(IsKeptWhole("1, 2, 3 WATER ELEVATION:"));
}

// A NUL byte fails the export at its line wherever it stands: in a line kept whole, in the part
// of a long line that is only passed over, in a line without a line end.
TEST(KeywordReader, ANulByteFailsTheExportAtItsLineWhateverTheLineLength) {
  const std::string fault =
      ": a NUL byte in the line, which no text export holds: export it again as text (ANSI or "
      "UTF-8)";
  const std::string section = "CROSS-SECTION:\nSTREAM ID: R\nREACH ID: A\nSTATION: 1\n";
  const struct {
    const char* name;
    std::string text;
    std::string fault;
  } rows[] = {
      {"in a point", section + "SURFACE LINE:\n1 2\0 3\nEND:\n"s, "6" + fault},
      {"far into a passed-over line", "x\nNOTE " + std::string(10000, 'x') + "\0\nz\n"s,
       "2" + fault},
      {"after the blanks of a long line", section + std::string(9000, ' ') + "\0"s,
       "5" + fault},
      {"a file of NULs", std::string(1 << 20, '\0'), "1" + fault},
  };
  for (const auto& row : rows) EXPECT_EQ(ReadAll(row.text).fault, row.fault) << row.name;
}

TEST(KeywordReader, NamesAFileThatIsNoExportForWhatItIs) {
  const std::string export_ = "BEGIN HEADER:\r\nUNITS: METRIC\r\nEND HEADER:\r\n";
  const struct {
    std::string first;
    std::string_view fault;  // empty: it may be an export
  } rows[] = {
      {"\xFF\xFE" "B\0E\0"s, "the export is UTF-16 text (it starts with a UTF-16 byte-order mark)"},
      {"\xFE\xFF\0B\0E"s, "the export is UTF-16 text (it starts with a UTF-16 byte-order mark)"},
      {"\xFF\xFE\0\0B\0\0\0"s, "the export is UTF-32 text (it starts with a UTF-32 byte-order mark)"},
      {"\0\0\xFE\xFF\0\0\0B"s, "the export is UTF-32 text (it starts with a UTF-32 byte-order mark)"},
      {"B\0E\0G\0"s, "the export is UTF-16 text (a NUL byte beside each of its first characters)"},
      {"\0B\0E\0G"s, "the export is UTF-16 text (a NUL byte beside each of its first characters)"},
      {"B\0\0\0E\0\0\0"s, "the export is UTF-32 text (three NUL bytes beside each"},
      {"\0\0\0B\0\0\0E"s, "the export is UTF-32 text (three NUL bytes beside each"},
      {"\x1F\x8B\x08\0\0\0"s, "the export is a gzip file (compressed), not text: unpack it first"},
      {"PK\x03\x04\x14\0"s, "the export is a zip archive, not text: unpack it first"},
      {"\x7F" "ELF\x02\x01"s, "the export is a program (an ELF executable)"},
      {"MZ\x90\0\x03\0"s, "the export is a program (a Windows executable)"},
      {"BEGIN HEADER:\rUNITS: METRIC\rEND HEADER:\r"s,
       "the export's lines end with CR alone (as in old Mac text)"},
      {export_, ""},
      {"MZ River\r\n" + export_, ""},
      {"one line\r", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    const std::string_view found = FileKindFault(row.first);
    EXPECT_EQ(found.substr(0, row.fault.size()), row.fault) << row.first;
    EXPECT_EQ(found.empty(), row.fault.empty()) << row.first;
    if (row.fault.empty()) continue;
    EXPECT_NE(found.find(": "), found.npos) << "what to do: " << found;
    // The reader fails at line 1 before it gives any line.
    const ReadLines read = ReadAll(row.first + "CROSS-SECTION:");
    EXPECT_EQ(read.fault, "1: " + std::string(found));
    EXPECT_TRUE(read.lines.empty());
  }
}

}  // namespace
}  // namespace veltra

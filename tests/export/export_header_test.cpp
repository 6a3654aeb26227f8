/*
 * Writes small exports to a temporary folder, reads their header through a channel and compares
 * the section count, the two names and the line the channel is left at. That last line matters as
 * much as the values, because it shows how many lines the header reader consumed. The texts are
 * built from numbered filler lines, so a shift by one line is visible at once. Further tests cover
 * exports that end early, bare LF line ends and a count that stops the run.
 */
#include "export/export_header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_fixture.h"
#include "textio/read_channel.h"

namespace veltra {
namespace {

struct Header {
  std::int32_t count;
  std::string river;
  std::string reach;
  std::string line32;  // the line the channel stands at afterwards
};

// A 31-line header with the given lines 21, 30 and 31 and "line N" everywhere else.
std::string HeaderText(std::string_view line21, std::string_view line30, std::string_view line31,
                       std::string_view eol = "\r\n") {
  // The loop goes to 32, one line past the header, so that there is a known line for the channel
  // to stand at.
  std::string text;
  for (int n = 1; n <= 32; ++n) {
    if (n == 21) text += line21;
    else if (n == 30) text += line30;
    else if (n == 31) text += line31;
    else text += "line " + std::to_string(n);
    text += eol;
  }
  return text;
}

Header ReadHeader(std::string_view text) {
  testing::PassFixture f;
  testing::WriteBytes(f.folder.File("export.txt"), text);
  OpenForReading(f.reading, f.folder.File("export.txt"));
  const ExportHeader header = ReadExportHeader(f.reading, f.failure);
  Header h{header.DeclaredSectionCount, header.RiverName, header.ReachName,
           ReadRestOfLine(f.reading)};
  CloseChannel(f.reading);
  f.Console();
  return h;
}

// The values are found by column, so the lengths of these labels are what counts: the count starts
// in column 29, the river in column 13 and the reach in column 12. Changing a label's length moves
// the value out of place.
constexpr const char* kCountLabel = "NUMBER OF CROSS-SECTIONS:   ";  // 28 characters
constexpr const char* kRiverLabel = "RIVER NAME: ";                  // 12
constexpr const char* kReachLabel = "REACH NAME:";                   // 11

// The count may carry a sign, leading zeros or a hexadecimal prefix ($1F and 0x1F are both 31),
// and a blank ends it. The row of 26 number signs shows that the label's wording is not looked at:
// of "123" the digits 1 and 2 fill columns 27 and 28, which leaves 3.
TEST(ReadExportHeader, CountAndNamesByColumn) {
  struct Row {
    std::string line21;
    std::int32_t count;
  } rows[] = {
      {std::string(kCountLabel) + "  12", 12},
      {std::string(kCountLabel) + "+12", 12},
      {std::string(kCountLabel) + "0012", 12},
      {std::string(kCountLabel) + "-3", -3},
      {std::string(kCountLabel) + "$1F", 31},
      {std::string(kCountLabel) + "0x1F", 31},
      {std::string(kCountLabel) + "12 sections", 12},
      {std::string(26, '#') + "123", 3},  // digits in columns 27-29: two of them are label
  };
  for (const Row& row : rows) {
    const Header h = ReadHeader(HeaderText(row.line21, std::string(kRiverLabel) + "North Creek",
                                           std::string(kReachLabel) + "Upper Reach"));
    EXPECT_EQ(h.count, row.count) << row.line21;
    EXPECT_EQ(h.river, "North Creek");
    EXPECT_EQ(h.reach, "Upper Reach");
    EXPECT_EQ(h.line32, "line 32");
  }
}

TEST(ReadExportHeader, NamesKeepTheirBlanksAndShortLinesGiveEmptyNames) {
  // Only the label's columns are cut off: the blanks before and after the name belong to it.
  Header h = ReadHeader(HeaderText(std::string(kCountLabel) + "2",
                                   std::string(kRiverLabel) + "  Big River  ",
                                   std::string(kReachLabel) + " Reach 1 "));
  EXPECT_EQ(h.river, "  Big River  ");
  EXPECT_EQ(h.reach, " Reach 1 ");

  // "RIVER" is 5 characters where the label takes 12, so nothing is left for the name, and the
  // reader must not go on into the next line to find one.
  h = ReadHeader(HeaderText(std::string(kCountLabel) + "4", "RIVER", "REACH"));
  EXPECT_EQ(h.count, 4);
  EXPECT_EQ(h.river, "");
  EXPECT_EQ(h.reach, "");
  EXPECT_EQ(h.line32, "line 32");  // short label lines do not shift the following lines
}

TEST(ReadExportHeader, CountOnALaterLineShiftsTheRestOfTheHeader) {
  // Nothing after the label of line 21: the count is the first token of line 22, and every
  // later header line is counted from one line further on.
  std::string text = HeaderText(kCountLabel, "line 30", "line 31");
  text.replace(text.find("line 22"), 7, "9 trailing");
  text.replace(text.find("line 31"), 7, std::string(kRiverLabel) + "Shifted");
  text.replace(text.find("line 32"), 7, std::string(kReachLabel) + "Also");
  const Header h = ReadHeader(text + "line 33\r\n");
  EXPECT_EQ(h.count, 9);
  EXPECT_EQ(h.river, "Shifted");
  EXPECT_EQ(h.reach, "Also");
  EXPECT_EQ(h.line32, "line 33");
}

TEST(ReadExportHeader, ShortAndEmptyExportsAreNoFailure) {
  for (const std::string& text :
       {std::string(), HeaderText(std::string(kCountLabel) + "5", "", "").substr(0, 200)}) {
    const Header h = ReadHeader(text);
    EXPECT_EQ(h.river, "");
    EXPECT_EQ(h.reach, "");
  }
  // Here the export ends between the count and the names, and the count must still be delivered.
  std::string lines25;
  for (int n = 1; n <= 25; ++n)
    lines25 += (n == 21 ? std::string(kCountLabel) + "7" : "l") + std::string("\n");
  EXPECT_EQ(ReadHeader(lines25).count, 7);
}

TEST(ReadExportHeader, LfOnlyReadsLikeCrLf) {
  const auto lf = ReadHeader(HeaderText(std::string(kCountLabel) + "8",
                                        std::string(kRiverLabel) + "A",
                                        std::string(kReachLabel) + "B", "\n"));
  EXPECT_EQ(lf.count, 8);
  EXPECT_EQ(lf.river, "A");
  EXPECT_EQ(lf.reach, "B");
}

TEST(ReadExportHeaderDeathTest, CountThatIsNotANumberStopsTheRun) {
  for (const char* count : {"12abc", "12.0"}) {
    // The leading :: is needed, as plain testing means veltra::testing in this namespace. A letter
    // or a point directly after the digits is an error, unlike the blank in "12 sections" above.
    EXPECT_EXIT(ReadHeader(HeaderText(std::string(kCountLabel) + count, "", "")),
                ::testing::ExitedWithCode(1), "Invalid numeric input\\.")
        << count;
  }
}

}  // namespace
}  // namespace veltra

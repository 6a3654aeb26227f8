// An export read by its keywords through the read buffer of a real file into both tables: what a
// line gives depends on its bytes alone, not on where the read buffer stands when it comes.
#include "tables/keyword_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "support/run_fixture.h"
#include "support/temp_files.h"
#include "textio/check_io.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra {
namespace {

using testing::PassStopped;
using testing::ThrowingStop;

struct Tables {
  std::string csv;
  std::string xyz;
  std::string fault;  // "LINE: message" of the failure that stopped the pass, else empty
};

// The export at `exportPath` (the file "export.txt" of `folder` unless given) into both tables,
// on `threads` threads.
Tables ConvertFile(const testing::TempFolder& folder, const std::string& exportPath,
                   int threads = 1, bool writeLines = true) {
  Failure readFailure;
  Failure tableFailure;
  ReadChannel in;
  InitReadChannel(in, readFailure);
  OpenForReading(in, exportPath);
  WriteChannel csv;
  WriteChannel xyz;
  InitWriteChannel(csv, tableFailure);
  InitWriteChannel(xyz, tableFailure);
  CreateForWriting(csv, folder.File("export.csv"));
  CreateForWriting(xyz, folder.File("export.xyz"));
  Tables tables;
  {
    const ThrowingStop stop;
    try {
      KeywordSource source(in, readFailure);
      TablePass pass{csv, xyz, tableFailure, {}, threads};
      pass.writeLines = writeLines;
      WriteTables(pass, KeywordChunks(source), readFailure);
    } catch (const PassStopped& stopped) {
      tables.fault = std::to_string(stopped.failure.line) + ": " + stopped.failure.message;
    }
  }
  CloseChannel(in);
  CloseChannel(csv);
  CloseChannel(xyz);
  if (tables.fault.empty()) {
    EXPECT_FALSE(HasFailed(tableFailure));
  }
  tables.csv = testing::ReadBytes(folder.File("export.csv"));
  tables.xyz = testing::ReadBytes(folder.File("export.xyz"));
  return tables;
}

Tables Convert(std::string_view exportText, int threads = 1, bool writeLines = true) {
  testing::TempFolder folder;
  testing::WriteBytes(folder.File("export.txt"), exportText);
  return ConvertFile(folder, folder.File("export.txt"), threads, writeLines);
}

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

constexpr std::string_view kHeading = "CROSS-SECTION:\nSTREAM ID: R\nREACH ID: A\nSTATION: 1\n";

struct SlotExport {
  std::string text;
  std::uint64_t slotLine;
};

// One section whose surface line (or, with `inList` false, whose cut line) runs with points from
// the start up to byte `slotAt`, where the line `slot` stands; four more lines end the section.
SlotExport ExportWithSlot(std::size_t slotAt, std::string_view slot, bool inList) {
  std::string text(kHeading);
  text += inList ? "SURFACE LINE:\n" : "CUT LINE:\n";
  constexpr std::string_view kPoint = "451200.5, 267300.25, 12.5\n";
  while (text.size() + kPoint.size() <= slotAt) text += kPoint;
  // A line of blanks, passed over everywhere, puts the slot at its byte.
  if (text.size() < slotAt) text += Blanks(slotAt - text.size() - 1) + "\n";
  const auto slotLine = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n') + 1);
  text += slot;
  text += inList ? "\n4 5 6\nEND:\n" : "\nSURFACE LINE:\n4 5 6\nEND:\n";
  return {std::move(text), slotLine};
}

// The places around the end of the first fill of the read buffer where a long line starts: well
// before, so that it ends just before or on the end, on it, and after; 0 for the start of the
// export, where the buffer holds the line whole.
const std::size_t kSlotPlaces[] = {
    0,
    kFileBufferSize - 12000,
    kFileBufferSize - 6007,
    kFileBufferSize - 6006,
    kFileBufferSize - 6005,
    kFileBufferSize - 4097,
    kFileBufferSize - 4096,
    kFileBufferSize - 4095,
    kFileBufferSize - 2000,
    kFileBufferSize - 2,
    kFileBufferSize - 1,
    kFileBufferSize,
    kFileBufferSize + 1,
};

// A line padded with blanks, wherever it stands, gives the tables (or the fault) of the same
// export with the line as its text alone.
TEST(KeywordSource, BlanksAroundALineChangeNothingWhereverItStands) {
  const std::string longText = "7 8 " + std::string(4091, '0') + "9";  // 4096 bytes, the most
  struct Row {
    const char* name;
    std::string slot;
    std::string plain;
    bool inList;
  } rows[] = {
      {"point, trailing blanks", "7 8 9" + Blanks(6000), "7 8 9", true},
      {"point, leading blanks", Blanks(6000) + "7 8 9", "7 8 9", true},
      {"point, tabs and lone CRs around",
       std::string(3000, '\t') + "7 8 9" + std::string(3000, '\r'), "7 8 9", true},
      {"longest point, blanks around", Blanks(3000) + longText + Blanks(3000), longText, true},
      {"keyword ending the list, leading blanks", Blanks(6000) + "CUT LINE:", "CUT LINE:", true},
      {"keyword, blanks after the colon", "CUT LINE:" + Blanks(6000) + "x", "CUT LINE: x", true},
      {"passed-over line of 100,000 bytes", "NOTE " + std::string(100000, 'x'), "NOTE", false},
      {"passed-over line, blanks", Blanks(6000) + "1 2", "1 2", false},
  };
  for (const Row& row : rows) {
    for (const std::size_t at : kSlotPlaces) {
      const Tables padded = Convert(ExportWithSlot(at, row.slot, row.inList).text);
      const Tables plain = Convert(ExportWithSlot(at, row.plain, row.inList).text);
      EXPECT_EQ(padded.fault, plain.fault) << row.name << " at " << at;
      EXPECT_EQ(padded.csv, plain.csv) << row.name << " at " << at;
      EXPECT_EQ(padded.xyz, plain.xyz) << row.name << " at " << at;
    }
  }
}

// Where a line's text itself is longer than the reader keeps, a surface point fails the export
// with its line, wherever the line stands.
TEST(KeywordSource, ATextLongerThanTheLimitFailsWithItsLineWhereverItStands) {
  const std::string tooLong = "7 8 " + std::string(4093, '9');
  const std::string pointFault =
      "expected a surface point line, found a line of more than 4096 characters";
  struct Row {
    std::string slot;
    std::string fault;
  } rows[] = {
      {tooLong, pointFault},
      {Blanks(3000) + tooLong + Blanks(3000), pointFault},
      {"7 8" + Blanks(6000) + "9", pointFault},  // blanks inside the text count
      {"1 2 3 " + std::string(1 << 20, '4'), pointFault},
      // A keyword whose colon stands past the limit is no keyword here: a point line.
      {std::string(5000, 'Q') + " END:", pointFault},
  };
  for (const Row& row : rows) {
    for (const std::size_t at : kSlotPlaces) {
      const SlotExport slotExport = ExportWithSlot(at, row.slot, true);
      EXPECT_EQ(Convert(slotExport.text).fault,
                std::to_string(slotExport.slotLine) + ": " + row.fault)
          << row.slot.substr(0, 20) << " at " << at;
    }
  }
}

// A lone CR is a blank of its line; a Ctrl-Z ends the export only as its very last byte, and
// with any byte after it fails the export at its line.
TEST(KeywordSource, ALoneCrIsABlankAndACtrlZEndsTheExportOnlyAsItsLastByte) {
  using namespace std::string_literals;
  const std::string section = std::string(kHeading) + "SURFACE LINE:\n";
  const std::string two = section + "1 2 3\nEND:\n" + section + "4 5 6\nEND:\n";
  const std::string ctrlZFault =
      ": a Ctrl-Z (end-of-file character) inside the export, with more text after it: remove "
      "it, or export again";
  struct Row {
    const char* name;
    std::string text;
    std::string sameAs;  // the export of the same tables, or empty
    std::string fault;
  } rows[] = {
      {"cr between numbers", section + "1\r2\r3\nEND:\n", section + "1 2 3\nEND:\n", ""},
      {"cr inside a number", section + "1 2 3\r5\nEND:\n", "",
       "6: expected three numbers X, Y, Z, found 4: \"1 2 3\\x0D5\""},
      {"ctrl-z as the last byte", two + "\x1a", two, ""},
      {"ctrl-z as the last byte of the last line", two.substr(0, two.size() - 1) + "\x1a", two, ""},
      {"ctrl-z and a line end", two + "\x1a\n", "", "15" + ctrlZFault},
      {"ctrl-z before a section", section + "1 2 3\nEND:\n\x1a" + section + "4 5 6\nEND:\n", "",
       "8" + ctrlZFault},
      {"ctrl-z alone in a list", section + "1 2 3\n\x1a\n4 5 6\nEND:\n", "", "7" + ctrlZFault},
      {"ctrl-z ending a point", section + "1 2 3\x1a\n4 5 6\nEND:\n", "", "6" + ctrlZFault},
  };
  for (const Row& row : rows) {
    const Tables tables = Convert(row.text);
    EXPECT_EQ(tables.fault, row.fault) << row.name;
    if (row.sameAs.empty()) continue;
    const Tables expected = Convert(row.sameAs);
    EXPECT_EQ(tables.csv, expected.csv) << row.name;
    EXPECT_EQ(tables.xyz, expected.xyz) << row.name;
  }
}

// An export padded after its last END: with blanks up to the end of the first fill of the read
// buffer, without a line end: the last line ends with the buffer, and converts as without them.
TEST(KeywordSource, AnExportPaddedToTheEndOfTheReadBufferConverts) {
  const std::string text = std::string(kHeading) + "SURFACE LINE:\n1 2 3\n4 5 6\n  END:";
  const std::string padded = text + Blanks(kFileBufferSize - text.size());
  ASSERT_EQ(padded.size(), 262144u);
  const Tables tables = Convert(padded);
  EXPECT_EQ(tables.fault, "");
  EXPECT_EQ(tables.xyz, Convert(text).xyz);
  EXPECT_EQ(tables.csv, Convert(text).csv);
}

#if defined(__linux__)
// A device that gives NULs without end fails at its first line, at once.
TEST(KeywordSource, DevZeroFailsAtItsFirstLine) {
  const testing::TempFolder folder;
  EXPECT_EQ(ConvertFile(folder, "/dev/zero").fault,
            "1: a NUL byte in the line, which no text export holds: export it again as text "
            "(ANSI or UTF-8)");
}
#endif

// Two adjacent cross-sections of different reaches with the same STATION: each is a section of
// its own, its Station from 0, on one thread and on several.
TEST(KeywordSource, AdjacentSectionsOfTwoReachesWithOneStationEachStartAtZero) {
  const std::string text =
      "CROSS-SECTION:\nSTREAM ID: R\nREACH ID: Upper\nSTATION: 7\nSURFACE LINE:\n"
      "0 0 1\n3 4 1\nEND:\n"
      "CROSS-SECTION:\nSTREAM ID: R\nREACH ID: Lower\nSTATION: 7\nSURFACE LINE:\n"
      "10 0 2\n13 4 2\nEND:\n";
  for (const int threads : {1, 4}) {
    const Tables tables = Convert(text, threads);
    EXPECT_EQ(tables.fault, "");
    EXPECT_EQ(tables.xyz,
              "XS X  Y  s  Z\r\n"
              "7            0.00           0.00   0.00      1.00\r\n"
              "7            3.00           4.00   5.00      1.00\r\n"
              "7           10.00           0.00   0.00      2.00\r\n"
              "7           13.00           4.00   5.00      2.00\r\n")
        << threads << " threads";
    EXPECT_EQ(tables.csv,
              "River, Reach, XS, X,Y, Z\r\n"
              "R, Upper,7 ,          0.00 ,         0.00,    1.00\r\n"
              "R, Upper,7 ,          3.00 ,         4.00,    1.00\r\n"
              "R, Lower,7 ,         10.00 ,         0.00,    2.00\r\n"
              "R, Lower,7 ,         13.00 ,         4.00,    2.00\r\n")
        << threads << " threads";
  }
}

// STREAM ID, REACH ID and STATION as long as a line's text: the tables hold them whole, on the
// lines the workers put together and on those the pass writes, as short ones.
TEST(KeywordSource, LabelsAsLongAsALineGoIntoTheTablesWhole) {
  for (const std::size_t length : {255u, 256u, 4085u}) {  // 4085: "STREAM ID: " and it, 4096
    const std::string river(length, 'r'), reach(length, 'a'), station(length, 's');
    std::string text = "CROSS-SECTION:\nSTREAM ID: " + river + "\nREACH ID: " + reach +
                       "\nSTATION: " + station + "\nSURFACE LINE:\n";
    std::string csv = "River, Reach, XS, X,Y, Z\r\n";
    std::string xyz = "XS X  Y  s  Z\r\n";
    // Enough points for several chunks, so that the pass meets the section in their middle.
    for (int i = 0; i < 5000; ++i) {
      text += std::to_string(i * 3) + " " + std::to_string(i * 4) + " 1\n";
      char numbers[128];
      std::snprintf(numbers, sizeof numbers, "%14.2f ,%13.2f,%8.2f", i * 3.0, i * 4.0, 1.0);
      csv += river + ", " + reach + "," + station + " ," + numbers + "\r\n";
      std::snprintf(numbers, sizeof numbers, "%14.2f  %13.2f  %5.2f  %8.2f", i * 3.0, i * 4.0,
                    i * 5.0, 1.0);
      xyz += station + "  " + numbers + "\r\n";
    }
    text += "END:\n";
    for (const int threads : {1, 4}) {
      const Tables tables = Convert(text, threads);
      EXPECT_EQ(tables.fault, "") << length;
      EXPECT_TRUE(tables.csv == csv) << length << " on " << threads;
      EXPECT_TRUE(tables.xyz == xyz) << length << " on " << threads;
    }
  }
}

// A Station beyond the range of a double fails the export at the line of its point.
TEST(KeywordSource, AStationOverflowNamesItsLine) {
  const Tables tables =
      Convert(std::string(kHeading) + "SURFACE LINE:\n1e308 0 1\n-1e308 0 1\n5 5 5\nEND:\n");
  EXPECT_EQ(tables.fault,
            "7: a Station beyond the range of a double at this point: check the surface points "
            "of its section");
}

// A pass that writes no table (the GeoPackage alone asked for) reads and checks every line as
// one that writes: the same fault at the same line, also where the Station (which it forms
// without putting any line together) overflows or a point fails chunks after the first, on one
// thread or several; and it writes nothing.
TEST(KeywordSource, APassThatWritesNoTableFailsAsOneThatWrites) {
  std::string points;
  for (int i = 0; i < 5000; ++i) points += std::to_string(i) + ".5 " + std::to_string(i) + " 1\n";
  const std::string section = std::string(kHeading) + "SURFACE LINE:\n" + points;
  const std::string exports[] = {
      section + "END:\n",
      section + "1, 2, x\nEND:\n",
      section + "1e308 0 1\n-1e308 0 1\nEND:\n",
      section + "END:\n" + section + "END:\nCROSS-SECTION:\nSTREAM ID: R\nEND:\n",
  };
  for (const std::string& text : exports) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(text.substr(text.size() - 30) + " on " + std::to_string(threads));
      const Tables written = Convert(text, threads);
      const Tables checked = Convert(text, threads, false);
      EXPECT_EQ(checked.fault, written.fault);
      EXPECT_FALSE(written.csv.empty());
      EXPECT_EQ(checked.csv, "");
      EXPECT_EQ(checked.xyz, "");
    }
  }
}

}  // namespace
}  // namespace veltra

namespace veltra {
namespace {

// Names and labels that hold a comma or a double quote go into the CSV table quoted, a quote
// inside doubled, and into the XYZ table as written; others as they are. The longest name, all
// quotes, makes a line no chunk puts together in place.
TEST(KeywordSource, QuotesTheCsvFieldsThatHoldACommaOrAQuote) {
  const std::string quotes(255, '"');
  const std::string text = "CROSS-SECTION:\nSTREAM ID: Creek, North\nREACH ID: Say \"Hi\"\n"
                           "STATION: 1,5\nSURFACE LINE:\n1 2 3\nEND:\n"
                           "CROSS-SECTION:\nSTREAM ID: " + quotes + "\nREACH ID: B\nSTATION: 2\n"
                           "SURFACE LINE:\n1 2 3\nEND:\n" + std::string(kHeading) +
                           "SURFACE LINE:\n1 2 3\nEND:\n";
  const Tables tables = Convert(text);
  ASSERT_EQ(tables.fault, "");
  const std::string numbers = " ,          1.00 ,         2.00,    3.00\r\n";
  EXPECT_EQ(tables.csv, "River, Reach, XS, X,Y, Z\r\n"
                        "\"Creek, North\",\"Say \"\"Hi\"\"\",\"1,5\"" + numbers + "\"" +
                            std::string(510, '"') + "\", B,2" + numbers + "R, A,1" + numbers);
  const std::string xyzNumbers = "            1.00           2.00   0.00      3.00\r\n";
  EXPECT_EQ(tables.xyz, "XS X  Y  s  Z\r\n1,5" + xyzNumbers + "2" + xyzNumbers + "1" + xyzNumbers);
}

}  // namespace
}  // namespace veltra

/*
 * Runs the scan pass over small export texts and compares the point file it writes and the console
 * lines it prints. A marker line opens a block, which gives one numbered "s" line and one console
 * line; the lines up to the end marker are then copied without their commas, except those among
 * the first six characters. Lines outside a block leave no trace. The number starts at the value
 * handed to RunScan, 1 when none is given, and falls by one with each block. The remaining tests
 * cover how data may end and that buffer sizes do not show in the result.
 */
#include "export/export_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/run_fixture.h"

namespace veltra {
namespace {

using testing::RunScan;

// The body must bring its own line ends, or the end marker would join its last line and no longer
// close the block.
std::string Block(std::string_view marker, std::string_view body) {
  return std::string(marker) + "\r\n" + std::string(body) + "  END:\r\n";
}

TEST(ScanExport, OnlyTheExactMarkerOpensABlock) {
  struct Row {
    const char* marker;
    bool opens;
  } rows[] = {
      {"    SURFACE LINE:", true},
      {"    SURFACE LINE: 12", true},  // text after the 17th character is passed over
      {"   SURFACE LINE:", false},     // three blanks
      {"     SURFACE LINE:", false},   // five blanks
      {"SURFACE LINE:", false},
      {"    Surface Line:", false},
      {"    SURFACE LINE", false},
  };
  for (const Row& row : rows) {
    // The line before the marker and, when no block opens, the point line and the end marker are
    // all passed over, so both outputs stay empty.
    const auto result = RunScan("header\r\n" + Block(row.marker, "      1.5, 2.5, 3\r\n"), 5);
    EXPECT_EQ(result.pointFile, row.opens ? "s   5\r\n      1.5 2.5 3\r\n" : "") << row.marker;
    EXPECT_EQ(result.console, row.opens ? "Cross-Section 5\r\n" : "") << row.marker;
  }
}

// Near misses of the end marker are not errors: they are copied into the point file like any point
// line.
TEST(ScanExport, OnlyALineStartingWithEndMarkerClosesABlock) {
  struct Row {
    const char* line;
    const char* pointFile;
  } rows[] = {
      {"  END: and more", "s   1\r\n"},
      {" END:", "s   1\r\n END:\r\n"},
      {"   END:", "s   1\r\n   END:\r\n"},
      {"  end:", "s   1\r\n  end:\r\n"},
  };
  for (const Row& row : rows) {
    // The second "  END:" closes the block when the first line did not; after a closed block it
    // is an ordinary line and ignored.
    EXPECT_EQ(RunScan(Block("    SURFACE LINE:", std::string(row.line) + "\r\n")).pointFile,
              row.pointFile)
        << row.line;
  }
}

TEST(ScanExport, SectionNumbersCountDownThroughZero) {
  std::string text;
  // The empty blocks still use up a number each, so five of them starting at 3 end at -1. The
  // count neither stops at zero nor skips it.
  for (int i = 0; i < 5; ++i) text += "between\r\n" + Block("    SURFACE LINE:", "");
  const auto result = RunScan(text, 3);
  EXPECT_EQ(result.console,
            "Cross-Section 3\r\nCross-Section 2\r\nCross-Section 1\r\nCross-Section 0\r\n"
            "Cross-Section -1\r\n");
  EXPECT_EQ(result.pointFile, "s   3\r\ns   2\r\ns   1\r\ns   0\r\ns  -1\r\n");
}

// The number is set right-aligned in four places, sign included, and a longer one is written in
// full: 5 gives "s   5", -5 gives "s  -5" and 12345 gives "s12345".
TEST(ScanExport, MarkerLineNumbers) {
  struct Row {
    std::int32_t declared;
    const char* pointFile;
  } rows[] = {
      {1234, "s1234\r\n"},
      {12345, "s12345\r\n"},
      {-5, "s  -5\r\n"},
      {2147483647, "s2147483647\r\n"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(RunScan(Block("    SURFACE LINE:", ""), row.declared).pointFile, row.pointFile);
}

// The second number is one below the smallest 32-bit value, so the running number has to be held
// in a wider type than the declared count.
TEST(ScanExport, SectionNumbersNeverWrap) {
  const std::string text = Block("    SURFACE LINE:", "") + Block("    SURFACE LINE:", "");
  const auto result = RunScan(text, INT32_MIN);
  EXPECT_EQ(result.pointFile, "s-2147483648\r\ns-2147483649\r\n");
  EXPECT_EQ(result.console, "Cross-Section -2147483648\r\nCross-Section -2147483649\r\n");
}

TEST(ScanExport, NoBlockGivesAnEmptyFileAndNoConsoleLine) {
  for (const char* text : {"", "line\r\n  END:\r\n", "   SURFACE LINE:\r\n 1 2 3\r\n"}) {
    const auto result = RunScan(text);
    EXPECT_EQ(result.pointFile, "");
    EXPECT_EQ(result.console, "");
  }
}

TEST(ScanExport, CtrlZAtLineStartEndsTheScan) {
  // The literal is split because a hexadecimal escape takes in all the hex digits that follow it,
  // and the "a" and "f" of "after" are such digits.
  const std::string text = "before\r\n\x1a" "after\r\n" + Block("    SURFACE LINE:", " 1 2 3\r\n");
  EXPECT_EQ(RunScan(text).pointFile, "");
}

TEST(ScanExport, LfAndCrLfExportsGiveTheSameFile) {
  const std::string crlf = "x\r\n" + Block("    SURFACE LINE:", "      1, 2, 3\r\n      4, 5, 6\r\n");
  std::string lf = crlf;
  // Erasing one character at the match removes the CR and keeps the LF. The search starts again
  // until no pair is left.
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  EXPECT_EQ(RunScan(lf).pointFile, RunScan(crlf).pointFile);
  // Comparing the two results alone would also pass if both were empty, so the content is fixed as
  // well.
  EXPECT_EQ(RunScan(lf).pointFile, "s   1\r\n      1 2 3\r\n      4 5 6\r\n");
}

// "a,b,c," is exactly six characters, so its commas stay and the first one removed would be the
// seventh character. Commas are deleted, not replaced by blanks: numbers with nothing else between
// them run together.
TEST(ScanExport, BlockLinesAreCopiedWholeWithoutCommasAfterTheSixthCharacter) {
  const std::string tail50 = "  2018706.1929, 336002.300634, 745.16,,,,,,,,,";  // 44 chars
  struct Row {
    std::string line;
    std::string copied;
  } rows[] = {
      {"1,2", "1,2"},                                   // commas in the head stay
      {",,,,,,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,", ",,,,,,12345678901234567"},  // 40 characters
      {"a,b,c," + tail50, "a,b,c,  2018706.1929 336002.300634 745.16"},    // 50 characters
      {"      " + std::string(57, '1') + "," + std::string(56, '2'),
       "      " + std::string(57, '1') + std::string(56, '2')},               // 120 characters
      {"      " + std::string(3000, ',') + "9,8", "      98"},  // longer than one copy piece
      {"      1\r2, 3", "      12 3"},                         // a lone CR is dropped
  };
  for (const Row& row : rows) {
    const auto result = RunScan(Block("    SURFACE LINE:", row.line + "\r\n"));
    EXPECT_EQ(result.pointFile, "s   1\r\n" + row.copied + "\r\n") << row.line;
  }
}

// The data's end closes the block without an error, and a last line without a line end is
// completed with CR LF. In the Ctrl-Z row the end marker behind it is never reached.
TEST(ScanExport, BlockOpenAtTheEndOfTheDataEndsThere) {
  struct Row {
    std::string text;
    std::string pointFile;
  } rows[] = {
      {"    SURFACE LINE:\r\n      1, 2, 3\r\n", "s   1\r\n      1 2 3\r\n"},
      {"    SURFACE LINE:\r\n      1, 2, 3", "s   1\r\n      1 2 3\r\n"},  // no final line end
      {"    SURFACE LINE:", "s   1\r\n"},
      {"    SURFACE LINE:\r\n 1 2 3\r\n\x1a  END:\r\n", "s   1\r\n 1 2 3\r\n"},  // Ctrl-Z ends it
  };
  for (const Row& row : rows) {
    const auto result = RunScan(row.text);
    EXPECT_EQ(result.pointFile, row.pointFile);
    EXPECT_EQ(result.console, "Cross-Section 1\r\n");
  }
}

TEST(ScanExport, EveryBufferSizeGivesTheSameFile) {
  // Lines the whole-line copy takes and lines it leaves to the field reads: commas around the
  // 8-byte words it works in, a lone CR, lines longer than a line built in place and than the
  // read-ahead, a Ctrl-Z inside a block line.
  const std::string text =
      "x\r\n    SURFACE LINE:\r\n"
      "      2018706.1929, 336002.300634, 745.16\r\n"
      "      512345.67,4123456.70,,101.25\n"
      ",,,,,,,,,,,,,,,,1,,,,,,,,2,\r\n"
      "      1\r2, 3, 4\r\n" +
      std::string(600, '5') + ", 6\r\n" + std::string(5000, ',') + "7\r\n"
      "\r\n  END:\r\nbetween\r\n    SURFACE LINE:\r\n"
      "      1, 2\x1a, 3\r\n  END:\r\n";
  const std::string expected =
      "s   1\r\n      2018706.1929 336002.300634 745.16\r\n"
      "      512345.674123456.70101.25\r\n,,,,,,12\r\n      12 3 4\r\n" +
      std::string(600, '5') + " 6\r\n,,,,,,7\r\n\r\ns   0\r\n      1 2\r\n, 3\r\n";
  EXPECT_EQ(RunScan(text).pointFile, expected);
  // A buffer of 1 splits each marker and each CR LF pair between two refills, and 7 and 8 lie just
  // below and at the word size of the copy.
  for (const std::size_t reading : {1u, 7u, 8u, 64u, 700u}) {
    for (const std::size_t writing : {1u, 16u, 4096u}) {
      EXPECT_EQ(RunScan(text, 1, {reading, writing}).pointFile, expected)
          << "buffers " << reading << " and " << writing;
    }
  }
}

// While a block is open only the end marker is looked for, so the inner marker takes no number and
// no "s   0" line appears.
TEST(ScanExport, MarkerInsideABlockIsAPointLine) {
  const std::string text = Block("    SURFACE LINE:", "    SURFACE LINE:\r\n");
  EXPECT_EQ(RunScan(text).pointFile, "s   1\r\n    SURFACE LINE:\r\n");
}

}  // namespace
}  // namespace veltra

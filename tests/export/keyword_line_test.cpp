/*
 * Checks how one line is split into keyword and value, and how a keyword is then compared with a
 * known name. The work is shared between the two functions: ParseKeywordLine trims the outer
 * blanks but keeps the keyword's case and inner blanks, and IsKeyword ignores those differences.
 * The tables hold both sides of each rule, and the last test runs one line through both.
 */
#include "export/keyword_line.h"

#include <gtest/gtest.h>

#include <string>

namespace veltra {
namespace {

// The split is at the first colon, so "C:\\terrain\\valley.tif" keeps its own colon in the value.
// The keyword comes back as written, for example "Endpoint" or "END   CROSS-SECTIONS". An empty
// value is still a success; whether one is needed is for the caller to decide.
TEST(ParseKeywordLine, KeywordAndValueOfEveryLayout) {
  struct Row {
    std::string line;
    const char* keyword;
    const char* value;
  } rows[] = {
      {"CROSS-SECTION:", "CROSS-SECTION", ""},
      {"  CROSS-SECTION:", "CROSS-SECTION", ""},
      {"    STREAM ID: Stony Cr.", "STREAM ID", "Stony Cr."},
      {"      STATION: .3*", "STATION", ".3*"},
      {"    STATION:41873.5521907", "STATION", "41873.5521907"},
      {"    STREAM ID:River_1         ", "STREAM ID", "River_1"},
      {"    STATION:73015   ", "STATION", "73015"},
      {"REACH ID: Doln\xed", "REACH ID", "Doln\xed"},  // a code-page byte in the value
      {"    REACH ID:  Upper   reach ", "REACH ID", "Upper   reach"},  // inner blanks stay
      {"END   CROSS-SECTIONS:", "END   CROSS-SECTIONS", ""},
      {"BEGINSTREAMNETWORK:", "BEGINSTREAMNETWORK", ""},
      {"   Endpoint: 287415.33, 5912334.08, 372.0, 1", "Endpoint",
       "287415.33, 5912334.08, 372.0, 1"},
      {"  NUMBER OF CROSS-SECTIONS:   3", "NUMBER OF CROSS-SECTIONS", "3"},
      {"DTM: C:\\terrain\\valley.tif", "DTM", "C:\\terrain\\valley.tif"},  // later colons
      {"BRIDGE/CULVERT:", "BRIDGE/CULVERT", ""},
      {"STATION :  7 ", "STATION", "7"},            // blanks before the colon
      {"\tSTATION:\t7\t", "STATION", "7"},          // tabs are blanks
      {"    SURFACE LINE:\r", "SURFACE LINE", ""},  // a stray CR is a blank
      {"WKT: PROJCS[\"TM\"]", "WKT", "PROJCS[\"TM\"]"},
      {"A:", "A", ""},
  };
  for (const Row& row : rows) {
    // Made anew for each row, so that a result left over from the row before cannot pass for this
    // one.
    KeywordLine out;
    ASSERT_TRUE(ParseKeywordLine(row.line, out)) << row.line;
    EXPECT_EQ(out.keyword, row.keyword) << row.line;
    EXPECT_EQ(out.value, row.value) << row.line;
  }
}

TEST(ParseKeywordLine, PointLinesAndOtherTextAreNoKeywordLines) {
  // A colon is not enough. The text before it decides: a number, a comma, a '#', a byte above 126
  // or nothing at all there refuses the line, whatever follows the colon.
  const std::string lines[] = {
      "",
      "      ",
      "         1834512.7741, 412776.905312, 612.38",
      "641207.52,     58330.17,   212.66",
      "      1834520.5, 412780.1, None",
      "x, y, None",
      "x, y: None",  // a comma before the colon
      "e5 1 2",      // a number of the reader's form, but no colon
      "-1.5: 3",
      ".5: 3",
      "1e5: 3",
      "# comment: text",
      ": value",
      "Tamber valley model",
      "SURFACE LINE",     // no colon
      "Caf\xe9 NAME: x",  // a byte above 126 in the keyword
  };
  for (const std::string& line : lines) {
    // Filled beforehand, because a keyword wrongly cleared on failure would not show in an empty
    // one.
    KeywordLine out{"unchanged", "unchanged"};
    EXPECT_FALSE(ParseKeywordLine(line, out)) << line;
    EXPECT_EQ(out.keyword, "unchanged") << line;
  }
}

// A run of blanks equals one blank but not none, so "SURFACELINE" differs from "SURFACE LINE". The
// whole text has to match in both directions: "END" must not be taken for "END CROSS-SECTIONS" nor
// the reverse, as the one closes a section and the other does not.
TEST(IsKeyword, CaseAndBlankRunsDoNotMatterAnythingElseDoes) {
  struct Row {
    const char* keyword;
    // Given in capitals with single blanks; the keyword is the side that may vary.
    const char* name;
    bool is;
  } rows[] = {
      {"CROSS-SECTION", "CROSS-SECTION", true},
      {"Cross-Section", "CROSS-SECTION", true},
      {"cross-section", "CROSS-SECTION", true},
      {"SURFACE LINE", "SURFACE LINE", true},
      {"Surface   Line", "SURFACE LINE", true},
      {"SURFACE\t \tLINE", "SURFACE LINE", true},
      {"END   CROSS-SECTIONS", "END CROSS-SECTIONS", true},
      {"Endpoint", "ENDPOINT", true},
      {"end", "END", true},
      {"SURFACELINE", "SURFACE LINE", false},
      {"SURFACE LINES", "SURFACE LINE", false},
      {"SURFACE", "SURFACE LINE", false},
      {"END CROSS-SECTIONS", "END", false},
      {"END", "END CROSS-SECTIONS", false},
      {"ENDPOINT", "END", false},
      {"BEGINSTREAMNETWORK", "BEGIN STREAM NETWORK", false},
      {"CROSS_SECTION", "CROSS-SECTION", false},  // only letters fold
      {"STATI0N", "STATION", false},
      {"STREAM  ID", "STREAMID", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(IsKeyword(row.keyword, row.name), row.is) << row.keyword << " / " << row.name;
}

TEST(IsKeyword, TakesTheKeywordThatParseKeywordLineGives) {
  KeywordLine out;
  // The blanks at the front and before the colon are gone after this; the three inside and the
  // small letters are left for IsKeyword.
  ASSERT_TRUE(ParseKeywordLine("   End   Cross-Sections :", out));
  EXPECT_TRUE(IsKeyword(out.keyword, "END CROSS-SECTIONS"));
  EXPECT_FALSE(IsKeyword(out.keyword, "END"));
}

}  // namespace
}  // namespace veltra

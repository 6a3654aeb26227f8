/*
 * Feeds small exports, given inline or as fixture files, line by line to the keyword export
 * functions and checks roles, section headings, points, counters and fault texts. Most tests go
 * through Read, which cuts the text into lines, drives two separate KeywordExport states side by
 * side and closes both with FinishExport before comparing them. The tests on cut lines and on
 * section parts call the functions directly, because they look at the state between two lines. A
 * state carries all that is known so far, so lines must be given in file order and to the same
 * state.
 */
#include "export/keyword_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/point_file.h"
#include "export/surface_point.h"
#include "support/temp_files.h"

namespace veltra {
namespace {

// The heading values are copies, so a section already collected keeps its own names while
// reading.state.heading goes on to the next section. A section that never reaches a SURFACE LINE:
// gets no entry here and shows only in the state's counters.
struct Section {
  std::string river, reach, station;
  std::uint64_t line;               // its SURFACE LINE: line
  std::vector<std::string> points;  // the lines given as SurfacePoint
};

// state is the one filled by TakeExportLine alone. It is returned after FinishExport, so its fault
// may come from a line or from the check at the end.
struct Reading {
  KeywordExport state;
  std::vector<ExportLineRole> roles;  // one per line
  std::vector<Section> sections;      // one per SurfaceOpens
  bool finished = false;
};

// What two readings of the same lines must agree on.
void ExpectSameState(const KeywordExport& a, const KeywordExport& b) {
  // Not every field is compared: cutLines, the structure counts, firstSectionLine and the declared
  // count are left out, so the tests that check them do so for the TakeExportLine reading only.
  EXPECT_EQ(a.inSection, b.inSection);
  EXPECT_EQ(a.inSurfaceLine, b.inSurfaceLine);
  EXPECT_EQ(a.sectionPoints, b.sectionPoints);
  EXPECT_EQ(a.surfacePoints, b.surfacePoints);
  EXPECT_EQ(a.sectionsWithPoints, b.sectionsWithPoints);
  EXPECT_EQ(a.sectionsWithEmptySurfaceLine, b.sectionsWithEmptySurfaceLine);
  EXPECT_EQ(a.sectionsWithoutSurfaceLine, b.sectionsWithoutSurfaceLine);
  EXPECT_EQ(a.failed, b.failed);
  EXPECT_EQ(a.fault.line, b.fault.line);
  EXPECT_EQ(a.fault.message, b.fault.message);
}

// The export as the program will give it: lines end at LF, a CR before the LF dropped. Each
// line also goes to a second state as VELTRA_BATCH's reader gives it, to TakeSurfacePoint first
// and to TakeExportLine only when that leaves it: both readings must give every line the same
// role and end in the same state.
Reading Read(std::string_view text) {
  Reading reading;
  KeywordExport batch;
  std::uint64_t lineNumber = 0;
  while (!text.empty()) {
    // For a last line without LF, find gives npos: substr then takes the whole rest and
    // remove_prefix empties the text, which ends the loop. A text ending in LF gives no extra
    // empty line after it.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The CR goes only when an LF followed it, so "a\r\n" gives "a", while a final "a\r" without
    // LF keeps its CR.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // The number is raised here once per line, so lines count from 1. The second reading below
    // must use the same number without raising it again, or the fault lines of the two states
    // would differ.
    const ExportLineRole role = TakeExportLine(reading.state, line, ++lineNumber);
    // When TakeSurfacePoint declines a line, the same line goes on to TakeExportLine. A decline
    // that had already counted the point would show up as different counters in ExpectSameState.
    const ExportLineRole batchRole = TakeSurfacePoint(batch, line)
                                         ? ExportLineRole::SurfacePoint
                                         : TakeExportLine(batch, line, lineNumber);
    EXPECT_EQ(batchRole, role) << "line " << lineNumber;
    reading.roles.push_back(role);
    if (role == ExportLineRole::SurfaceOpens) {
      // The heading is read at the very line that opens the surface line: by then river, reach and
      // station must all have been given, since a missing one makes that line fail instead.
      const SectionHeading& heading = reading.state.heading;
      reading.sections.push_back({std::string(heading.river.View()),
                                  std::string(heading.reach.View()),
                                  std::string(heading.station.View()), lineNumber, {}});
    } else if (role == ExportLineRole::SurfacePoint) {
      // back() needs a section to be there. That holds as long as a SurfacePoint role only ever
      // follows a SurfaceOpens, which is the order the reader has to keep.
      reading.sections.back().points.emplace_back(line);
    }
  }
  // lineNumber is now the count of lines, 0 for an empty text. Both states are finished before
  // they are compared, because finishing can itself set the fault, as it does for an export
  // without any section.
  reading.finished = FinishExport(reading.state, lineNumber);
  EXPECT_EQ(FinishExport(batch, lineNumber), reading.finished);
  ExpectSameState(batch, reading.state);
  return reading;
}

std::string Fixture(const char* name) {
  return testing::ReadBytes(std::string(VELTRA_TEST_DATA) + "/export/fixtures/" + name);
}

// Gives the same result whichever line ends the text had: all CRs are dropped first, then each LF
// becomes lineEnd. "a\r\nb\n" with "\r\n" becomes "a\r\nb\r\n", not "a\r\r\nb\r\n". A last line
// without LF stays without one.
std::string WithLineEnds(std::string_view text, std::string_view lineEnd) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += lineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// points is the number of point lines, not their values; the test compares the values against the
// converter's parser instead.
struct ExpectedSection {
  const char* river;
  const char* reach;
  const char* station;
  std::size_t points;
};

// sections lists only those with at least one surface point, in file order, since the test expects
// sectionsWithPoints to equal its size. Sections lacking a surface line are counted apart, and a
// fixture with an empty surface line would not fit the test as it stands.
struct FixtureCase {
  const char* file;
  std::vector<ExpectedSection> sections;
  std::uint64_t firstSectionLine;
  std::uint64_t sectionsWithoutSurfaceLine;
  std::uint64_t structureSurfaceLines;
  bool declaredCountValid;
  // The number the header states, which need not match the sections read: the first fixture
  // declares 5 and gives 3. It is 0 when declaredCountValid is false.
  std::int64_t declaredCount;
};

// One export per producer layout, each read with both line ends: the same sections, their
// points the converter's doubles of the same number texts.
TEST(KeywordExport, ReadsTheExportOfEveryProducer) {
  // The names with bytes above 0x7F are written as hex escapes, which run on through every
  // following hex digit. "\xdast\xed" works because 's' is no hex digit; a name with a letter from
  // a to f after the escape would need its literal split.
  const FixtureCase cases[] = {
      {"producer_indent_2_4_6.txt",  // CR LF, a comment first, structures after the sections
       {{"Stony Cr.", "Upper", "215370.6", 4},
        {"Stony Cr.", "Upper", "215250", 3},
        {"Stony Cr.", "Lower", "4.87", 3}},
       38, 0, 2, true, 5},
      {"producer_indent_3_6_9.txt",  // LF, a bare name first, empty lines inside the sections
       {{"Tamber", "Main", "1.*", 3},
        {"Tamber", "Mill leat", ".3*", 2},
        {"Tamber", "Main", "0", 3}},
       46, 0, 0, true, 2},
      {"producer_flush_left.txt",  // CR LF, three reaches interleaved, code-page bytes
       {{"Kamenice", "Horn\xed", "73015", 3},
        {"Kamenice", "Doln\xed", "1204.5", 2},
        {"Kamenice", "Horn\xed", "72890.25", 2},
        {"Bystr\xfd potok", "\xdast\xed", "12", 3}},
       17, 0, 0, true, 7},
      {"producer_no_blank_after_colon.txt",  // LF, padded values, a section without points
       {{"River_1", "Reach_A", "41873.5521907", 3},
        {"River_1", "Reach_B", "73015", 2},
        {"River_1", "Reach_B", "72950", 2}},
       18, 1, 0, false, 0},
  };
  for (const FixtureCase& fixture : cases) {
    const std::string text = Fixture(fixture.file);
    for (const char* lineEnd : {"\n", "\r\n"}) {
      // lineEnd[1] is the terminating NUL for "\n" and the LF for "\r\n", so it tells the two
      // apart.
      SCOPED_TRACE(std::string(fixture.file) + (lineEnd[1] ? " with CR LF" : " with LF"));
      const Reading reading = Read(WithLineEnds(text, lineEnd));
      ASSERT_TRUE(reading.finished) << reading.state.fault.line << ": "
                                    << reading.state.fault.message;
      // Has to be an ASSERT: the loop below indexes reading.sections by the expected size and
      // would run past its end if sections were missing.
      ASSERT_EQ(reading.sections.size(), fixture.sections.size());
      std::uint64_t points = 0;
      for (std::size_t i = 0; i < fixture.sections.size(); ++i) {
        const Section& got = reading.sections[i];
        const ExpectedSection& want = fixture.sections[i];
        EXPECT_EQ(got.river, want.river) << "section " << i;
        EXPECT_EQ(got.reach, want.reach) << "section " << i;
        EXPECT_EQ(got.station, want.station) << "section " << i;
        EXPECT_EQ(got.points.size(), want.points) << "section " << i;
        points += got.points.size();
        for (const std::string& line : got.points) {
          const PointNumbers numbers = ParseSurfacePoint(line);
          // Rewrites the point in the blank-separated form given to ParsePointLine: "1,2,3"
          // becomes "1 2 3" with six blanks before it. The number texts themselves stay untouched,
          // so both parsers work on the same digits.
          std::string blanks = "      " + line;
          for (char& c : blanks) c = c == ',' ? ' ' : c;
          const PointNumbers converter = ParsePointLine(blanks);
          EXPECT_EQ(numbers.status, RealStatus::Ok) << line;
          // Compared with exact equality on purpose, not within a tolerance: the two parsers must
          // round each number text to the same double.
          for (int k = 0; k < 3; ++k) EXPECT_EQ(numbers.XYZ[k], converter.XYZ[k]) << line;
        }
      }
      const KeywordExport& state = reading.state;
      EXPECT_EQ(state.sectionsWithPoints, fixture.sections.size());
      // points was summed from the lines collected by role, so this ties the reader's own counter
      // to the roles it handed out.
      EXPECT_EQ(state.surfacePoints, points);
      EXPECT_EQ(state.sectionsWithEmptySurfaceLine, 0u);
      EXPECT_EQ(state.sectionsWithoutSurfaceLine, fixture.sectionsWithoutSurfaceLine);
      EXPECT_EQ(state.structureSurfaceLines, fixture.structureSurfaceLines);
      EXPECT_EQ(state.firstSectionLine, fixture.firstSectionLine);
      EXPECT_TRUE(state.declaredCountGiven);
      EXPECT_EQ(state.declaredCountValid, fixture.declaredCountValid);
      EXPECT_EQ(state.DeclaredSectionCount, fixture.declaredCount);
    }
  }
}

// The surface lines outside the sections by the block they stand in: its own keyword, or the
// group it stands in, up to the group's END line; a block's END: keeps the group.
TEST(KeywordExport, CountsTheSurfaceLinesOfStructuresByKind) {
  // One complete section comes before each row, so the row's text starts outside any section. Its
  // own SURFACE LINE: belongs to the section and must not appear in the structure counts.
  const std::string sections =
      "CROSS-SECTION:\n  STREAM ID: A\n  REACH ID: B\n  STATION: 1\n  SURFACE LINE:\n  1 2 3\nEND:\n";
  using Kind = StructureBlockKind;
  // counts names only the kinds expected to occur; the others are expected to be 0. What counts is
  // the SURFACE LINE: keyword and not its points: the second bridge has none, yet the bridges give
  // 2.
  struct Row {
    const char* what;
    std::string text;
    std::vector<std::pair<Kind, std::uint64_t>> counts;
  } rows[] = {
      {"bridges in their group",
       "BEGIN BRIDGES/CULVERTS:\n BRIDGE/CULVERT:\n  SURFACE LINE:\n  1,2,3\n END:\n"
       " BRIDGE/CULVERT:\n  SURFACE LINE:\n END:\nEND BRIDGES/CULVERTS:\n",
       {{Kind::BridgeCulvert, 2}}},
      {"every kind, each by its block keyword",
       "INLINE STRUCTURE:\nSURFACE LINE:\nEND:\nLATERAL STRUCTURE:\nSURFACE LINE:\nEND:\n"
       "levee id: Left\nSURFACE LINE:\nEND:\n",
       {{Kind::InlineStructure, 1}, {Kind::LateralStructure, 1}, {Kind::Levee, 1}}},
      {"levees by their group, then a group of no structure",
       "BEGIN LEVEES:\n LEVEE:\n SURFACE LINE:\n END:\nEND LEVEES:\nBEGIN BOUNDS:\n"
       "SURFACE LINE:\nEND BOUNDS:\n",
       {{Kind::Levee, 1}, {Kind::Other, 1}}},
      {"a surface line before any block", "SURFACE LINE:\n", {{Kind::Other, 1}}},
  };
  for (const Row& row : rows) {
    const Reading reading = Read(sections + row.text);
    std::uint64_t want[kStructureBlockKinds] = {}, total = 0;
    for (const auto& [kind, count] : row.counts) {
      want[static_cast<std::size_t>(kind)] = count;
      total += count;
    }
    // Runs over all kinds and not just the listed ones, so a surface line counted under a wrong
    // kind fails in both places.
    for (std::size_t kind = 0; kind < kStructureBlockKinds; ++kind)
      EXPECT_EQ(reading.state.structureSurfaceLinesByKind[kind], want[kind]) << row.what << kind;
    EXPECT_EQ(reading.state.structureSurfaceLines, total) << row.what;
  }
}

TEST(KeywordExport, GivesEachLineItsRole) {
  using enum ExportLineRole;
  // Whether numbers are points depends on the list they stand in: "1, 2" under CUT LINE: and "7,
  // 8, 9" under LEVEE POSITIONS: are passed over, although the second looks just like a surface
  // point.
  const Reading reading = Read(
      "BEGIN CROSS-SECTIONS:\n"     // 1
      "  CROSS-SECTION:\n"          // 2
      "    STREAM ID: A\n"          // 3
      "    REACH ID: B\n"           // 4
      "    STATION: 1\n"            // 5
      "    CUT LINE:\n"             // 6
      "      1, 2\n"                // 7: a list of its own, passed over
      "    SURFACE LINE:\n"         // 8
      "      1, 2, 3\n"             // 9
      "\n"                          // 10: empty lines are passed over inside the list too
      "    \t \n"                   // 11
      "      4, 5, 6\n"             // 12
      "      words, not numbers\n"  // 13: still a point line, for the caller to fail
      "    LEVEE POSITIONS:\n"      // 14: a keyword ends the list
      "      7, 8, 9\n"             // 15
      "  END:\n"                    // 16
      "      10, 11, 12\n"          // 17
      "END CROSS-SECTIONS:\n");     // 18
  EXPECT_TRUE(reading.finished);
  const std::vector<ExportLineRole> roles = {
      PassedOver, PassedOver, PassedOver, PassedOver, PassedOver, PassedOver,
      PassedOver, SurfaceOpens, SurfacePoint, PassedOver, PassedOver, SurfacePoint,
      SurfacePoint, PassedOver, PassedOver, PassedOver, PassedOver, PassedOver};
  EXPECT_EQ(reading.roles, roles);
  EXPECT_EQ(reading.state.surfacePoints, 3u);
  EXPECT_EQ(reading.state.cutLines, 1u);
}

TEST(KeywordExport, StructuresAndLeveesOutsideTheSectionsArePassedOver) {
  const Reading reading = Read(Fixture("producer_indent_2_4_6.txt"));
  ASSERT_TRUE(reading.finished);
  for (const Section& section : reading.sections) {
    for (const std::string& point : section.points)
      EXPECT_EQ(point.find("None"), std::string::npos) << point;
    EXPECT_NE(section.station, "4.9");  // the bridge's STATION
  }
}

TEST(KeywordExport, ByteOrderMarks) {
  const std::string section =
      "CROSS-SECTION:\nSTREAM ID: A\nREACH ID: B\nSTATION: 1\nSURFACE LINE:\n1 2 3\nEND:\n";
  // The mark stands directly before CROSS-SECTION:, so the keyword is recognised only if the mark
  // is skipped. firstSectionLine 1 shows that it was.
  const Reading utf8 = Read("\xEF\xBB\xBF" + section);
  EXPECT_TRUE(utf8.finished);
  EXPECT_EQ(utf8.state.firstSectionLine, 1u);

  const Reading utf16 = Read(Fixture("utf16_le.txt"));
  EXPECT_FALSE(utf16.finished);
  EXPECT_EQ(utf16.state.fault.line, 1u);
  EXPECT_EQ(utf16.state.fault.message,
            "the export is UTF-16 text (it starts with a UTF-16 byte-order mark): save it as "
            "ANSI or UTF-8 text");
}

// line is where the fault shows, which is often not where its cause stands: a missing STATION: is
// reported at the SURFACE LINE: or END: that needed it, and a fault found by FinishExport carries
// the number of the last line, 0 for an empty export.
struct FaultCase {
  const char* what;
  std::string text;
  std::uint64_t line;
  std::string message;
};

const std::string kHeading = "CROSS-SECTION:\n  STREAM ID: A\n  REACH ID: B\n  STATION: 1\n";

TEST(KeywordExport, FailsWithTheLineAndWhatIsWrong) {
  // Messages are compared whole, so their wording, singular forms and line numbers are part of
  // what is fixed here. The NUL case gives its length, 38 bytes, because a string built from the
  // bare literal would end at the NUL and lose the points after it.
  const FaultCase cases[] = {
      {"no STATION",
       "CROSS-SECTION:\n  STREAM ID: A\n  REACH ID: B\n  SURFACE LINE:\n  1 2 3\nEND:\n", 4,
       "the cross-section opened at line 1 has no STATION: before its SURFACE LINE:"},
      {"no heading at all", "x\nCROSS-SECTION:\n  CUT LINE:\n  1, 2\nEND:\n", 5,
       "the cross-section opened at line 2 has no STREAM ID: and no REACH ID: and no STATION: "
       "before its END:"},
      {"an empty value", "CROSS-SECTION:\n  STREAM ID:    \n", 2, "STREAM ID: without a value"},
      {"a heading after the surface line", kHeading + "  SURFACE LINE:\n  1 2 3\n  STATION: 2\n",
       7,
       "STATION: after the SURFACE LINE: of the cross-section opened at line 1 (line 5): the "
       "heading comes before the surface line"},
      {"a heading twice", "CROSS-SECTION:\n  STATION: 1\n  Station: 1\n", 3,
       "second STATION: in the cross-section opened at line 1"},
      {"two surface lines", kHeading + "  SURFACE LINE:\n  1 2 3\n  SURFACE LINE:\n", 7,
       "second SURFACE LINE: in the cross-section opened at line 1 (the first at line 5)"},
      {"a section inside a section", kHeading + "  SURFACE LINE:\n  1 2 3\n\n  CROSS-SECTION:\n",
       8, "CROSS-SECTION: inside the cross-section opened at line 1, which has no END:"},
      {"a section open at the end", "head\n" + kHeading + "  SURFACE LINE:\n  1 2 3\n\n", 8,
       "the cross-section opened at line 2 has no END: before the end of the export"},
      {"no section", "BEGIN HEADER:\nUNITS: METRIC\nSURFACE LINE:\n1, 2, 3\nEND:\n", 5,
       "the export holds no cross-section: no CROSS-SECTION: line in its 5 lines; it holds a "
       "header: export it again with its cross-sections"},
      // What it holds in place of sections, its blocks' keywords in any of their spellings.
      {"no section, other blocks",
       "BEGIN HEADER:\n NUMBER OF CROSS-SECTIONS: 11\nEND HEADER:\nBEGINSTREAMNETWORK:\n"
       "ENDSTREAMNETWORK:\n begin  storage areas:\nEND STORAGE AREAS:\n",
       7,
       "the export holds no cross-section: no CROSS-SECTION: line in its 7 lines, where its "
       "header declares 11; it holds a header, a stream network and storage areas: export it "
       "again with its cross-sections"},
      // A text file that holds no keyword of an export at all is told to be no export.
      {"one line, no section", "Stony Creek model", 1,
       "the export holds no cross-section: no CROSS-SECTION: line in its 1 line, nor any other "
       "block of an export: give the cross-section export itself"},
      {"an empty export", "", 0, "the export is empty"},
      {"one section without points", kHeading + "END:\n", 5,
       "the one cross-section holds no surface point"},
      {"no section with points", kHeading + "SURFACE LINE:\nEND:\n" + kHeading + "END:\n", 11,
       "none of the 2 cross-sections holds a surface point"},
      {"a NUL byte, points after it",
       kHeading + std::string("  SURFACE LINE:\n  1\0 2 3\n  4 5 6\nEND:\n", 38), 6,
       "a NUL byte in the line, which no text export holds: export it again as text (ANSI or "
       "UTF-8)"},
      {"UTF-16 big-endian", "\xFE\xFF\x00" "C\x00R\n", 1,
       "the export is UTF-16 text (it starts with a UTF-16 byte-order mark): save it as ANSI or "
       "UTF-8 text"},
  };
  for (const FaultCase& c : cases) {
    const Reading reading = Read(c.text);
    EXPECT_FALSE(reading.finished) << c.what;
    EXPECT_TRUE(reading.state.failed) << c.what;
    EXPECT_EQ(reading.state.fault.line, c.line) << c.what;
    EXPECT_EQ(reading.state.fault.message, c.message) << c.what;
  }
}

TEST(KeywordExport, CutLinesOnlySaysWhatToExportInstead) {
  // Sections with cut lines get a message of their own, apart from the general one for sections
  // without surface points, since here the cure is to choose other contents when exporting.
  const Reading reading = Read(Fixture("cut_lines_only.txt"));
  EXPECT_FALSE(reading.finished);
  EXPECT_EQ(reading.state.fault.line, 27u);
  EXPECT_EQ(reading.state.fault.message,
            "the cross-sections hold cut lines only (plan lines, no ground points): export the "
            "cross-sections with their surface lines");
}

TEST(KeywordExport, TheFirstFaultStaysAndEveryLaterLineFails) {
  // The second CROSS-SECTION: is the first fault. After it come a STATION: without a value, which
  // would be a fault by itself, and a section that would otherwise be good; neither may replace
  // the fault or be read.
  const Reading reading =
      Read("CROSS-SECTION:\nCROSS-SECTION:\nSTATION:\n" + kHeading + "SURFACE LINE:\n1 2 3\n");
  EXPECT_EQ(reading.state.fault.line, 2u);
  // Starts at 1 because the first line, which opens the section properly, is not a failure.
  for (std::size_t i = 1; i < reading.roles.size(); ++i)
    EXPECT_EQ(reading.roles[i], ExportLineRole::Failed) << "line " << i + 1;
  EXPECT_TRUE(reading.sections.empty());
  EXPECT_FALSE(reading.finished);
  // Checked on a state that has been through FinishExport: had the end check put its own fault in
  // place of the first, the line would be 9, the last of the text.
  EXPECT_EQ(reading.state.fault.line, 2u);
}

TEST(KeywordExport, HeadingValuesKeepTheirBytes) {
  // The two blanks before STATION: in the text come on top of the 4096 bytes, and the line must
  // still be taken with its value complete.
  const std::string longest = Repeat('s', 4087);  // "STATION: " and it: 4096 bytes, a line's most
  const Reading reading = Read(
      "CROSS-SECTION:\n  STREAM ID:\t Stony  Cr. \t\n  REACH ID:\xC8\xE9 \xFF\n  STATION: " +
      longest + "\n  SURFACE LINE:\n  1 2 3\nEND:\n");
  ASSERT_TRUE(reading.finished) << reading.state.fault.message;
  ASSERT_EQ(reading.sections.size(), 1u);
  // Blanks and tabs around the value are dropped, while the two blanks inside it stay. The reach
  // below likewise keeps bytes that are not valid UTF-8, so values are compared as bytes and not
  // as characters.
  EXPECT_EQ(reading.sections[0].river, "Stony  Cr.");
  EXPECT_EQ(reading.sections[0].reach, "\xC8\xE9 \xFF");
  EXPECT_EQ(reading.sections[0].station, longest);
}

// Each line's part in the sections' structure, which the reading of the blocks takes as it is:
// only the lines that open, head, start the surface line of, hold a point of and end a section
// have one; a keyword written otherwise than the reader reads it, a structure's own surface line
// and an END: outside a section have none, nor has a line that fails.
TEST(KeywordExport, GivesEachLineItsPartInTheSectionsStructure) {
  using P = SectionPart;
  // All rows run through one state, so their order matters. "STREAMID: A" would be a second STREAM
  // ID: if it were taken as one, and "SURFACELINE:" has no part yet ends the list, which is why "4
  // 5 6" after it is no point.
  const std::pair<const char*, SectionPart> lines[] = {
      {"BEGIN CROSS-SECTIONS:", P::None}, {"CROSS-SECTION:", P::Opens},
      {"  stream  id: A", P::River},      {"STREAMID: A", P::None},
      {"REACH ID: B", P::Reach},          {"NODE NAME: weir", P::None},
      {"STATION: 1.5*", P::Station},      {"CUT LINE:", P::None},
      {"1 2", P::None},                   {"SURFACE LINE:", P::SurfaceOpens},
      {"  1, 2, 3", P::SurfacePoint},     {"SURFACELINE:", P::None},
      {"4 5 6", P::None},                 {"END:", P::Ends},
      {"END:", P::None},                  {"BRIDGE/CULVERT:", P::None},
      {"SURFACE LINE:", P::None},         {"1 2 3", P::None},
      {"END CROSS-SECTIONS:", P::None},   {"CROSS-SECTION:", P::Opens},
      {"CROSS-SECTION:", P::None},  // a second one inside the first fails
  };
  KeywordExport state;
  std::uint64_t number = 0;
  for (const auto& [line, part] : lines) {
    TakeExportLine(state, line, ++number);
    // lastPart speaks of the line just taken and must be read before the next call. It has to go
    // back to None on lines without a part, or a part from an earlier line would linger.
    EXPECT_EQ(state.lastPart, part) << "line " << number << ": " << line;
  }
  EXPECT_TRUE(state.failed);
}

// The head of a line whose text is longer than the reader keeps: a keyword line still, whose value
// is longer than any heading or count; any other line a point too long inside a list.
TEST(KeywordExport, ACutLineIsJudgedByItsHead) {
  // Being cut is told by the call and not by the length: the texts here are short and stand for
  // the kept head of a longer line.
  KeywordExport state;
  EXPECT_EQ(TakeCutExportLine(state, "NUMBER OF CROSS-SECTIONS: 12", 1),
            ExportLineRole::PassedOver);
  EXPECT_TRUE(state.declaredCountGiven);
  // "12" reads as a number, but the digits may go on past the cut, so the count is given and not
  // valid. This does not fail the export, unlike the cut STATION: below, whose value is needed to
  // name the section.
  EXPECT_FALSE(state.declaredCountValid);
  EXPECT_EQ(TakeCutExportLine(state, "note 1 2 3", 2), ExportLineRole::PassedOver);
  EXPECT_EQ(TakeExportLine(state, "CROSS-SECTION:", 3), ExportLineRole::PassedOver);
  EXPECT_EQ(TakeCutExportLine(state, " STATION: " + Repeat('9', 300), 4), ExportLineRole::Failed);
  EXPECT_EQ(state.fault.line, 4u);
  EXPECT_EQ(state.fault.message,
            "STATION: on a line of more than 4096 characters, longer than the reader takes: "
            "shorten the value");

  // The setup lines all carry number 1, as only roles, flags and the counter are checked on these
  // two states, besides a message that holds no line number.
  KeywordExport inList;
  for (const char* line :
       {"CROSS-SECTION:", "STREAM ID: A", "REACH ID: B", "STATION: 1", "SURFACE LINE:", "1 2 3"})
    TakeExportLine(inList, line, 1);
  EXPECT_EQ(TakeCutExportLine(inList, "CUT LINE: 1 2", 7), ExportLineRole::PassedOver);
  // A cut keyword line ends the list as a full one does. The section still remembers that it had
  // its surface line, so another SURFACE LINE: fails.
  EXPECT_FALSE(inList.inSurfaceLine);
  EXPECT_EQ(TakeExportLine(inList, "SURFACE LINE:", 8), ExportLineRole::Failed);  // a second one
  KeywordExport point;
  for (const char* line :
       {"CROSS-SECTION:", "STREAM ID: A", "REACH ID: B", "STATION: 1", "SURFACE LINE:"})
    TakeExportLine(point, line, 1);
  // Fails although its head holds three numbers, since what follows the cut is unknown. The failed
  // line must not be counted as a point either.
  EXPECT_EQ(TakeCutExportLine(point, " 1 2 3", 6), ExportLineRole::Failed);
  EXPECT_EQ(point.fault.message,
            "expected a surface point line, found a line of more than 4096 characters");
  EXPECT_EQ(point.surfacePoints, 0u);
}

// given means the keyword was met, valid that its value is wholly digits and within range; the
// count stays 0 unless valid. The largest value taken here is 18 nines, and one more is refused.
// With two declarations the first stands: 4, then 9, gives 4.
TEST(KeywordExport, DeclaredSectionCount) {
  struct Row {
    std::string lines;
    bool given;
    bool valid;
    std::int64_t count;
  } rows[] = {
      {"  NUMBER OF CROSS-SECTIONS:   3\n", true, true, 3},
      {"Number of Cross-Sections:0012\n", true, true, 12},
      {"NUMBER OF CROSS-SECTIONS: 999999999999999999\n", true, true, 999999999999999999},
      {"NUMBER OF CROSS-SECTIONS: 1000000000000000000\n", true, false, 0},
      {"NUMBER OF CROSS-SECTIONS: three\n", true, false, 0},
      {"NUMBER OF CROSS-SECTIONS: -3\n", true, false, 0},
      {"NUMBER OF CROSS-SECTIONS: 3 sections\n", true, false, 0},
      {"NUMBER OF CROSS-SECTIONS:\n", true, false, 0},
      {"NUMBER OF CROSS-SECTIONS: 4\nNUMBER OF CROSS-SECTIONS: 9\n", true, true, 4},
      {"NUMBER OF REACHES: 4\n", false, false, 0},
  };
  for (const Row& row : rows) {
    // A good section follows each row, so the export finishes whatever the header says: neither an
    // unreadable count nor one that differs from the single section read is a fault.
    const Reading reading = Read(row.lines + kHeading + "SURFACE LINE:\n1 2 3\nEND:\n");
    EXPECT_TRUE(reading.finished) << row.lines;
    EXPECT_EQ(reading.state.declaredCountGiven, row.given) << row.lines;
    EXPECT_EQ(reading.state.declaredCountValid, row.valid) << row.lines;
    EXPECT_EQ(reading.state.DeclaredSectionCount, row.count) << row.lines;
  }
}

}  // namespace
}  // namespace veltra

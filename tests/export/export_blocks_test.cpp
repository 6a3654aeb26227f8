/*
 * Feeds the text of exports to the blocks reader and compares what comes out, one text line a
 * record, with lines written in the tests. Describe makes such a line, Collect is the sink that
 * stores it, and Read drives two readers in step: the tables' reading takes a line first and tells
 * which part of a cross-section it is, then the blocks take the same line with that part. Most
 * tests check what Read returns; the last two feed the blocks by hand, without the tables.
 */
#include "export/export_blocks.h"

#include <gtest/gtest.h>

#include "export/surface_point.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltra {
namespace {

// The shortest text that reads back as the same double: a test that names "1834512.7741" holds
// the reader to the double nearest to that text, not to a neighbour of it.
std::string Number(double value) {
  // The longest shortest form of a double has 24 characters, as in -2.2250738585072014e-308, so 32
  // are enough and the error code needs no look. to_chars writes no ending zero, which is why the
  // string is built from the two pointers.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A missing value is shown as "-", so that it stays apart from a 0 that was given: an ENDPOINT
// with Z 0 reads "z 0", one with None reads "z -". A reader that mixed up the two would fail the
// comparison.
std::string Number(const std::optional<double>& value) { return value ? Number(*value) : "-"; }

// For the ids of network points, which are whole numbers; it uses the same "-" for a missing one
// as Number does.
std::string Whole(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

// The two halves of a pair are texts and go out as they were kept, not through Number: an
// elevation written 100.0 is expected as "100.0", while the same text as a coordinate would show
// as 100. A change that read the pairs as numbers would therefore show up here.
std::string Pairs(const std::vector<NumberPair>& pairs) {
  std::string out;
  for (const NumberPair& pair : pairs)
    out += (out.empty() ? "" : "; ") + pair.first + " " + pair.second;
  return out;
}

// Writes the points from `first` up to but not including `last`. With the defaults that is the
// whole list, since the size ends the loop before SIZE_MAX does; a flood extent passes a range to
// pick one polygon out of a shared list.
std::string Plan(const std::vector<PlanPoint>& points, std::size_t first = 0,
                 std::size_t last = SIZE_MAX) {
  std::string out;
  for (std::size_t i = first; i < points.size() && i < last; ++i)
    out += " (" + Number(points[i].x) + " " + Number(points[i].y) + ")";
  return out;
}

// Each point brings its own leading blank, so an empty list adds nothing at all. The expected
// texts build on that: "ground" with no points runs straight into " wse".
std::string Ground(const std::vector<GroundPoint>& points) {
  std::string out;
  for (const GroundPoint& p : points)
    out += " (" + Number(p.x) + " " + Number(p.y) + " " + Number(p.z) + ")";
  return out;
}

// The switch has no default, so a compiler that warns of unhandled enumerators points here when a
// kind is added. The "?" after it is reached only by a value that is none of the three.
const char* KindName(StructureKind kind) {
  switch (kind) {
    case StructureKind::BridgeCulvert: return "bridge/culvert";
    case StructureKind::Inline: return "inline";
    case StructureKind::Lateral: return "lateral";
  }
  return "?";
}

// Every record as one line of text, each value in it: what the tests compare.
std::string Describe(RecordKind kind, const ExportRecords& r) {
  // Only the member that belongs to `kind` is read, so what the other members hold at that moment
  // has no effect on a test. The wording and the blanks of these lines are repeated in the
  // expected texts below, and a change to one needs the same change there.
  switch (kind) {
    case RecordKind::Header: {
      // The form "name@line:" matters beyond its looks: the test of the variants finds the line
      // number between the first "@" and the next ":" and rewrites it.
      std::string out = "header@" + std::to_string(r.header.line) + ":";
      // Profile names show up twice, here as entries under the keyword PROFILE NAMES and again in
      // the list after "profiles". Both are compared, so a name that reached only one of the two
      // places is noticed.
      for (const HeaderEntry& e : r.header.entries) out += " [" + e.keyword + "=" + e.value + "]";
      out += " profiles";
      for (const std::string& name : r.header.profileNames) out += " [" + name + "]";
      return out;
    }
    case RecordKind::EndPoint:
      return "endpoint@" + std::to_string(r.endPoint.line) + ": " + Number(r.endPoint.x) + " " +
             Number(r.endPoint.y) + " z " + Number(r.endPoint.z) + " id " + Whole(r.endPoint.id);
    case RecordKind::Reach: {
      // With neither end point given the line reads "-->-": a "-" for the missing start, the arrow
      // "->", and a "-" for the missing end. With only TO POINT: 2 it reads "-->2".
      std::string out = "reach@" + std::to_string(r.reach.line) + ": " + r.reach.river + "|" +
                        r.reach.reach + " " + Whole(r.reach.fromPoint) + "->" +
                        Whole(r.reach.toPoint) + ":";
      // Z and M are written like X and Y, with "-" where the vertex has none, so the text tells a
      // vertex of two values from one whose Z and M were given as 0.
      for (const CenterlineVertex& v : r.reach.centerline)
        out += " (" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " " + Number(v.m) + ")";
      return out;
    }
    case RecordKind::CrossSection: {
      const CrossSectionRecord& s = r.section;
      // The star of an interpolated station comes from the flag, not from the station text: a
      // reader that set the flag and also left the star in the text would give "215.5**" and fail.
      // "cut none" and "ground none" say that the list's keyword did not come; "cut" with nothing
      // behind it says that it came but the list is empty.
      std::string out = "section@" + std::to_string(s.line) + ": " + s.river + "|" + s.reach + "|" +
                        s.station + (s.interpolated ? "*" : "") + " node [" + s.nodeName +
                        "] banks " + Number(s.bankLeft) + " " + Number(s.bankRight) + " lengths " +
                        Number(s.lengthLeft) + " " + Number(s.lengthChannel) + " " +
                        Number(s.lengthRight) + " n [" + Pairs(s.nValues) + "] cut" +
                        (s.hasCutLine ? "" : " none") + Plan(s.cutLine) + " ground" +
                        (s.hasSurfaceLine ? "" : " none") + Ground(s.groundPoints) + " wse";
      // The values stand in the order of the header's profiles, so a missing one is written as "-"
      // and not skipped: skipping it would hide a value that moved to another profile.
      for (const auto& e : s.waterElevations) out += " " + Number(e);
      out += " extents";
      for (const ExtentLine& e : s.waterSurfaceExtents)
        out += " (" + Number(e.xLeft) + " " + Number(e.yLeft) + " " + Number(e.xRight) + " " +
               Number(e.yRight) + ")";
      return out;
    }
    case RecordKind::FloodExtent: {
      const FloodExtentRecord& f = r.floodExtent;
      std::string out = "flood@" + std::to_string(f.line) + ": [" + f.profile + "]";
      // The vertices of all the polygons lie in one list, and polygonEnds holds for each polygon
      // the index just past its last vertex. Two rings of four points have the ends 4 and 8: the
      // first pass writes points 0 to 3, then `first` becomes 4 and the second writes 4 to 7.
      std::size_t first = 0;
      for (const std::size_t end : f.polygonEnds) {
        out += " polygon" + Plan(f.vertices, first, end);
        first = end;
      }
      return out;
    }
    case RecordKind::StorageArea:
      // "ev none" and "ev []" are two results: the first for an area without an ELEVATION-VOLUME:
      // keyword, the second for one whose pairs were emptied after a bad line.
      return "storage@" + std::to_string(r.storageArea.line) + ": [" + r.storageArea.id + "]" +
             Plan(r.storageArea.polygon) + " ev " +
             (r.storageArea.hasElevationVolume ? "[" + Pairs(r.storageArea.elevationVolume) + "]"
                                               : std::string("none"));
    case RecordKind::IneffectiveArea:
    case RecordKind::BlockedObstruction:
      // Both kinds are handed over in the same member, so the word at the start is all that tells
      // them apart in the text. Without it a blocked obstruction reported as an ineffective area
      // would pass.
      return std::string(kind == RecordKind::IneffectiveArea ? "ineffective" : "blocked") + "@" +
             std::to_string(r.area.line) + ": [" + r.area.id + "]" + Plan(r.area.polygon);
    case RecordKind::Levee: {
      // Unlike a ground point of a cross-section, a levee vertex may lack its Z, which then shows
      // as "-".
      std::string out = "levee@" + std::to_string(r.levee.line) + ": [" + r.levee.id + "]";
      for (const LeveeVertex& v : r.levee.vertices)
        out += " (" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + ")";
      return out;
    }
    case RecordKind::Structure: {
      // The station is written as the record holds it, star included ("215.0*"), for no flag is
      // consulted here as there is for a cross-section. Nor is there a "none" for the two lists,
      // so an absent list and an emptied one look the same.
      const StructureRecord& s = r.structure;
      return "structure@" + std::to_string(s.line) + ": " + KindName(s.kind) + " " + s.river + "|" +
             s.reach + "|" + s.station + " node [" + s.nodeName + "] us " + Number(s.usDistance) +
             " width " + Number(s.topWidth) + " cut" + Plan(s.cutLine) + " surface" +
             Ground(s.surfaceLine);
    }
  }
  return "?";
}

// What one run of Read gives back. After a fault the records and warnings gathered before it are
// still there, so a test can look at both.
struct Reading {
  std::vector<std::string> records;
  // Stays false when a fault ends the lines early, since the blocks are then not asked to finish;
  // otherwise it is the answer of FinishExportBlocks.
  bool finished = false;
  // Filled from the tables, or by Read itself for a ground point that cannot be read. The blocks
  // put nothing here: what they find goes to the warnings.
  ExportFault fault;
  std::uint64_t unknownBlocks = 0;
  std::vector<ExportFault> warnings;
};

// The sink given to the blocks; `context` must be the vector of texts that Read put beside it in
// the sink. The record is written out as text before the call returns, so nothing kept here refers
// to the reader's own object. It returns true in all cases, because false would stop the reading.
bool Collect(void* context, RecordKind kind, ExportRecords& records) {
  static_cast<std::vector<std::string>*>(context)->push_back(Describe(kind, records));
  return true;
}

// The export as the program gives it: lines end at LF, a CR before the LF dropped; each line in
// a buffer of its own size, so that a sanitizer build sees any read past it. Each line goes first
// through the tables' reading (keyword_export.h, a ground point by ParseSurfacePoint as its
// workers read it), which gives the blocks its part in the sections' structure and holds the
// faults: the lines end at its first fault, as the one reader of the export hands them.
Reading Read(std::string_view text) {
  Reading reading;
  // The tables keep their own state next to that of the blocks. Both live for the whole text,
  // since a cross-section is followed from its opening line to its END: over many calls.
  KeywordExport tables;
  ExportBlocks state;
  // The sink holds the address of a member of the local `reading`, so that object has to stay
  // where it is until the last call that can hand over a record, which is FinishExportBlocks
  // below.
  state.sink = {Collect, &reading.records};
  std::uint64_t lineNumber = 0;
  bool failed = false;
  while (!text.empty() && !failed) {
    // Without another LF, find gives npos and substr takes the whole rest, so a last line that has
    // no line end is read like the others. A text that ends with LF gives no empty line after it,
    // since `text` is then empty and the loop stops.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only the view moves on; the characters stay where they are, so `line`, which was taken
    // before, remains valid.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A CR is dropped only together with an LF. At the very end of a text without an LF it stays
    // part of the line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string copy(line);
    // The number goes up before the call, so the first line is 1, and blank lines count too. After
    // the loop lineNumber is the number of the last line, which is where both finishing calls
    // place what is still open at the end.
    const ExportLineRole role = TakeExportLine(tables, copy, ++lineNumber);
    if (role == ExportLineRole::Failed) {
      reading.fault = tables.fault;
      // The line with the fault is not given to the blocks. They have seen exactly the lines above
      // it, and their records up to there remain.
      failed = true;
    } else if (role == ExportLineRole::SurfacePoint &&
               ParseSurfacePoint(copy).status != RealStatus::Ok) {
      // The tables only tell that the line is a ground point and leave its numbers unread, so the
      // values are checked here. The fault is made in the form the tables use, a line and a
      // message, and tests need not tell the two sources apart.
      reading.fault = {lineNumber, DescribeBadSurfacePoint(copy)};
      failed = true;
    } else {
      // lastPart speaks of the line just given to TakeExportLine, so it has to be read before the
      // next line goes in. A ground point gets its part from the role instead.
      const SectionPart part =
          role == ExportLineRole::SurfacePoint ? SectionPart::SurfacePoint : tables.lastPart;
      // A false here would mean that the sink had refused a record, and Collect does not refuse.
      // The check stands in the helper, so it covers the texts of all tests that go through Read.
      EXPECT_TRUE(TakeBlockLine(state, copy, part, lineNumber)) << "line " << lineNumber;
    }
  }
  // The tables finish first, as they do for each line. A cross-section without its END: is told by
  // both: the tables give the fault with its message, and the blocks answer false. After an
  // earlier fault neither is called.
  if (!failed) {
    if (!FinishExport(tables, lineNumber)) reading.fault = tables.fault;
    reading.finished = FinishExportBlocks(state, lineNumber);
  }
  reading.unknownBlocks = state.unknownBlocks;
  reading.warnings = state.warnings;
  // The number of warnings is counted apart from the list that holds them; for the texts read here
  // the two must agree.
  EXPECT_EQ(state.warningCount, state.warnings.size());
  return reading;
}

// Joining the records into one string lets a failed EXPECT_EQ print a line by line difference
// instead of two whole vectors.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The small export of the format, a line of each kind of value in it.
constexpr std::string_view kSmallExport =
    "BEGIN HEADER:\n"                               // 1
    "  UNITS: METRIC\n"                             // 2
    "  NUMBER OF PROFILES: 2\n"                     // 3
    "  PROFILE NAMES:\n"                            // 4
    "    10 yr\n"                                   // 5
    "    100 yr\n"                                  // 6
    "  NUMBER OF REACHES: 1\n"                      // 7
    "  NUMBER OF CROSS-SECTIONS: 1\n"               // 8
    "END HEADER:\n"                                 // 9
    "\n"                                            // 10
    "BEGINSTREAMNETWORK:\n"                         // 11
    "ENDPOINT:1000.0,2000.0, , 1\n"                 // 12
    "ENDPOINT:1100.0,2100.0, , 2\n"                 // 13
    "REACH:\n"                                      // 14
    " STREAM ID: North Creek\n"                     // 15
    " REACH ID: Upper\n"                            // 16
    " FROM POINT: 1\n"                              // 17
    " TO POINT: 2\n"                                // 18
    " CENTERLINE:\n"                                // 19
    "     1000.0,     2000.0, ,\n"                  // 20
    "     1100.0,     2100.0, ,\n"                  // 21
    "END:\n"                                        // 22
    "ENDSTREAMNETWORK:\n"                           // 23
    "\n"                                            // 24
    "BEGIN CROSS-SECTIONS:\n"                       // 25
    "  CROSS-SECTION:\n"                            // 26
    "    STREAM ID:North Creek\n"                   // 27
    "    REACH ID:Upper\n"                          // 28
    "    STATION:215.5*\n"                          // 29
    "    BANK POSITIONS:0.25,0.75\n"                // 30
    "    REACH LENGTHS: 12.0, 10.5, 11.0\n"         // 31
    "    CUT LINE:\n"                               // 32
    "      1020.0 , 2080.0\n"                       // 33
    "      1080.0 , 2020.0\n"                       // 34
    "    SURFACE LINE:\n"                           // 35
    "      1020.0, 2080.0, 12.5\n"                  // 36
    "      1050.0, 2050.0, 9.25\n"                  // 37
    "      1080.0, 2020.0, 12.0\n"                  // 38
    "    WATER ELEVATION:10.5,11.75\n"              // 39
    "    WATER SURFACE EXTENTS:\n"                  // 40
    "      1035.0,   2065.0,   1065.0,   2035.0\n"  // 41
    "      1030.0,   2070.0,   1070.0,   2030.0\n"  // 42
    "  END:\n"                                      // 43
    "END CROSS-SECTIONS:\n"                         // 44
    "\n"                                            // 45
    "BEGIN BOUNDS:\n"                               // 46
    "  PROFILE LIMITS:\n"                           // 47
    "    PROFILE ID:100 yr\n"                       // 48
    "    POLYGON:\n"                                // 49
    "      1000.0 , 2080.0\n"                       // 50
    "      1080.0 , 2000.0\n"                       // 51
    "      1100.0 , 2100.0\n"                       // 52
    "      1000.0 , 2080.0\n"                       // 53
    "  END:\n"                                      // 54
    "END BOUNDS:\n";                                // 55

// The line after "@" is the one that opens the record itself, not its group: 26 for
// CROSS-SECTION:, not 25 for BEGIN CROSS-SECTIONS:. Coordinates come out in their shortest form,
// so 1000.0 is expected as 1000. In "1000.0,2000.0, , 1" the blank between the commas holds the
// place of Z, which gives "z -" and leaves 1 as the id.
const std::vector<std::string> kSmallExportRecords = {
    "header@1: [UNITS=METRIC] [NUMBER OF PROFILES=2] [PROFILE NAMES=10 yr] "
    "[PROFILE NAMES=100 yr] [NUMBER OF REACHES=1] [NUMBER OF CROSS-SECTIONS=1] "
    "profiles [10 yr] [100 yr]",
    "endpoint@12: 1000 2000 z - id 1",
    "endpoint@13: 1100 2100 z - id 2",
    "reach@14: North Creek|Upper 1->2: (1000 2000 - -) (1100 2100 - -)",
    "section@26: North Creek|Upper|215.5* node [] banks 0.25 0.75 lengths 12 10.5 11 n [] cut "
    "(1020 2080) (1080 2020) ground (1020 2080 12.5) (1050 2050 9.25) (1080 2020 12) wse 10.5 "
    "11.75 extents (1035 2065 1065 2035) (1030 2070 1070 2030)",
    "flood@47: [100 yr] polygon (1000 2080) (1080 2000) (1100 2100) (1000 2080)",
};

TEST(ExportBlocks, ReadsEveryBlockOfTheSmallExport) {
  // This is the base of the next test: the variants there are measured against the same list of
  // records, so when both fail, start here.
  const Reading reading = Read(kSmallExport);
  EXPECT_TRUE(reading.finished) << reading.fault.line << ": " << reading.fault.message;
  EXPECT_EQ(Join(reading.records), Join(kSmallExportRecords));
}

// Each variant a producer writes, applied to the small export: the same records.
TEST(ExportBlocks, ReadsEveryVariantOfTheSameBlocksAlike) {
  // The search goes on behind the text just put in, not at its start. For LF to CR LF this is what
  // lets the loop end: an LF at 0 becomes CR LF, and the next search starts at 2; from 0 or 1 it
  // would find the same LF again without end.
  const auto replace = [](std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  const std::string small(kSmallExport);
  const auto crlf = replace(small, "\n", "\r\n");
  // The number of lines in front is all that a variant may change in the records. Lines added
  // further down need no shift as long as no record opens below them.
  struct Variant {
    const char* what;
    std::string text;
    std::uint64_t lineShift;  // lines before the export's first
  };
  const Variant variants[] = {
      {"CR LF line ends", crlf, 0},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + small, 0},
      {"a # first line", "# written by a CAD program\n" + small, 1},
      {"a byte-order mark and a # first line", "\xEF\xBB\xBF# producer\r\n" + crlf, 1},
      {"an empty last line", small + "\n", 0},
      {"a Ctrl-Z last line", small + "\x1A", 0},
      {"lines of blanks inside a list",
       replace(small, "      1080.0 , 2000.0\n", "   \t \n      1080.0 , 2000.0\n\n"), 0},
      {"flush left",
       replace(replace(replace(small, "\n      ", "\n"), "\n    ", "\n"), "\n  ", "\n"), 0},
      {"indented by 12 blanks and tabs, lists less than their keywords",
       replace(replace(small, "\n    ", "\n\t         "), "\n      ", "\n "), 0},
      {"keywords in mixed case with runs of blanks",
       replace(replace(replace(replace(replace(small, "STREAM ID:", "Stream   Id:"),
                                       "END CROSS-SECTIONS:", "END   CROSS-SECTIONS:"),
                               "SURFACE LINE:", "surface line:"),
                       "BEGINSTREAMNETWORK:", "Begin Stream Network:"),
               "ENDSTREAMNETWORK:", "END STREAM NETWORK:"),
       0},
      {"blanks after every colon", replace(replace(small, ":North", ": North"), ":215", ":  215"),
       0},
      {"values apart by blanks only",
       replace(replace(small, "1020.0 , 2080.0", "1020.0 2080.0"), "0.25,0.75", "0.25\t0.75"), 0},
      {"values with blanks before commas and at the end",
       replace(small, "1035.0,   2065.0,   1065.0,   2035.0", "1035.0 ,2065.0 , 1065.0,2035.0 "),
       0},
      {"no Z written None", replace(small, "2000.0, ,\n", "2000.0, None\n"), 0},
      {"no Z written NULL and null",
       replace(replace(small, "2000.0, ,\n", "2000.0, NULL, NULL\n"), "2100.0, ,\n",
               "2100.0 null\n"),
       0},
      {"no Z after a last comma", replace(small, "2100.0, ,\n", "2100.0,\n"), 0},
      {"exponents, signs and points on one side",
       replace(replace(small, "12.5\n", "+1.25E1\n"), "1050.0, 2050.0", "1050., 2.05e3"), 0},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.what);
    const Reading reading = Read(variant.text);
    EXPECT_TRUE(reading.finished) << reading.fault.line << ": " << reading.fault.message;
    // A copy for each variant, since a shift rewrites the line numbers in it and must not reach
    // the next variant.
    std::vector<std::string> expected = kSmallExportRecords;
    if (variant.lineShift != 0) {
      // Every record's line moves by the comment line.
      for (std::string& record : expected) {
        // A name with an "@" or a ":" comes after the line number, so the first of each is the
        // right one. With a shift of 1, "reach@14:" becomes "reach@15:" and the rest of the text
        // stays as it is.
        const std::size_t at = record.find('@') + 1;
        const std::size_t end = record.find(':', at);
        record.replace(
            at, end - at,
            std::to_string(std::stoull(record.substr(at, end - at)) + variant.lineShift));
      }
    }
    EXPECT_EQ(Join(reading.records), Join(expected));
  }
}

TEST(ExportBlocks, ReadsTheOtherBlocksAndTheirVariants) {
  // One text with the blocks that the small export lacks, and with the gaps a producer may leave:
  // an empty UNITS:, REACH LENGTHS: with two values of three, a NODE NAME: or TOP WIDTH: without a
  // value, lists inside a section that no record keeps. The numbers at the right are needed to
  // check the "@" lines of the records below; a line put in moves every number after it.
  const Reading reading = Read(
      "BEGIN HEADER:\n"                                                            // 1
      "  UNITS:\n"                                                                 // 2
      "  BEGIN SPATIALEXTENT:\n"                                                   // 3
      "    Xmin: 1834000.5\n"                                                      // 4
      "    YMAX: 413200\n"                                                         // 5
      "  END SPATIAL EXTENT:\n"                                                    // 6
      "END HEADER:\n"                                                              // 7
      "BEGIN STREAM NETWORK:\n"                                                    // 8
      "  ENDPOINT:    1834512.7741,     412776.905312,   220.17,     1\n"          // 9
      "  Endpoint: 1000.5, 2000.25, 0, 2\n"                                        // 10
      "  ENDPOINT: 1000.5, 2000.25, None, None\n"                                  // 11
      "  REACH:\n"                                                                 // 12
      "    STREAM ID: Stony Cr.\n"                                                 // 13
      "    CENTERLINE:\n"                                                          // 14
      "      1.5, 2.5, 3.5, 0\n"                                                   // 15
      "      4.5, 5.5, 6.5, 4.2426406871\n"                                        // 16
      "  END:\n"                                                                   // 17
      "ENDSTREAMNETWORK:\n"                                                        // 18
      "BEGIN CROSS-SECTIONS:\n"                                                    // 19
      "CROSS-SECTION:\n"                                                           // 20
      "STREAM ID: Stony Cr.\n"                                                     // 21
      "REACH ID: Lower\n"                                                          // 22
      "STATION: 0.689470835789\n"                                                  // 23
      "NODE NAME: Mill weir\n"                                                     // 24
      "REACH LENGTHS: 30.5, 28\n"                                                  // 25
      "NVALUES:\n"                                                                 // 26
      "  0, 0.06\n"                                                                // 27
      "  0.3,0.035\n"                                                              // 28
      "LEVEE POSITIONS:\n"                                                         // 29
      "INEFFECTIVE POSITIONS:\n"                                                   // 30
      "  whatever stands here, 1 2 3\n"                                            // 31
      "UNKNOWN LIST:\n"                                                            // 32
      "  a b c\n"                                                                  // 33
      "CUT LINE:\n"                                                                // 34
      "  1, 2\n"                                                                   // 35
      "  3, 4\n"                                                                   // 36
      "WATER ELEVATION: 601.5, , None\n"                                           // 37
      "END:\n"                                                                     // 38
      "END CROSS-SECTIONS:\n"                                                      // 39
      "BEGIN BOUNDS:\n"                                                            // 40
      "  PROFILE LIMITS:\n"                                                        // 41
      "    PROFILE ID: 15Mar2004 0600\n"                                           // 42
      "    POLYGON:\n"                                                             // 43
      "      0, 0\n      1, 0\n      0, 1\n      0, 0\n"                           // 44-47
      "    POLYGON:\n"                                                             // 48
      "      5, 5\n      6, 5\n      5, 6\n      5, 5\n"                           // 49-52
      "  END:\n"                                                                   // 53
      "END BOUNDS:\n"                                                              // 54
      "BEGIN STORAGE AREAS:\n"                                                     // 55
      "  SA ID: Pond 1\n"                                                          // 56
      "  POLYGON:\n    0, 0\n    2, 0\n    0, 2\n    0, 0\n"                       // 57-61
      "  END:\n"                                                                   // 62
      "  ELEVATION-VOLUME:\n"                                                      // 63
      "    100.0, 0\n    101.5, 2500\n"                                            // 64-65
      "  TERRAIN: pond.tif\n"                                                      // 66
      "  SA ID: 7\n"                                                               // 67
      "  POLYGON:\n    1, 1\n    3, 1\n    1, 3\n    1, 1\n"                       // 68-72
      "  END:\n"                                                                   // 73
      "END STORAGE AREAS:\n"                                                       // 74
      "BEGIN LEVEES:\n"                                                            // 75
      "  LEVEE ID: L1\n"                                                           // 76
      "  SURFACE LINE:\n"                                                          // 77
      "    10, 20, None\n    11, 21, 5.5\n"                                        // 78-79
      "  END:\n"                                                                   // 80
      "END LEVEES:\n"                                                              // 81
      "BEGIN INEFFECTIVE AREAS:\n"                                                 // 82
      "  INEFFECTIVE ID: 3\n  POLYGON:\n    0, 0\n    1, 1\n    0, 0\n  END:\n"    // 83-88
      "END INEFFECTIVE AREAS:\n"                                                   // 89
      "BEGIN BLOCKED OBSTRUCTIONS:\n"                                              // 90
      "  BLOCKED ID: B\n  POLYGON:\n    2, 2\n    3, 3\n    2, 2\n  END:\n"        // 91-96
      "END BLOCKED OBSTRUCTIONS:\n"                                                // 97
      "BEGIN SOMETHING NEW:\n"                                                     // 98
      "  THING:\n    1, 2\n  END:\n"                                               // 99-101
      "  SURFACE LINE:\n    not, numbers\n"                                        // 102-103
      "END SOMETHING NEW:\n"                                                       // 104
      "BEGIN BRIDGES/CULVERTS:\n"                                                  // 105
      "  BRIDGE/CULVERT:\n"                                                        // 106
      "    STREAM ID: Stony Cr.\n    REACH ID: Lower\n    STATION: 215.0*\n"       // 107-109
      "    NODE NAME:\n    US DISTANCE: 12.5\n    TOP WIDTH: 30\n"                 // 110-112
      "    CUT LINE:\n      1, 1\n      2, 2\n"                                    // 113-115
      "    SURFACE LINE:\n      1, 1, 10\n      2, 2, 10.5\n"                      // 116-118
      "  END:\n"                                                                   // 119
      "END BRIDGES/CULVERTS:\n"                                                    // 120
      "BEGIN INLINE STRUCTURES:\n  INLINE STRUCTURE:\n    STATION: 90\n  END:\n"   // 121-124
      "END INLINE STRUCTURES:\n"                                                   // 125
      "BEGIN LATERAL STRUCTURES:\n  LATERAL STRUCTURE:\n    TOP WIDTH:\n  END:\n"  // 126-129
      "END LATERAL STRUCTURES:\n");                                                // 130
  EXPECT_TRUE(reading.finished) << reading.fault.line << ": " << reading.fault.message;
  // Only BEGIN SOMETHING NEW: counts. UNKNOWN LIST: and the position lists inside the
  // cross-section are keywords of a known block and are passed over without being counted. The
  // SURFACE LINE: inside the unknown block holds no numbers and still gives no fault, since it
  // belongs to no section.
  EXPECT_EQ(reading.unknownBlocks, 1u);
  // The pairs of Pond 1 come after the END: of its polygon, so its record cannot be complete at
  // that END:. Area 7 has none and must read "ev none", which shows that nothing is carried over
  // from the area before it. The elevation of 601.5 does not appear, as this header names no
  // profiles.
  EXPECT_EQ(Join(reading.records),
            Join({
                "header@1: [UNITS=] [Xmin=1834000.5] [YMAX=413200] profiles",
                "endpoint@9: 1834512.7741 412776.905312 z 220.17 id 1",
                "endpoint@10: 1000.5 2000.25 z 0 id 2",
                "endpoint@11: 1000.5 2000.25 z - id -",
                "reach@12: Stony Cr.| -->-: (1.5 2.5 3.5 0) (4.5 5.5 6.5 4.2426406871)",
                "section@20: Stony Cr.|Lower|0.689470835789 node [Mill weir] banks - - lengths "
                "30.5 28 - n [0 0.06; 0.3 0.035] cut (1 2) (3 4) ground none wse extents",
                "flood@41: [15Mar2004 0600] polygon (0 0) (1 0) (0 1) (0 0) polygon (5 5) (6 5) "
                "(5 6) (5 5)",
                "storage@56: [Pond 1] (0 0) (2 0) (0 2) (0 0) ev [100.0 0; 101.5 2500]",
                "storage@67: [7] (1 1) (3 1) (1 3) (1 1) ev none",
                "levee@76: [L1] (10 20 -) (11 21 5.5)",
                "ineffective@83: [3] (0 0) (1 1) (0 0)",
                "blocked@91: [B] (2 2) (3 3) (2 2)",
                "structure@106: bridge/culvert Stony Cr.|Lower|215.0* node [] us 12.5 width 30 "
                "cut (1 1) (2 2) surface (1 1 10) (2 2 10.5)",
                "structure@122: inline ||90 node [] us - width - cut surface",
                "structure@127: lateral || node [] us - width - cut surface",
            }));
}

// A storage area's ELEVATION-VOLUME: before its END: as well as after it; a cross-section outside
// any group, as some producers write them, with a block of an unknown kind inside it, which is
// counted and makes it forget none of the values it has: its lines are the section's, as the
// tables read them.
TEST(ExportBlocks, ReadsTheOtherOrdersFound) {
  // In the storage area the keyword ELEVATION-VOLUME: ends the list of vertices, so "5, 10" is a
  // pair and not a fourth vertex. In the cross-section, REACH ID: and STATION: come only after the
  // block inside it.
  const Reading reading = Read(
      "BEGIN STORAGE AREAS:\n"
      "SA ID: 1\nPOLYGON:\n0, 0\n1, 0\n0, 0\nELEVATION-VOLUME:\n5, 10\nEND:\n"  // 2-9
      "END STORAGE AREAS:\n"                                                    // 10
      "CROSS-SECTION:\nSTREAM ID: A\nBEGIN NOTES:\nNOTE: surveyed\nEND NOTES:\n"
      "REACH ID: B\nSTATION: 1\nSURFACE LINE:\n1 2 3\nEND:\n");
  EXPECT_TRUE(reading.finished) << reading.fault.line << ": " << reading.fault.message;
  // The NOTES block inside the section is the one counted. Its lines leave no trace in the record,
  // which still has A from before it and B from after it.
  EXPECT_EQ(reading.unknownBlocks, 1u);
  EXPECT_EQ(Join(reading.records),
            Join({"storage@2: [1] (0 0) (1 0) (0 0) ev [5 10]",
                  "section@11: A|B|1 node [] banks - - lengths - - - n [] cut none ground (1 2 "
                  "3) wse extents"}));
}

// Names and texts reach the records as UTF-8: an export's own UTF-8 as it is, Windows-1252 text
// converted, so that no invalid UTF-8 gets through.
TEST(ExportBlocks, HandsTextsOverInUtf8) {
  // Converted and kept names stand in the same header, so the choice is made for each text and not
  // once for the export: the single byte E1 is no valid UTF-8 and is converted, while C3 AD is
  // valid and stays. The literal is cut behind \x93 because the A that follows is a hex digit and
  // would be taken into the escape.
  const Reading reading = Read(
      "BEGIN HEADER:\nUNITS: Metros\nPROFILE NAMES:\n  Crecida m\xE1xima\n  R\xC3\xADo 100\n"
      "END HEADER:\n"
      "CROSS-SECTION:\nSTREAM ID: Arroyo Se\xF1or\nREACH ID: R\xC3\xADo Claro\nSTATION: 1\n"
      "NODE NAME: \x93"
      "A\x94\nEND:\n");
  EXPECT_TRUE(reading.finished) << reading.fault.line << ": " << reading.fault.message;
  // The bytes 93 and 94 are the curly quotation marks of Windows-1252, U+201C and U+201D, hence
  // three bytes each in UTF-8. In Latin-1 they would be control characters, so this tells the two
  // encodings apart.
  EXPECT_EQ(Join(reading.records),
            Join({"header@1: [UNITS=Metros] [PROFILE NAMES=Crecida m\xC3\xA1xima] "
                  "[PROFILE NAMES=R\xC3\xADo 100] profiles [Crecida m\xC3\xA1xima] "
                  "[R\xC3\xADo 100]",
                  "section@7: Arroyo Se\xC3\xB1or|R\xC3\xADo Claro|1 node "
                  "[\xE2\x80\x9C"
                  "A\xE2\x80\x9D] banks - - lengths - - - n [] cut none ground "
                  "none wse extents"}));
}

// Used for two tables: faults that end the reading, and warnings after which it goes on. The text
// is a view and not a char pointer, so a case can give a length and hold a NUL byte.
struct FaultCase {
  const char* what;
  std::string_view text;
  // Counted from 1, and it is the line at which the problem shows, often not the line that opened
  // the block; the opening line stands in the message.
  std::uint64_t line;
  std::string_view message;
};


// A value that cannot be read outside the ground points costs its list (an attribute, or the
// geometry of its feature), not the export: a warning at its line says what was found and what
// is left empty, and the block's record comes with it emptied.
struct WarningCase {
  const char* what;
  std::string_view text;
  // The line of the value that cannot be read, so that a user can find it in the export; for a
  // list this is the bad item and not the keyword above it.
  std::uint64_t line;
  std::string_view message;
  // Left empty for an element that is dropped altogether, such as a network point. Then the test
  // expects no record for the block.
  std::string_view record;  // in the block's record (Describe)
};

// The lines a case builds on: a cross-section, line 1 to 4, and its END:.
#define VELTRA_SECTION_HEAD "CROSS-SECTION:\nSTREAM ID: A\nREACH ID: B\nSTATION: 1\n"

TEST(ExportBlocks, WarnsAndLeavesEmptyWhatCannotBeRead) {
  const WarningCase cases[] = {
      // The two lines of a real export with a blank typed inside a number.
      {"a blank inside a reach length",
       VELTRA_SECTION_HEAD "REACH LENGTHS:      338.512,      320.966,      2 58.247\nEND:\n", 5,
       "expected REACH LENGTHS: \"LEFT, CHANNEL, RIGHT\" (at most 3), found 4 values in "
       "\"338.512,      320.966,      2 58.247\"; the three reach lengths are left empty",
       "lengths - - -"},
      {"a blank inside a bank position", VELTRA_SECTION_HEAD "BANK POSITIONS:  0.4 582, 0.4746\nEND:\n",
       5,
       "expected BANK POSITIONS: \"LEFT, RIGHT\" (at most 2), found 3 values in \"0.4 582, "
       "0.4746\"; both bank positions are left empty (no bank points)",
       "banks - -"},
      {"a word in the bank positions", VELTRA_SECTION_HEAD "BANK POSITIONS: left, 0.7\nEND:\n", 5,
       "expected a number or no value, found \"left\" in \"left, 0.7\"; both bank positions are "
       "left empty (no bank points)",
       "banks - -"},
      {"a decimal comma in a water elevation",
       VELTRA_SECTION_HEAD "WATER ELEVATION: 10.5, 11;75\nEND:\n", 5,
       "expected a number or no value, found \"11;75\" in \"10.5, 11;75\"; every water elevation "
       "of the cross-section is left empty",
       "wse extents"},
      {"more water elevations than profiles",
       "BEGIN HEADER:\nPROFILE NAMES:\n10 yr\n100 yr\nEND HEADER:\n" VELTRA_SECTION_HEAD
       "WATER ELEVATION: 211.5, 2 12.0\nEND:\n",
       10,
       "expected WATER ELEVATION: one value per profile (at most 2), found 3 values in \"211.5, 2 "
       "12.0\"; every water elevation of the cross-section is left empty",
       "wse extents"},
      {"a word in a cut line", VELTRA_SECTION_HEAD "CUT LINE:\n0, 0\n1.0, abc\n2, 2\nEND:\n", 7,
       "expected a number or no value, found \"abc\" in \"1.0, abc\"; the cross-section is left "
       "without its cut line (no geometry, no bank points)",
       "n [] cut ground"},
      {"a cut line vertex without Y", VELTRA_SECTION_HEAD "CUT LINE:\n1020.0\nEND:\n", 6,
       "expected a cut line vertex \"X, Y\", found 1 value in \"1020.0\"; the cross-section is "
       "left without its cut line (no geometry, no bank points)",
       "cut ground"},
      {"a cut line vertex of three values", VELTRA_SECTION_HEAD "CUT LINE:\n1, 2, 3\nEND:\n", 6,
       "expected a cut line vertex \"X, Y\", found 3 values in \"1, 2, 3\"; the cross-section is "
       "left without its cut line (no geometry, no bank points)",
       "cut ground"},
      {"an extent of three numbers",
       VELTRA_SECTION_HEAD "WATER SURFACE EXTENTS:\n1, 2, 3\n5, 6, 7, 8\nEND:\n", 6,
       "expected a water surface extent of four numbers \"XL, YL, XR, YR\", found 3 values in "
       "\"1, 2, 3\"; this water surface extent is left out",
       "extents (0 0 0 0) (5 6 7 8)"},
      {"an extent with no value",
       VELTRA_SECTION_HEAD "WATER SURFACE EXTENTS:\n1, 2, None, 4\nEND:\n", 6,
       "expected a water surface extent of four numbers \"XL, YL, XR, YR\", found no value for "
       "XR in \"1, 2, None, 4\"; this water surface extent is left out",
       "extents (0 0 0 0)"},
      {"an n value alone", VELTRA_SECTION_HEAD "NVALUES:\n0, 0.03\n0.035\n0.5, 0.04\nEND:\n", 7,
       "expected an n value \"FRACTION, N\", found 1 value in \"0.035\"; the n values are left "
       "empty",
       "n [] cut"},
      {"a fraction as an ENDPOINT id",
       "BEGIN STREAM NETWORK:\nENDPOINT: 1, 2, 3, 1.5\nEND STREAM NETWORK:\n", 2,
       "expected a whole number or no value, found \"1.5\" in \"1, 2, 3, 1.5\"; the network point "
       "is left out",
       ""},
      {"an ENDPOINT without Y", "BEGIN STREAM NETWORK:\nENDPOINT:1000.5, , , 1\nEND STREAM NETWORK:\n",
       2,
       "expected an ENDPOINT: \"X, Y, Z, ID\", found no value for Y in \"1000.5, , , 1\"; the "
       "network point is left out",
       ""},
      {"an ENDPOINT of nothing", "BEGIN STREAM NETWORK:\nENDPOINT:\nEND STREAM NETWORK:\n", 2,
       "expected an ENDPOINT: \"X, Y, Z, ID\" (at least 2), found 0 values; the network point is "
       "left out",
       ""},
      {"a word as a FROM POINT",
       "BEGIN STREAM NETWORK:\nREACH:\nFROM POINT: one\nTO POINT: 2\nEND:\nEND STREAM NETWORK:\n",
       3,
       "expected a whole number or no value, found \"one\" in \"one\"; FROM POINT: is left empty",
       "reach@2: | -->2:"},
      {"a centerline vertex without X",
       "BEGIN STREAM NETWORK:\nREACH:\nCENTERLINE:\n1, 2\nNULL, 2000.0\n3, 4\nEND:\n"
       "END STREAM NETWORK:\n",
       5,
       "expected a centerline vertex \"X, Y, Z, M\", found no value for X in \"NULL, 2000.0\"; the "
       "centerline is left without a geometry",
       "reach@2: | -->-:"},
      {"a centerline vertex of one value",
       "BEGIN STREAM NETWORK:\nREACH:\nCENTERLINE:\n7\nEND:\nEND STREAM NETWORK:\n", 4,
       "expected a centerline vertex \"X, Y, Z, M\" (at least 2), found 1 value in \"7\"; the "
       "centerline is left without a geometry",
       "reach@2: | -->-:"},
      {"a polygon vertex without Y",
       "BEGIN BOUNDS:\nPROFILE LIMITS:\nPOLYGON:\n1000.0, None\nEND:\nEND BOUNDS:\n", 4,
       "expected a polygon vertex \"X, Y\", found no value for Y in \"1000.0, None\"; the flood "
       "outline is left without a geometry",
       "flood@2"},
      {"a storage area vertex without X",
       "BEGIN STORAGE AREAS:\nSA ID: 1\nPOLYGON:\n, 5\nEND:\nEND STORAGE AREAS:\n", 4,
       "expected a polygon vertex \"X, Y\", found no value for X in \", 5\"; the area is left "
       "without a geometry",
       "storage@2: [1] ev none"},
      {"an elevation-volume pair alone",
       "BEGIN STORAGE AREAS:\nSA ID: 1\nELEVATION-VOLUME:\n1 2\n3\nEND STORAGE AREAS:\n", 5,
       "expected an elevation-volume pair \"ELEVATION, VOLUME\", found 1 value in \"3\"; the "
       "elevation-volume pairs are left empty",
       "ev []"},
      {"a levee vertex without Y",
       "BEGIN LEVEES:\nLEVEE ID: 1\nSURFACE LINE:\n5, None, 3\nEND:\nEND LEVEES:\n", 4,
       "expected a levee vertex \"X, Y, Z\", found no value for Y in \"5, None, 3\"; the levee is "
       "left without a geometry",
       "levee@2: [1]"},
      {"a structure surface point without Z",
       "BEGIN BRIDGES/CULVERTS:\nBRIDGE/CULVERT:\nSURFACE LINE:\n1, 2\nEND:\nEND BRIDGES/CULVERTS:\n",
       4,
       "expected a structure surface point \"X, Y, Z\", found 2 values in \"1, 2\"; the structure "
       "profile is left out",
       "surface"},
      {"a structure cut line vertex of a word",
       "BEGIN BRIDGES/CULVERTS:\nBRIDGE/CULVERT:\nCUT LINE:\n1, x\nEND:\nEND BRIDGES/CULVERTS:\n",
       4,
       "expected a number or no value, found \"x\" in \"1, x\"; the structure is left without a "
       "geometry",
       "cut surface"},
      {"two values of one",
       "BEGIN BRIDGES/CULVERTS:\nBRIDGE/CULVERT:\nTOP WIDTH: 30 m\nEND:\nEND BRIDGES/CULVERTS:\n", 3,
       "expected a number or no value, found \"m\" in \"30 m\"; TOP WIDTH: is left empty",
       "width -"},
      {"two numbers of one",
       "BEGIN BRIDGES/CULVERTS:\nBRIDGE/CULVERT:\nUS DISTANCE: 1, 2\nEND:\nEND BRIDGES/CULVERTS:\n",
       3, "expected one number or no value, found 2 values in \"1, 2\"; US DISTANCE: is left empty",
       "us -"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = Read(c.text);
    EXPECT_TRUE(reading.finished) << reading.fault.message;
    // Exactly one, though several cases have good lines behind the bad one: the rest of an emptied
    // list is passed over without another warning. It is an ASSERT because the lines below index
    // the first element.
    ASSERT_EQ(reading.warnings.size(), 1u);
    EXPECT_EQ(reading.warnings[0].line, c.line);
    EXPECT_EQ(reading.warnings[0].message, c.message);
    // The block's record, after a header where the case has one.
    const bool header = c.text.starts_with("BEGIN HEADER:");
    if (c.record.empty()) {
      EXPECT_EQ(reading.records.size(), header ? 1u : 0u);  // left out
    } else {
      ASSERT_EQ(reading.records.size(), header ? 2u : 1u);
      // Looks for a part of the record only. The parts reach into the next word for a reason: "cut
      // ground" can match only when no vertex stands between the two, and "cut" without "none"
      // shows that the keyword was seen.
      EXPECT_NE(reading.records.back().find(c.record), std::string::npos) << reading.records.back();
    }
  }
}

// Numbers are read by the tables' rule, each the double nearest to its text: a Z written "."
// is 0 for the layers as for the tables.
TEST(ExportBlocks, ReadsNumbersAsTheTablesDo) {
  // The numbers go through the ground points, where an unreadable one would end the reading: ".",
  // "5." and "e5" must therefore count as 0, 5 and 0 and not as words. Number writes an exponent
  // with its sign, so 1e308 is expected as 1e+308.
  const Reading reading = Read(VELTRA_SECTION_HEAD "SURFACE LINE:\n1, 2, .\n3, 4, 5.\n1e308, -1e308, e5\nEND:\n");
  EXPECT_TRUE(reading.finished) << reading.fault.message;
  ASSERT_EQ(reading.records.size(), 1u);
  EXPECT_NE(reading.records[0].find("ground (1 2 0) (3 4 5) (1e+308 -1e+308 0)"), std::string::npos)
      << reading.records[0];
}

// Every warning of an export in one reading, in the order of the lines.
TEST(ExportBlocks, GivesEveryWarningInOneReading) {
  // Two lists are too long, four lengths and three bank positions, and the ground point behind
  // them is fine. The first warning must not keep the second list from being looked at.
  const Reading reading =
      Read(VELTRA_SECTION_HEAD "REACH LENGTHS: 1, 2, 3 4\nBANK POSITIONS: 0.4 582, 0.4746\n"
                               "SURFACE LINE:\n1 2 3\nEND:\n");
  EXPECT_TRUE(reading.finished);
  ASSERT_EQ(reading.warnings.size(), 2u);
  EXPECT_EQ(reading.warnings[0].line, 5u);
  EXPECT_EQ(reading.warnings[1].line, 6u);
}

// The faults of an export are the tables' reading's, at its line with its message: the blocks
// are read up to it. (Where the blocks once read the sections otherwise, a fault is the tables'.)
TEST(ExportBlocks, TheTablesReadingFailsAnExportAtItsFirstFault) {
  // A missing heading value is told where it is needed, at SURFACE LINE: or, without one, at END:;
  // the line that opened the section is in the message. A ground point with None for Z is a fault,
  // although other lists accept None as no value. The text with NUL bytes gives its length, 14 for
  // the first line and its LF and 4 more, since a view made from the pointer alone would end at
  // the first NUL.
  const FaultCase cases[] = {
      // The ground points are the tables': a point they cannot read fails the export.
      {"a number beyond the doubles", VELTRA_SECTION_HEAD "SURFACE LINE:\n1, 2, 1e400\nEND:\n", 6,
       "number \"1e400\" beyond the range of a double in \"1, 2, 1e400\""},
      {"a ground point without Z", VELTRA_SECTION_HEAD "SURFACE LINE:\n1, 2, None\nEND:\n", 6,
       "expected a number, found \"None\" in \"1, 2, None\""},
      // Cross-sections without their heading, with a surface line and without.
      {"no STREAM ID", "CROSS-SECTION:\nREACH ID: B\nSTATION: 1\nSURFACE LINE:\n1 2 3\nEND:\n", 4,
       "the cross-section opened at line 1 has no STREAM ID: before its SURFACE LINE:"},
      {"no REACH ID, no surface line", "CROSS-SECTION:\nSTREAM ID: A\nSTATION: 1\nEND:\n", 4,
       "the cross-section opened at line 1 has no REACH ID: before its END:"},
      {"no STATION", "CROSS-SECTION:\nSTREAM ID: A\nREACH ID: B\nSURFACE LINE:\n1 2 3\nEND:\n", 4,
       "the cross-section opened at line 1 has no STATION: before its SURFACE LINE:"},
      {"no heading at all", "CROSS-SECTION:\nCUT LINE:\n1 2\n3 4\nEND:\n", 5,
       "the cross-section opened at line 1 has no STREAM ID: and no REACH ID: and no "
       "STATION: before its END:"},
      {"an empty STATION", "CROSS-SECTION:\nSTREAM ID: A\nSTATION:   \n", 3,
       "STATION: without a value"},
      {"a second STATION", VELTRA_SECTION_HEAD "STATION: 2\n", 5,
       "second STATION: in the cross-section opened at line 1"},
      {"in a cross-section", VELTRA_SECTION_HEAD "CROSS-SECTION:\n", 5,
       "CROSS-SECTION: inside the cross-section opened at line 1, which has no END:"},
      {"a cross-section open at the end", VELTRA_SECTION_HEAD "SURFACE LINE:\n1 2 3\n\n", 7,
       "the cross-section opened at line 1 has no END: before the end of the export"},
      // UTF-16 text.
      {"a UTF-16 byte-order mark",
       "\xFF\xFE"
       "B\0E\0",
       1,
       "the export is UTF-16 text (it starts with a UTF-16 byte-order mark): save it as ANSI or "
       "UTF-8 text"},
      {"a NUL byte", std::string_view("BEGIN HEADER:\nU\0N\0", 18), 2,
       "a NUL byte in the line, which no text export holds: export it again as text (ANSI or "
       "UTF-8)"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = Read(c.text);
    // Finished is false for both ways a fault comes about: at a line, where the loop in Read
    // stops, and after the last line, where the section is still open.
    EXPECT_FALSE(reading.finished);
    // For a section open at the end the expected line is the last one read, blank lines included:
    // the text has 7 lines, and the fault is at 7.
    EXPECT_EQ(reading.fault.line, c.line);
    EXPECT_EQ(reading.fault.message, c.message);
  }
}

// A block that lost its closing line, or a line out of place in the blocks the tables do not
// read, costs a warning: the open blocks are taken as ended there (their records handed over),
// or the line is passed over, and the reading goes on.
TEST(ExportBlocks, WarnsOfABlockOutOfPlaceAndReadsOn) {
  // The block named is the innermost one open: inside a REACH: it is the reach, not the stream
  // network around it. A line that opens something ends the open block, while a group's end that
  // does not match, or a group inside a cross-section, is passed over and leaves the block open.
  // The messages quote a keyword as the export writes it (BEGINSTREAMNETWORK:, Cut Line:) but name
  // the missing end in its usual form.
  const FaultCase cases[] = {
      // A CROSS-SECTION: inside an open block of each kind.
      {"in a reach", "BEGIN STREAM NETWORK:\n  REACH:\n  CROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the REACH: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"in the stream network", "BEGINSTREAMNETWORK:\nENDPOINT: 1, 2\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the BEGINSTREAMNETWORK: block opened at line 1, which has no END "
       "STREAM NETWORK:; the block is taken as ended there"},
      {"in the header", "BEGIN HEADER:\nUNITS: FEET\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the BEGIN HEADER: block opened at line 1, which has no END "
       "HEADER:; the block is taken as ended there"},
      {"in profile limits", "BEGIN BOUNDS:\nPROFILE LIMITS:\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the PROFILE LIMITS: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"in the bounds", "BEGIN BOUNDS:\nCROSS-SECTION:\n", 2,
       "CROSS-SECTION: inside the BEGIN BOUNDS: block opened at line 1, which has no END "
       "BOUNDS:; the block is taken as ended there"},
      {"in a storage area", "BEGIN STORAGE AREAS:\nSA ID: 1\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the SA ID: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"in a levee", "BEGIN LEVEES:\nLEVEE ID: 1\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the LEVEE ID: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"in an ineffective area", "BEGIN INEFFECTIVE AREAS:\nINEFFECTIVE ID: 1\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the INEFFECTIVE ID: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"in a blocked obstruction", "BEGIN BLOCKED OBSTRUCTIONS:\nBLOCKED ID: 1\nCROSS-SECTION:\n",
       3, "CROSS-SECTION: inside the BLOCKED ID: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"in a structure", "BEGIN INLINE STRUCTURES:\nINLINE STRUCTURE:\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the INLINE STRUCTURE: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"in an unknown block", "BEGIN RESULTS:\nEND:\nCROSS-SECTION:\n", 3,
       "CROSS-SECTION: inside the BEGIN RESULTS: block opened at line 1, which has no END "
       "RESULTS:; the block is taken as ended there"},
      {"a known group in an unknown block", "BEGIN GAUGES:\nGAUGE: 1\nBEGIN LEVEES:\n", 3,
       "BEGIN LEVEES: inside the BEGIN GAUGES: block opened at line 1, which has no END "
       "GAUGES:; the block is taken as ended there"},
      // Blocks that open or close in the wrong place.
      {"a reach in a reach", "BEGIN STREAM NETWORK:\nREACH:\nREACH:\n", 3,
       "REACH: inside the REACH: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"an ENDPOINT in a reach", "BEGIN STREAM NETWORK:\nREACH:\nENDPOINT: 1, 2\n", 3,
       "ENDPOINT: inside the REACH: block opened at line 2, which has no END:; the block is taken as ended there"},
      {"a group in a group", "BEGIN STREAM NETWORK:\nBEGIN CROSS-SECTIONS:\n", 2,
       "BEGIN CROSS-SECTIONS: inside the BEGIN STREAM NETWORK: block opened at line 1, which has "
       "no END STREAM NETWORK:; the block is taken as ended there"},
      {"the end of a group in a block", "BEGIN STREAM NETWORK:\nREACH:\nEND STREAM NETWORK:\n", 3,
       "the REACH: block opened at line 2 has no END: before END STREAM NETWORK:; the block is taken as ended there"},
      {"the end of another group", "BEGIN BOUNDS:\nEND LEVEES:\n", 2,
       "END LEVEES: inside the BEGIN BOUNDS: block opened at line 1, which has no END BOUNDS:; the line is passed over"},
      // Blocks still open at the end.
      {"the header", "BEGIN HEADER:\nUNITS: FEET\n", 2,
       "the BEGIN HEADER: block opened at line 1 has no END HEADER: before the end of the export; the block is taken as ended there"},
      {"the spatial extent", "BEGIN HEADER:\nBEGIN SPATIAL EXTENT:\nXMIN: 1\nEND HEADER:\n", 4,
       "END HEADER: inside the BEGIN SPATIAL EXTENT: block opened at line 2, which has no END "
       "SPATIAL EXTENT:; the block is taken as ended there"},
      {"the storage areas", "BEGIN STORAGE AREAS:\nSA ID: 1\nPOLYGON:\n0 0\nEND:\n", 5,
       "the BEGIN STORAGE AREAS: block opened at line 1 has no END STORAGE AREAS: before the "
       "end of the export; the block is taken as ended there"},
      {"an unknown block", "BEGIN PROFILE RESULTS:\nEND PROFILE RESULT:\n", 2,
       "the BEGIN PROFILE RESULTS: block opened at line 1 has no END PROFILE RESULTS: before the "
       "end of the export; the block is taken as ended there"},
      {"a second CUT LINE", VELTRA_SECTION_HEAD "CUT LINE:\n1 2\nCut Line:\n3 4\nEND:\n", 7,
       "second Cut Line: in the CROSS-SECTION: block opened at line 1; the second is passed over"},
      {"a group in a cross-section", VELTRA_SECTION_HEAD "BEGIN LEVEES:\nEND:\n", 5,
       "BEGIN LEVEES: inside the CROSS-SECTION: block opened at line 1, which has no END:; the "
       "line is passed over"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = Read(c.text);
    // Only the first warning is looked at. Many of these texts simply stop after the line in
    // question, so the blocks still open there give more warnings, or the tables a fault, and
    // neither is part of the case.
    ASSERT_FALSE(reading.warnings.empty()) << reading.fault.message;
    EXPECT_EQ(reading.warnings[0].line, c.line);
    EXPECT_EQ(reading.warnings[0].message, c.message);
  }
  // The blocks read on: a reach without its END: is handed over where the cross-section opens.
  const Reading reading = Read(
      "BEGIN STREAM NETWORK:\n  REACH:\n  STREAM ID: North\n  CENTERLINE:\n  1, 2\n  3, 4\n"
      VELTRA_SECTION_HEAD "SURFACE LINE:\n1 2 3\nEND:\n");
  EXPECT_TRUE(reading.finished) << reading.fault.message;
  // The reach has no END:, yet it must not be lost: its record comes first, with both vertices,
  // and the section that ended it follows as a record of its own.
  ASSERT_EQ(reading.records.size(), 2u);
  // The 37 and the 12 below are the lengths of the texts compared with; a longer or shorter text
  // needs its number changed too, or the comparison fails.
  EXPECT_EQ(reading.records[0].substr(0, 37), "reach@2: North| -->-: (1 2 - -) (3 4 ");
  EXPECT_EQ(reading.records[1].substr(0, 12), "section@7: A");
}

// A block of a kind not known that lacks its end ends at the BEGIN X: of a group known where it
// stands, and every block after it is read as always; a BEGIN X: of no known group, or one known
// only elsewhere, stays a line of the block.
TEST(ExportBlocks, UnknownBlockWithoutItsEndEndsAtTheNextKnownGroup) {
  const struct {
    const char* what;
    std::string_view text;
    // 1 where a known group had to end the unknown block, 0 where the block has its own closing
    // line. The count is exact, so a second warning for the same block fails the case.
    std::size_t warnings;
    std::vector<std::string> records;  // each the start of a record's description
  } cases[] = {
      {"levees after gauges",
       "BEGIN GAUGES:\nGAUGE: 1\nBEGIN LEVEES:\nLEVEE ID: L1\nSURFACE LINE:\n1, 2, 3\nEND:\n"
       "END LEVEES:\n",
       1, {"levee@4: [L1] (1 2 3)"}},
      {"a mistyped header before the stream network",
       "BEGIN HEADERS:\nUNITS: METRIC\nEND HEADER:\nBEGIN STREAM NETWORK:\nREACH:\n"
       "STREAM ID: North\nEND:\nEND STREAM NETWORK:\n",
       1, {"reach@5: North|"}},
      {"a spatial extent after an unknown block in the header",
       "BEGIN HEADER:\nBEGIN NOTES:\nBEGIN SPATIAL EXTENT:\nXMIN: 5\nEND SPATIAL EXTENT:\n"
       "END HEADER:\n",
       1, {"header@1: [XMIN=5] profiles"}},
      {"a spatial extent outside the header",
       "BEGIN NOTES:\nBEGIN SPATIAL EXTENT:\nEND SPATIAL EXTENT:\nEND NOTES:\n"
       "BEGIN LEVEES:\nLEVEE ID: L1\nEND:\nEND LEVEES:\n",
       0, {"levee@6: [L1]"}},
      {"a block of another unknown kind inside it",
       "BEGIN GAUGES:\nBEGIN GAUGE DATA:\nEND GAUGE DATA:\nEND GAUGES:\n"
       "BEGIN LEVEES:\nLEVEE ID: L1\nEND:\nEND LEVEES:\n",
       0, {"levee@6: [L1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = Read(c.text);
    // Losing the end of an unknown block is no reason to stop: the export still has to be read to
    // its end.
    EXPECT_TRUE(reading.finished) << reading.fault.message;
    EXPECT_EQ(reading.warnings.size(), c.warnings);
    // The number of records is checked first, since the loop below uses one index for both lists.
    // It also catches a record made from the lines of the unknown block itself, which must give
    // none.
    ASSERT_EQ(reading.records.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i)
      EXPECT_EQ(reading.records[i].substr(0, c.records[i].size()), c.records[i]);
  }
}

// Water elevations are kept under the header's profile names: with none named they are passed
// over, told by one warning an export at the first line that gives one.
TEST(ExportBlocks, WaterElevationsWithoutProfileNamesAreToldOnce) {
  // The header gives the number of profiles but not their names, and the number alone is not
  // enough to keep an elevation. The first section gives only None and NULL, so nothing is lost
  // there and it must not cause the warning; the third gives values again and must not repeat it.
  const Reading reading = Read(
      "BEGIN HEADER:\nNUMBER OF PROFILES: 2\nEND HEADER:\n"                        // 1-3
      VELTRA_SECTION_HEAD "WATER ELEVATION: None, NULL\nEND:\n"                     // 4-9
      VELTRA_SECTION_HEAD "WATER ELEVATION:  10.5, 11\nEND:\n"                      // 10-15
      VELTRA_SECTION_HEAD "WATER ELEVATION: 12, 13\nEND:\n");                       // 16-21
  EXPECT_TRUE(reading.finished) << reading.fault.message;
  ASSERT_EQ(reading.warnings.size(), 1u);
  EXPECT_EQ(reading.warnings[0].line, 14u);
  EXPECT_EQ(reading.warnings[0].message,
            "the header names no profiles (no PROFILE NAMES:) for WATER ELEVATION: \"10.5, 11\"; "
            "no water elevation of the export is kept");
  ASSERT_EQ(reading.records.size(), 4u);
  // Starts at 1 because record 0 is the header. "wse" directly before "extents" shows that no
  // value was kept, not even as "-".
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(reading.records[i].ends_with(" wse extents"));
  // Named, the values and the lack of one are kept as given.
  const Reading named = Read("BEGIN HEADER:\nPROFILE NAMES:\na\nb\nc\nEND HEADER:\n"
                             VELTRA_SECTION_HEAD "WATER ELEVATION: 601.5, , None\nEND:\n");
  EXPECT_TRUE(named.warnings.empty());
  ASSERT_EQ(named.records.size(), 2u);
  // Three names and three places: the blank between the commas and the None both stay as "-", so
  // 601.5 belongs to the first profile and the other two have no value.
  EXPECT_TRUE(named.records[1].ends_with(" wse 601.5 - - extents")) << named.records[1];
}

// The sections' structure is the tables' reading's: where the blocks once read it otherwise, a
// section now opens, ends and takes its heading and ground points where the tables say, and the
// lines around are read as lines of the section.
TEST(ExportBlocks, TakesTheSectionsStructureFromTheTablesReading) {
  const struct {
    const char* what;
    std::string_view text;
    std::vector<std::string> records;  // each the start of a record's description
  } cases[] = {
      {"a keyword that opens a levee, inside a section in the levees' group",
       "BEGIN LEVEES:\n" VELTRA_SECTION_HEAD "LEVEE ID: 7\nSURFACE LINE:\n1 2 3\nEND:\n"
       "END LEVEES:\n",
       {"section@2: A|B|1 node [] banks - - lengths - - - n [] cut none ground (1 2 3)"}},
      {"a surface line written without its blank, which the tables pass over",
       VELTRA_SECTION_HEAD "SURFACELINE:\n9 9 9\nSURFACE LINE:\n1 2 3\nEND:\n",
       {"section@1: A|B|1 node [] banks - - lengths - - - n [] cut none ground (1 2 3)"}},
      {"a group of a kind not known inside a section: its END: is the section's",
       VELTRA_SECTION_HEAD "SURFACE LINE:\n1 2 3\nBEGIN RESULTS:\nEND:\n"
       "BEGIN STREAM NETWORK:\nENDPOINT: 5, 6\nEND STREAM NETWORK:\n",
       {"section@1: A|B|1 node [] banks - - lengths - - - n [] cut none ground (1 2 3)",
        "endpoint@10: 5 6"}},
      {"an interpolated station without a number",
       "CROSS-SECTION:\nSTREAM ID: A\nREACH ID: B\nSTATION: *\nSURFACE LINE:\n1 2 3\nEND:\n",
       {"section@1: A|B|* node [] banks - - lengths - - - n [] cut none ground (1 2 3)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = Read(c.text);
    EXPECT_TRUE(reading.finished) << reading.fault.line << ": " << reading.fault.message;
    // The count matters as much as the texts: a levee made out of the first case would be one
    // record too many.
    ASSERT_EQ(reading.records.size(), c.records.size()) << Join(reading.records);
    for (std::size_t i = 0; i < c.records.size(); ++i)
      EXPECT_EQ(reading.records[i].substr(0, c.records[i].size()), c.records[i]);
  }
}

// A line longer than the reader keeps costs its value or list item with a warning where only the
// layers read it, and is passed over anywhere else. (Where the tables read it, a ground point or
// a heading value, their reading fails the export: keyword_export.h.)
TEST(ExportBlocks, ALongLineCostsAWarningWhereTheLayersReadIt) {
  // The lines go straight to the blocks here, so the parts that the tables would give are written
  // by hand: Opens for the first line, None for the others. The section is not ended, so no record
  // is complete and the test sets no sink.
  ExportBlocks named;
  EXPECT_TRUE(TakeBlockLine(named, "CROSS-SECTION:", SectionPart::Opens, 1));
  // TakeCutBlockLine means by itself that the line was cut, whatever the length of the text
  // passed, so short texts will do. TERRAIN: is no value that a section keeps, and the next line
  // is in no list: neither may give a warning.
  EXPECT_TRUE(TakeCutBlockLine(named, "TERRAIN: a long path", SectionPart::None, 2));
  EXPECT_TRUE(TakeCutBlockLine(named, "some text outside any list", SectionPart::None, 3));
  EXPECT_TRUE(TakeCutBlockLine(named, "NODE NAME: a long name", SectionPart::None, 4));
  EXPECT_TRUE(TakeBlockLine(named, "CUT LINE:", SectionPart::None, 5));
  // The part that was kept reads as a good vertex, but what followed it is not known. So it is not
  // taken, and the whole cut line is emptied, just as by a vertex that cannot be read.
  EXPECT_TRUE(TakeCutBlockLine(named, "1, 2", SectionPart::None, 6));
  // Two of the four cut lines count, the value of NODE NAME: and the item of the cut line.
  ASSERT_EQ(named.warnings.size(), 2u);
  EXPECT_EQ(named.warnings[0].line, 4u);
  EXPECT_EQ(named.warnings[0].message,
            "NODE NAME: value of more than 4096 characters; the line is passed over");
  EXPECT_EQ(named.warnings[1].message,
            "expected a list line, found a line of more than 4096 characters; the cross-section "
            "is left without its cut line (no geometry, no bank points)");
}

// A sink that refuses a record stops the reading without a fault of the export.
TEST(ExportBlocks, StopsWhenTheSinkRefuses) {
  int taken = 0;
  ExportBlocks state;
  // The lambda captures nothing, so that it can serve as the plain function the sink takes; the
  // counter comes in by the context pointer instead. The count goes up before the comparison: the
  // first record gives 1 < 2 and is accepted, the second 2 < 2 and is refused.
  state.sink = {[](void* context, RecordKind, ExportRecords&) {
                  return ++*static_cast<int*>(context) < 2;
                },
                &taken};
  EXPECT_TRUE(TakeBlockLine(state, "BEGIN STREAM NETWORK:", SectionPart::None, 1));
  EXPECT_TRUE(TakeBlockLine(state, "ENDPOINT: 1, 2", SectionPart::None, 2));
  // An ENDPOINT: is a record complete in one line, so the refusal comes back from the very call
  // that gave the line.
  EXPECT_FALSE(TakeBlockLine(state, "ENDPOINT: 3, 4", SectionPart::None, 3));
  // Once refused, the state stays stopped: this line is turned down before it reaches the sink,
  // which is why the counter ends at 2 and not 3.
  EXPECT_FALSE(TakeBlockLine(state, "ENDPOINT: 5, 6", SectionPart::None, 4));
  EXPECT_FALSE(FinishExportBlocks(state, 4));
  EXPECT_EQ(taken, 2);
  // A caller that gets false can tell by this flag that the sink stopped the reading, and need not
  // look for something wrong in the export.
  EXPECT_TRUE(state.stopped);
}

}  // namespace
}  // namespace veltra

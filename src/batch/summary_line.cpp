/*
 * Builds one line of text from an export's summary and its table paths, appending from left to
 * right: counts and outputs, what the GeoPackage holds, what was passed over, warnings, then
 * notes. Each later clause opens with "; " and appears only when its count, list or flag is set,
 * so a plain export gives a short line. The passed-over items are gathered in a text of their own
 * first, because their shared heading is written only if there are some. Nothing is kept between
 * calls.
 */
#include "batch/summary_line.h"

#include "batch/geopackage_time.h"
#include "batch/options.h"
#include "layers/export_layers.h"
#include "textio/counted_noun.h"
#include "textio/path_text.h"

namespace veltra::batch {

namespace {

// "a, b and c"
std::string Listed(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Only the part at the last index gets " and ": two parts give "a and b", while a single part
    // gets no separator.
    if (i != 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string SummaryLine(const ExportTables& tables, const ExportSummary& summary) {
  const auto count = [](std::int64_t n, const char* one, const char* many) {
    return CountedNoun(n, one, many);
  };
  std::string outputs;
  const struct {
    unsigned format;
    // References into `tables`, so no path is copied; the array must not outlive the call.
    const std::string& path;
  } names[] = {{kCsvFormat, tables.csvPath},
               {kXyzFormat, tables.xyzPath},
               {kGpkgFormat, tables.gpkgPath},
               {kPointsFormat, tables.pointsPath},
               {kXlsxFormat, tables.xlsxPath}};
  for (const auto& name : names) {
    // `written` is a set of OutputFormat bits: 5 is 1 + 4, which lists the .csv and the .gpkg in
    // the array's order.
    if ((summary.written & name.format) == 0) continue;
    if (!outputs.empty()) outputs += ", ";
    outputs += name.path;
    // The system describes the layers, so it follows the GeoPackage's path and no other.
    if (name.format == kGpkgFormat && !summary.system.empty()) outputs += " (" + summary.system + ")";
  }
  std::string line = tables.exportPath + ": " + count(summary.sections, "section", "sections") +
                     ", " + count(summary.points, "point", "points") + " -> " + outputs;
  if (summary.noGroundPoints) line += " (no ground points: no tables)";
  const bool inGeoPackage = (summary.written & kGpkgFormat) != 0;
  // What the GeoPackage holds beside the cross-sections, which the tables do not.
  if (inGeoPackage) {
    std::vector<std::string> held;
    if (summary.structures > 0) held.push_back(count(summary.structures, "structure", "structures"));
    if (summary.levees > 0) held.push_back(count(summary.levees, "levee", "levees"));
    if (!held.empty()) line += "; " + Listed(held) + " into the GeoPackage";
  }
  // What no output asked for holds.
  std::string passed;
  // Structures and levees are either counted as held above or passed over here, never both.
  if (!inGeoPackage) {
    if (summary.sectionsWithoutSurface > 0) {
      passed += count(summary.sectionsWithoutSurface, "cross-section without a surface line",
                      "cross-sections without a surface line");
    }
    // The surface lines of structures and levees, named by what they are; those of other blocks
    // outside the cross-sections last.
    struct KindName {
      StructureBlockKind kind;
      const char* one;
      const char* many;
    };
    static constexpr KindName kKindNames[] = {
        {StructureBlockKind::BridgeCulvert, "bridge or culvert", "bridges and culverts"},
        {StructureBlockKind::InlineStructure, "inline structure", "inline structures"},
        {StructureBlockKind::LateralStructure, "lateral structure", "lateral structures"},
        {StructureBlockKind::Levee, "levee", "levees"},
        {StructureBlockKind::Other, "surface line outside the cross-sections",
         "surface lines outside the cross-sections"},
    };
    std::int64_t named = 0;
    for (const KindName& name : kKindNames) {
      std::int64_t n = summary.surfacesOutsideByKind[static_cast<std::size_t>(name.kind)];
      // Other must stay last in kKindNames, since its share needs the finished sum. With 5 surface
      // lines outside, 2 at bridges, 1 at a levee and 1 of another block, `named` is 4 here and n
      // becomes 1 + 5 - 4 = 2, which takes in the line without a kind.
      named += n;
      // A summary made without the kinds counts every such line as of another block.
      if (name.kind == StructureBlockKind::Other) n += summary.surfacesOutsideSections - named;
      if (n <= 0) continue;
      if (!passed.empty()) passed += ", ";
      passed += count(n, name.one, name.many);
    }
  }
  // The blocks of a kind not known, each by its keyword and line, whatever the outputs.
  for (const UnknownBlock& block : summary.unknownBlocks) {
    if (!passed.empty()) passed += ", ";
    passed += "the block " + block.keyword + ": at line " + std::to_string(block.line);
  }
  // The list may hold just the first blocks: 12 counted with 10 listed leaves 2 "more blocks". The
  // cast keeps the subtraction signed, so a count below the list's size gives a negative number
  // that the test below drops, not a huge one.
  const std::int64_t unnamed =
      summary.unknownBlockCount - static_cast<std::int64_t>(summary.unknownBlocks.size());
  if (unnamed > 0) {
    if (!passed.empty()) passed += ", ";
    passed += count(unnamed, "more block of a kind not known", "more blocks of a kind not known");
  }
  if (!passed.empty()) line += "; passed over " + passed;
  if (summary.warnings > 0) line += "; " + count(summary.warnings, "warning", "warnings");
  if (summary.profilesInTableOnly > 0) {
    line += "; the water elevations of its " + std::to_string(summary.profilesInTableOnly) +
            " profiles are in the table water_elevations alone (cross_sections has wse_ columns "
            "for at most " + std::to_string(kMaxWseColumns) + ")";
  }
  if (!summary.continuedSheets.empty()) {
    std::string sheets;
    for (const std::string& name : summary.continuedSheets)
      sheets += (sheets.empty() ? "" : ", ") + name;
    line += "; a sheet holds " + std::to_string(workbook::kSheetRows) +
            " rows: the ground points go on in " + sheets;
  }
  if (summary.lastChangeClamped) {
    line += std::string("; note: the export's time is beyond the year 9999, which a GeoPackage "
                        "cannot hold: its last change is ") +
            kLatestGeoPackageTime;
  }
  if (summary.undefinedSystem) {
    line += "; the layers have no coordinate system";
    if (!summary.headerSystem.empty()) line += " (the header says " + summary.headerSystem + ")";
    // The file name alone is enough, as TablesOf puts prjPath in the export's folder even when the
    // tables go to another.
    line += ": give one with --crs EPSG:N, or keep its .prj beside the export as " +
            platform::FileNameOf(tables.prjPath);
  }
  return line;
}

}  // namespace veltra::batch

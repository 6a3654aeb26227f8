#include "batch/export_warnings.h"

#include "textio/counted_noun.h"

namespace veltra::batch {

void CollectWarnings(const KeywordExport& tables, const ExportBlocks& blocks, std::uint64_t before,
                     ExportOutcome& outcome) {
  const auto counts = [before](std::uint64_t line) { return before == 0 || line < before; };
  // The header's count, compared once the export has been read to its end.
  ExportFault declared;
  const std::uint64_t found = tables.sectionsWithPoints + tables.sectionsWithoutSurfaceLine +
                              tables.sectionsWithEmptySurfaceLine;
  const bool declaredDiffers = before == 0 && tables.declaredCountValid &&
                               static_cast<std::uint64_t>(tables.DeclaredSectionCount) != found;
  if (declaredDiffers) {
    declared = {tables.declaredCountLine,
                "the export declares " +
                    CountedNoun(tables.DeclaredSectionCount, "cross-section", "cross-sections") +
                    ", holds " + std::to_string(found)};
  }
  bool declaredPut = !declaredDiffers;
  const auto put = [&outcome](const ExportFault& warning) {
    ++outcome.warningCount;
    if (outcome.warnings.size() < kKeptWarnings) outcome.warnings.push_back(warning);
  };
  for (const ExportFault& warning : blocks.warnings) {
    if (!counts(warning.line)) break;
    if (!declaredPut && declared.line <= warning.line) {
      put(declared);
      declaredPut = true;
    }
    put(warning);
  }
  if (!declaredPut) put(declared);
  // Those beyond the ones the blocks kept are only counted (a fault before them is past them all:
  // the kept ones end earlier).
  if (before == 0) {
    outcome.warningCount +=
        static_cast<std::int64_t>(blocks.warningCount - blocks.warnings.size());
  }
}

}  // namespace veltra::batch

#include "batch/export_warnings.h"

#include <algorithm>
#include <vector>

#include "textio/counted_noun.h"

namespace veltra::batch {

void CollectWarnings(const KeywordExport& tables, const ExportBlocks& blocks,
                     const LayerNotes& notes, std::uint64_t before, ExportOutcome& outcome) {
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
  // The layers' notes of geometries, merged in by their lines (the layers write centerlines and
  // levees last, so theirs come out of order); the declared count's before a warning of its line.
  std::vector<ExportFault> layered;
  for (const LayerNote& note : notes.kept)
    if (counts(note.line)) layered.push_back({note.line, note.text});
  std::stable_sort(layered.begin(), layered.end(),
                   [](const ExportFault& a, const ExportFault& b) { return a.line < b.line; });
  std::vector<ExportFault> merged;
  for (const ExportFault& warning : blocks.warnings) {
    if (!counts(warning.line)) break;
    merged.push_back(warning);
  }
  const std::size_t fromBlocks = merged.size();
  merged.insert(merged.end(), layered.begin(), layered.end());
  std::inplace_merge(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(fromBlocks),
                     merged.end(),
                     [](const ExportFault& a, const ExportFault& b) { return a.line < b.line; });
  bool declaredPut = !declaredDiffers;
  const auto put = [&outcome](const ExportFault& warning) {
    ++outcome.warningCount;
    if (outcome.warnings.size() < kKeptWarnings) outcome.warnings.push_back(warning);
  };
  for (const ExportFault& warning : merged) {
    if (!declaredPut && declared.line <= warning.line) {
      put(declared);
      declaredPut = true;
    }
    put(warning);
  }
  if (!declaredPut) put(declared);
  // Those beyond the ones the blocks and the layers kept are only counted (a fault before them
  // is past them all: the kept ones end earlier).
  if (before == 0) {
    outcome.warningCount +=
        static_cast<std::int64_t>(blocks.warningCount - blocks.warnings.size() + notes.more);
  }
}

}  // namespace veltra::batch

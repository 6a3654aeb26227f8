#include "batch/export_conversion.h"

#include <cstdint>
#include <string>

#include "batch/batch_stop.h"
#include "batch/failure_text.h"
#include "batch/progress.h"
#include "tables/keyword_source.h"
#include "tables/table_pass.h"
#include "textio/check_io.h"
#include "textio/counted_noun.h"
#include "textio/output_set.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra::batch {

namespace {

// A table's text is given to the disk as it is written, 8 MiB at a time: begun during the
// pass, that writing goes on beside it instead of after it, and the commit, which waits until
// each table is on the disk (so that a power cut after "converted" loses nothing), finds little
// left to write.
constexpr std::uint64_t kWriteOutEvery = 8 * 1024 * 1024;

// However the conversion ends: every channel closed, and on a failure the temporary tables
// removed.
struct Cleanup {
  ReadChannel& in;
  WriteChannel& csv;
  WriteChannel& xyz;
  OutputSet& tables;
  ~Cleanup() {
    Failure ignored;
    RecordFailuresIn(in, ignored);
    CloseChannel(in);
    for (WriteChannel* channel : {&csv, &xyz}) {
      RecordFailuresIn(*channel, ignored);
      CloseChannel(*channel);
    }
    DiscardOutputs(tables);
  }
};

void ShowProgress(void* context, std::uint64_t position) {
  UpdateProgress(*static_cast<Progress*>(context), position);
}

ExportSummary SummaryOf(const KeywordExport& state) {
  ExportSummary summary;
  summary.sections = static_cast<std::int64_t>(state.sectionsWithPoints);
  summary.points = static_cast<std::int64_t>(state.surfacePoints);
  summary.sectionsWithoutSurface =
      static_cast<std::int64_t>(state.sectionsWithoutSurfaceLine + state.sectionsWithEmptySurfaceLine);
  summary.surfacesOutsideSections = static_cast<std::int64_t>(state.structureSurfaceLines);
  for (std::size_t kind = 0; kind < kStructureBlockKinds; ++kind) {
    summary.surfacesOutsideByKind[kind] =
        static_cast<std::int64_t>(state.structureSurfaceLinesByKind[kind]);
  }
  summary.hasDeclaredCount = state.declaredCountGiven && state.declaredCountValid;
  summary.declaredCount = state.DeclaredSectionCount;
  return summary;
}

}  // namespace

ExportOutcome ConvertExport(const ExportTables& tables, int threads, Progress* progress) {
  ExportOutcome outcome;
  Failure failure;      // the tables'
  Failure readFailure;  // the export's
  ReadChannel in;
  InitReadChannel(in, readFailure);
  WriteChannel csv, xyz;
  InitWriteChannel(csv, failure);
  InitWriteChannel(xyz, failure);
  // Both tables take their names together or neither does: a failed export leaves the tables
  // of an earlier run as they were, both of them.
  OutputSet outputs;
  Cleanup cleanup{in, csv, xyz, outputs};
  try {
    OpenForReading(in, tables.exportPath);
    CheckIo(readFailure);
    if (!AddOutput(outputs, tables.csvPath) || !AddOutput(outputs, tables.xyzPath)) {
      outcome.error = OutputSetFailureText(outputs.failure);
      return outcome;
    }
    AttachOutput(outputs, 0, csv);
    AttachOutput(outputs, 1, xyz);
    for (WriteChannel* channel : {&csv, &xyz}) WriteOutEvery(*channel, kWriteOutEvery);

    KeywordSource source(in, readFailure);
    TablePass pass{csv, xyz, failure, {}, threads};
    if (progress != nullptr) {
      pass.progress = ShowProgress;
      pass.progressContext = progress;
    }
    WriteTables(pass, KeywordChunks(source), readFailure);
    for (WriteChannel* channel : {&csv, &xyz}) {
      CloseChannel(*channel);
      CheckIo(failure);
    }
    if (!CommitOutputs(outputs)) {
      outcome.error = OutputSetFailureText(outputs.failure);
      return outcome;
    }
    outcome.converted = true;
    outcome.summary = SummaryOf(source.exportState);
  } catch (const ExportStopped& stopped) {
    outcome.error = FailureText(stopped.failure, tables);
  }
  return outcome;
}

std::string SummaryLine(const ExportTables& tables, const ExportSummary& summary) {
  const auto count = [](std::int64_t n, const char* one, const char* many) {
    return CountedNoun(n, one, many);
  };
  std::string line = tables.exportPath + ": " + count(summary.sections, "section", "sections") +
                     ", " + count(summary.points, "point", "points") + " -> " + tables.csvPath +
                     ", " + tables.xyzPath;
  std::string passed;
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
    named += n;
    // A summary made without the kinds counts every such line as of another block.
    if (name.kind == StructureBlockKind::Other) n += summary.surfacesOutsideSections - named;
    if (n <= 0) continue;
    if (!passed.empty()) passed += ", ";
    passed += count(n, name.one, name.many);
  }
  if (!passed.empty()) line += "; passed over " + passed;
  const std::int64_t found = summary.sections + summary.sectionsWithoutSurface;
  if (summary.hasDeclaredCount && summary.declaredCount != found) {
    line += "; warning: the header declares " +
            count(summary.declaredCount, "cross-section", "cross-sections") + ", the export holds " +
            std::to_string(found);
  }
  return line;
}

}  // namespace veltra::batch

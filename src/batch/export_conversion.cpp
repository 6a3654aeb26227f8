#include "batch/export_conversion.h"

#include <cstdint>
#include <string>

#include "batch/batch_stop.h"
#include "batch/failure_text.h"
#include "batch/progress.h"
#include "tables/keyword_source.h"
#include "tables/table_pass.h"
#include "textio/check_io.h"
#include "textio/platform.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra::batch {

namespace {

// A table on its way: its temporary file, renamed over the final name at the end.
struct PendingTable {
  const std::string& finalPath;
  int interruptSlot;  // where its temporary file waits to be removed should the run be interrupted
  WriteChannel channel;
  std::string temporaryPath;  // empty until created
};

// A table's text is given to the disk as it is written, 8 MiB at a time. Renamed over an
// earlier table, the new one is written out at the rename (ext4 does so, so that after a power
// cut the name holds the old table or the new one): begun during the pass, that writing goes on
// beside it instead of after it, and the renames that end a conversion of hundreds of MB take
// half as long.
constexpr std::uint64_t kWriteOutEvery = 8 * 1024 * 1024;

// Creates the table's temporary file beside its final name, a name no other file has: the
// final name with ".tmp" (or ".tmp2", ".tmp3"... when another file already has it). A
// failure is recorded as the failure to create the table itself.
void CreateTemporary(PendingTable& table, Failure& failure) {
  Failure created;
  InitWriteChannel(table.channel, created);
  for (int attempt = 1; attempt <= 9; ++attempt) {
    std::string path = table.finalPath + ".tmp";
    if (attempt > 1) path += std::to_string(attempt);
    created = {};
    RecordFailuresIn(table.channel, created);
    CreateNewForWriting(table.channel, path);
    RecordFailuresIn(table.channel, failure);
    if (!HasFailed(created)) {
      table.temporaryPath = std::move(path);
      NameInFailures(table.channel, table.finalPath);
      WriteOutEvery(table.channel, kWriteOutEvery);
      platform::RemoveOnInterrupt(table.interruptSlot, table.temporaryPath);
      return;
    }
    if (attempt == 9 || created.error.condition != platform::Condition::FileExists) {
      RecordIoFailure(failure, created.error, table.finalPath);
      return;
    }
  }
}

// However the conversion ends: every channel closed, and on a failure the temporary files
// removed.
struct Cleanup {
  ReadChannel& in;
  PendingTable& csv;
  PendingTable& xyz;
  ~Cleanup() {
    Failure ignored;
    RecordFailuresIn(in, ignored);
    CloseChannel(in);
    for (PendingTable* table : {&csv, &xyz}) {
      RecordFailuresIn(table->channel, ignored);
      CloseChannel(table->channel);
      if (!table->temporaryPath.empty()) platform::RemoveFile(table->temporaryPath);
      platform::RemoveOnInterrupt(table->interruptSlot, "");
    }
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
  PendingTable csv{tables.csvPath, 0, {}, {}};
  PendingTable xyz{tables.xyzPath, 1, {}, {}};
  Cleanup cleanup{in, csv, xyz};
  try {
    OpenForReading(in, tables.exportPath);
    CheckIo(readFailure);
    CreateTemporary(csv, failure);
    CheckIo(failure);
    CreateTemporary(xyz, failure);
    CheckIo(failure);

    KeywordSource source(in, readFailure);
    TablePass pass{csv.channel, xyz.channel, failure, {}, threads};
    if (progress != nullptr) {
      pass.progress = ShowProgress;
      pass.progressContext = progress;
    }
    WriteTables(pass, KeywordChunks(source), readFailure);
    for (PendingTable* table : {&csv, &xyz}) {
      CloseChannel(table->channel);
      CheckIo(failure);
    }
    // The tables are complete: each takes its final name, replacing what had it before. Both
    // names are looked at first, so that a table that cannot be replaced (a folder of its name,
    // a read-only table, one that another program holds open) fails the export before the other
    // table has taken its name: the earlier tables then stay as they were, both.
    for (const PendingTable* table : {&csv, &xyz}) {
      const platform::SystemError error = platform::CheckReplaceable(table->finalPath);
      if (error) RecordIoFailure(failure, error, table->finalPath);
      CheckIo(failure);
    }
    for (PendingTable* table : {&csv, &xyz}) {
      const platform::SystemError error =
          platform::ReplaceFile(table->temporaryPath, table->finalPath);
      if (error) RecordIoFailure(failure, error, table->finalPath);
      CheckIo(failure);
      table->temporaryPath.clear();
      platform::RemoveOnInterrupt(table->interruptSlot, "");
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
    return std::to_string(n) + " " + (n == 1 ? one : many);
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

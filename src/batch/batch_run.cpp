#include "batch/batch_run.h"

#include "batch/export_conversion.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "batch/table_names.h"
#include "tables/chunk_workers.h"
#include "textio/console.h"
#include "textio/platform.h"

namespace veltra::batch {

namespace {

constexpr std::string_view kProgram = "VELTRA_BATCH: ";

// The record of the console's failures, for the whole process (the console is).
Failure gConsoleFailure;

void ShowError(const std::string& text) {
  platform::WriteStandardError(std::string(kProgram) + text + "\n");
}

int UsageError(const std::string& text) {
  ShowError(text);
  platform::WriteStandardError("Try 'VELTRA_BATCH --help' for more information.\n");
  return 2;
}

// Summary lines, the usage and the version go to standard output through the console channel,
// which converts them for a console; its failures are looked at once, at the end.
void ShowText(std::string_view text) {
  WriteChannel& out = ConsoleOutput();
  WriteText(out, text);
  FlushChannel(out);
}
void ShowLine(const std::string& text) { ShowText(text + "\n"); }

int ConvertAll(const std::vector<std::string>& arguments);

}  // namespace

int RunBatch(const std::vector<std::string>& arguments) {
  OpenConsole(gConsoleFailure);
  const int status = ConvertAll(arguments);
  // A summary that could not be written is a failure the user must hear of.
  if (HasFailed(gConsoleFailure) && status == 0) {
    ShowError("cannot write the summary on standard output");
    return 1;
  }
  return status;
}

namespace {

int ConvertAll(const std::vector<std::string>& arguments) {
  const ParsedOptions parsed = ParseOptions(arguments);
  switch (parsed.action) {
    case OptionsAction::Help: ShowText(UsageText()); return 0;
    case OptionsAction::Version: ShowText(VersionText()); return 0;
    case OptionsAction::UsageError: return UsageError(parsed.error);
    case OptionsAction::Convert: break;
  }
  const BatchOptions& options = parsed.options;
  if (!options.outputFolder.empty() && !platform::IsFolder(options.outputFolder))
    return UsageError("no such folder: '" + options.outputFolder + "'");

  std::vector<ExportTables> plan;
  for (const std::string& path : options.exports) plan.push_back(TablesOf(path, options.outputFolder));
  if (const std::string conflict = ConflictOf(plan); !conflict.empty())
    return UsageError(conflict + "; nothing converted");

  const int threads = PassThreadCount(platform::ProcessorCount(), kMaxExportPassThreads);
  // Progress is shown on a terminal only; elsewhere the pass is not even asked for it.
  const bool showProgress = platform::StandardErrorIsTerminal();
  int status = 0;
  for (const ExportTables& tables : plan) {
    Progress progress = StartProgress(std::string(tables.exportPath));
    const ExportOutcome outcome =
        ConvertExport(tables, threads, showProgress ? &progress : nullptr);
    EndProgress(progress);
    if (!outcome.converted) {
      ShowError(outcome.error);
      status = 1;
    } else if (!options.quiet) {
      ShowLine(SummaryLine(tables, outcome.summary));
    }
  }
  return status;
}

}  // namespace

}  // namespace veltra::batch

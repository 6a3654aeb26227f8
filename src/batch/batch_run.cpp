#include "batch/batch_run.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

#include "batch/export_conversion.h"
#include "batch/failure_text.h"
#include "batch/interrupted_commit.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "batch/run_geopackage.h"
#include "batch/system_source.h"
#include "batch/table_names.h"
#include "export/keyword_export.h"
#include "export/keyword_line.h"
#include "tables/chunk_workers.h"
#include "textio/console.h"
#include "textio/counted_noun.h"
#include "textio/path_text.h"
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

// One thing the run goes through, in the order of the command line.
enum class ItemKind {
  Export,      // a file to convert
  NoMatch,     // a wildcard that matched no name
  FolderError,  // a folder given that could not be listed, or holds no export
  PassedOver,   // a file of a folder given that holds no block of an export
  OwnOutput,    // a file given whose name is one of the program's own outputs
  SystemFile,   // a file given whose name is an export's NAME.prj, its coordinate system
};
struct Item {
  ItemKind kind = ItemKind::Export;
  std::string text;         // the export's path, the wildcard, or the message
};

// The items of the command line's exports: a folder becomes its exports, a wildcard that
// matched nothing its message, and a file given more than once (by any of its names) is taken
// at its first place only.
std::vector<Item> ItemsOf(const std::vector<std::string>& exports,
                          const std::set<std::string>& unmatched) {
  std::vector<Item> items;
  const auto addExport = [&items](std::string path) {
    items.push_back({ItemKind::Export, std::move(path)});
  };
  for (const std::string& argument : exports) {
    if (unmatched.contains(argument)) {
      items.push_back({ItemKind::NoMatch, "no file matches '" + argument + "'"});
      continue;
    }
    if (!platform::IsFolder(argument)) {
      // "VELTRA_BATCH *" in a folder after a first run names the outputs of that run too.
      // So does it the NAME.prj kept beside an export, which gives its layers their system.
      const std::size_t cut = argument.find_last_of(platform::kPathSeparators);
      const std::string_view name = cut == std::string::npos
                                        ? std::string_view(argument)
                                        : std::string_view(argument).substr(cut + 1);
      if (batch_run_detail::IsOwnOutputName(name)) {
        items.push_back({ItemKind::OwnOutput, argument});
      } else if (batch_run_detail::IsSystemFileName(name)) {
        items.push_back({ItemKind::SystemFile, argument});
      } else {
        addExport(argument);
      }
      continue;
    }
    std::vector<std::string> names;
    if (const platform::SystemError error = platform::ListFolder(argument, names)) {
      items.push_back({ItemKind::FolderError,
                       argument + ": cannot list the folder: " + ConditionText(error)});
      continue;
    }
    std::size_t found = 0;
    for (const std::string& name : names) {
      if (!batch_run_detail::HasExportExtension(name)) continue;
      std::string path = JoinedPath(argument, name);
      if (batch_run_detail::HoldsExportBlock(path)) {
        addExport(std::move(path));
      } else {
        items.push_back({ItemKind::PassedOver, std::move(path)});
      }
      ++found;
    }
    if (found == 0) {
      items.push_back({ItemKind::FolderError,
                       argument + ": no export in the folder (no file ending in .sdf, .txt, "
                                  ".geo or .gis)"});
    }
  }
  // The same file twice is converted once, at its first place.
  std::set<platform::FileIdentity> identities;
  std::set<std::string> unknown;  // files of no identity (none exists): by their text
  std::vector<Item> unique;
  for (Item& item : items) {
    if (item.kind == ItemKind::Export) {
      platform::FileIdentity identity;
      const bool first = platform::IdentityOf(item.text, identity)
                             ? identities.insert(identity).second
                             : unknown.insert(item.text).second;
      if (!first) continue;
    }
    unique.push_back(std::move(item));
  }
  return unique;
}

int ConvertAll(const std::vector<platform::ProgramArgument>& arguments);

}  // namespace

int RunBatch(const std::vector<platform::ProgramArgument>& arguments) {
  OpenConsole(gConsoleFailure);
  const int status = ConvertAll(arguments);
  // A summary that could not be written is a failure the user must hear of.
  if (HasFailed(gConsoleFailure) && status == 0) {
    ShowError("cannot write the summary on standard output");
    return 1;
  }
  return status;
}

namespace batch_run_detail {

bool HasExportExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == "sdf" || extension == "txt" || extension == "geo" || extension == "gis";
}

bool HoldsExportBlock(std::string_view path) {
  platform::File file;
  if (platform::OpenForReading(path, file)) return true;
  // A FIFO or a device is not read here, where a writer could hold the run for good: it is
  // taken as an export, which its conversion refuses as no regular file.
  if (!platform::IsRegularFile(file)) {
    platform::Close(file);
    return true;
  }
  constexpr std::uint32_t kExportBlocks = kHeaderBlock | kStreamNetworkBlock | kCrossSectionsBlock;
  std::string line;  // the line so far, kept up to kMaxExportLine bytes
  bool held = false, cut = false, first = true;
  const auto takeLine = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    KeywordLine keywordLine;
    if (ParseKeywordLine(line, keywordLine) &&
        ((ExportBlockOf(keywordLine.keyword) & kExportBlocks) != 0 ||
         IsKeyword(keywordLine.keyword, "CROSS-SECTION") ||
         IsKeyword(keywordLine.keyword, "NUMBER OF CROSS-SECTIONS"))) {
      held = true;
    }
    line.clear();
    cut = false;
  };
  char buffer[64 * 1024];
  std::size_t got = 0;
  while (!held && !platform::Read(file, buffer, sizeof buffer, got) && got != 0) {
    const std::string_view block(buffer, got);
    // UTF-16 text: a byte-order mark, or NUL bytes; the conversion says how to save it.
    if ((first && (block.starts_with("\xFF\xFE") || block.starts_with("\xFE\xFF"))) ||
        std::memchr(buffer, 0, got) != nullptr) {
      held = true;
      break;
    }
    first = false;
    std::size_t start = 0;
    while (!held && start < block.size()) {
      const std::size_t end = block.find('\n', start);
      const std::string_view piece =
          block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (!cut) {
        const std::size_t room = kMaxExportLine - line.size();
        line.append(piece.substr(0, room));
        cut = piece.size() > room;
      }
      if (end == std::string_view::npos) break;
      takeLine();
      start = end + 1;
    }
  }
  if (!held && !line.empty()) takeLine();
  platform::Close(file);
  return held;
}

bool IsSystemFileName(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string ending(name.substr(name.size() - 4));
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ending == ".prj";
}

bool IsOwnOutputName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // A GeoPackage open in a GIS program has SQLite's files beside it: its write-ahead log and
  // shared memory (NAME.gpkg-wal, NAME.gpkg-shm) or its rollback journal (NAME.gpkg-journal).
  for (const std::string_view ending : {".csv", ".xyz", ".gpkg", ".xlsx", ".tmp", ".tmp.old", ".commit",
                                        ".gpkg-wal", ".gpkg-shm", ".gpkg-journal"}) {
    if (lower.size() > ending.size() && lower.ends_with(ending)) return true;
  }
  return false;
}

std::string ClosingLine(int converted, int failed, int passedOver, int ownOutputs) {
  std::string line = CountedNoun(converted, "export", "exports") + " converted, " +
                     std::to_string(failed) + " failed";
  std::string passed;
  if (passedOver > 0)
    passed = CountedNoun(passedOver, "file that is no export", "files that are no exports");
  if (ownOutputs > 0) {
    if (!passed.empty()) passed += " and ";
    passed += CountedNoun(ownOutputs, "output of VELTRA_BATCH's own", "outputs of VELTRA_BATCH's own");
  }
  if (!passed.empty()) line += "; passed over " + passed;
  return line;
}

}  // namespace batch_run_detail

namespace {

int ConvertAll(const std::vector<platform::ProgramArgument>& arguments) {
  // Double-clicked, with nothing dropped on it: how to use it, in place of a usage error that
  // means nothing in Explorer (the window then waits for Enter).
  if (arguments.empty() && platform::IsOnlyProcessOnConsole()) {
    ShowText(DropHereText());
    return 0;
  }
  std::vector<std::string> texts;
  std::set<std::string> unmatched;
  for (const platform::ProgramArgument& argument : arguments) {
    texts.push_back(argument.text);
    if (argument.unmatchedPattern) unmatched.insert(argument.text);
  }
  const ParsedOptions parsed = ParseOptions(texts);
  switch (parsed.action) {
    case OptionsAction::Help: ShowText(UsageText()); return 0;
    case OptionsAction::Version: ShowText(VersionText()); return 0;
    case OptionsAction::UsageError: return UsageError(parsed.error);
    case OptionsAction::Convert: break;
  }
  const BatchOptions& options = parsed.options;
  if (!options.outputFolder.empty() && !platform::IsFolder(options.outputFolder)) {
    platform::FileIdentity identity;
    if (platform::IdentityOf(options.outputFolder, identity))
      return UsageError("'" + options.outputFolder + "' is a file, not a folder");
    return UsageError("no such folder: '" + options.outputFolder + "'");
  }

  const std::vector<Item> items = ItemsOf(options.exports, unmatched);
  std::vector<ExportTables> plan;
  for (const Item& item : items) {
    if (item.kind == ItemKind::Export) plan.push_back(TablesOf(item.text, options.outputFolder));
  }
  if (const std::string conflict = ConflictOf(plan); !conflict.empty())
    return UsageError(conflict + "; nothing converted");
  const bool into = !options.into.empty();
  if (into) {
    if (const std::string conflict =
            IntoConflictOf(plan, options.into, RunRecordPathOf(options.into));
        !conflict.empty())
      return UsageError(conflict + "; nothing converted");
  }

  // PROJ's database: beside the program first, where the zip and the tarball carry it.
  gpkg::UseDatabaseFolder(platform::ProgramFolder());
  ConversionSettings settings;
  settings.formats = options.formats;
  settings.strict = options.strict;
  if (!options.crs.empty()) {
    std::string error;
    if (!SystemOfOption(options.crs, settings.system, error))
      return UsageError(error);
    settings.systemGiven = true;
  }
  // The reproducible-builds convention: a fixed time for what would carry the time of the run.
  if (const std::string epoch = platform::EnvironmentValue("SOURCE_DATE_EPOCH"); !epoch.empty()) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(epoch.data(), epoch.data() + epoch.size(), seconds);
    if (error != std::errc() || end != epoch.data() + epoch.size() || seconds < 0)
      return UsageError("SOURCE_DATE_EPOCH is '" + epoch + "', not a count of seconds");
    settings.lastChange = GeoPackageTime(seconds);
    settings.fixedTime = seconds;
  }
  // With --into, one system for every export, known before any is converted: that of --crs,
  // else that of the exports' NAME.prj files, which must all be one (an export without one
  // takes it). A NAME.prj that cannot be read fails its export, as without --into.
  std::vector<std::string> prjErrors(plan.size());
  RunGeoPackage run;
  if (into) {
    if (!settings.systemGiven) {
      std::size_t first = plan.size();
      for (std::size_t k = 0; k < plan.size(); ++k) {
        gpkg::CoordinateSystem system;
        std::string error;
        if (!SystemOfPrj(plan[k].prjPath, system, error)) {
          prjErrors[k] = error;
          continue;
        }
        if (system.organization.empty()) continue;  // no NAME.prj: the others' system
        if (first == plan.size()) {
          first = k;
          settings.system = system;
        } else if (!gpkg::EquivalentSystems(settings.system, system)) {
          ShowError("'" + plan[first].prjPath + "' and '" + plan[k].prjPath +
                    "' give different coordinate systems (" + gpkg::SystemLabel(settings.system) +
                    "; " + gpkg::SystemLabel(system) +
                    "), and one GeoPackage (--into) has one; nothing converted");
          return 2;
        }
      }
      settings.systemGiven = true;
    }
    // The GeoPackage's last change: the latest of the exports' modification times.
    std::string lastChange = settings.lastChange;
    if (lastChange.empty()) {
      std::int64_t latest = 0;
      for (const ExportTables& tables : plan) {
        std::int64_t modified = 0;
        if (platform::ModificationTime(tables.exportPath, modified))
          latest = std::max(latest, modified);
      }
      lastChange = GeoPackageTime(latest);
    }
    run.lastChangeClamped = lastChange == kLatestGeoPackageTime;
    std::string note, error;
    FinishInterruptedRunCommit(options.into, note, error);
    if (!note.empty()) ShowError(note);
    if (error.empty()) StartRunGeoPackage(run, options.into, settings.system, lastChange, error);
    if (!error.empty()) {
      ShowError(error);
      if (!options.quiet)
        ShowLine(batch_run_detail::ClosingLine(0, static_cast<int>(plan.size()), 0));
      return 1;
    }
    settings.into = &run.geoPackage;
    settings.intoLastChangeClamped = run.lastChangeClamped;
    settings.formats |= kGpkgFormat;
  }
  const int threads = PassThreadCount(platform::ProcessorCount(), kMaxExportPassThreads);
  // Progress is shown on a terminal only; elsewhere the pass is not even asked for it.
  const bool showProgress = platform::StandardErrorIsTerminal();
  int converted = 0, failed = 0, passedOver = 0, ownOutputs = 0;
  std::size_t next = 0;  // in the plan
  for (const Item& item : items) {
    if (item.kind == ItemKind::PassedOver) {
      ++passedOver;
      continue;
    }
    if (item.kind == ItemKind::SystemFile) {
      ++passedOver;
      if (!options.quiet) ShowLine(item.text + ": passed over: the coordinate system of an export, no export");
      continue;
    }
    if (item.kind == ItemKind::OwnOutput) {
      ++ownOutputs;
      if (!options.quiet) ShowLine(item.text + ": passed over: a name of VELTRA_BATCH's own outputs, no export");
      continue;
    }
    if (item.kind != ItemKind::Export) {
      ShowError(item.text);
      ++failed;
      continue;
    }
    const std::size_t index = next++;
    // With --into the messages and the summary name FILE.gpkg as the export's GeoPackage.
    const ExportTables tables = into ? IntoTables(plan[index], options.into) : plan[index];
    if (!prjErrors[index].empty()) {
      ShowError(prjErrors[index]);
      ++failed;
      continue;
    }
    // A replacement of these outputs that a killed run left half done is finished first.
    const InterruptedCommitCheck interrupted = FinishInterruptedCommitOf(
        plan[index], into ? settings.formats & ~unsigned{kGpkgFormat} : settings.formats);
    if (!interrupted.note.empty()) ShowError(interrupted.note);
    if (!interrupted.error.empty()) {
      ShowError(interrupted.error);
      ++failed;
      continue;
    }
    Progress progress = StartProgress(std::string(tables.exportPath));
    const ExportOutcome outcome =
        ConvertExport(tables, threads, showProgress ? &progress : nullptr, settings);
    EndProgress(progress);
    // The warnings first, in the order of their lines, as the failures are written.
    for (const ExportFault& warning : outcome.warnings)
      ShowError(WarningText(tables, warning.line, warning.message));
    const std::int64_t more =
        outcome.warningCount - static_cast<std::int64_t>(outcome.warnings.size());
    if (more > 0) ShowError(MoreWarningsText(tables, more));
    if (!outcome.converted) {
      ShowError(outcome.error);
      ++failed;
    } else {
      ++converted;
      if (into) CountRunExport(run, outcome.profileNames);
      if (!options.quiet) ShowLine(SummaryLine(tables, outcome.summary));
    }
  }
  // The run's GeoPackage takes its name once, after the last export, when one went into it.
  bool intoFailed = false;
  if (into && run.exports > 0) {
    std::string error;
    if (CommitRunGeoPackage(run, error)) {
      if (!options.quiet)
        ShowLine(options.into + ": the layers of " + CountedNoun(run.exports, "export", "exports"));
    } else {
      ShowError(error);
      intoFailed = true;
    }
  }
  if (!options.quiet) ShowLine(batch_run_detail::ClosingLine(converted, failed, passedOver, ownOutputs));
  return failed == 0 && !intoFailed ? 0 : 1;
}

}  // namespace

}  // namespace veltra::batch

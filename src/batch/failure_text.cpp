#include "batch/failure_text.h"

#include "textio/counted_noun.h"
#include "textio/path_text.h"
#include "textio/platform.h"

namespace veltra::batch {

using platform::Condition;

namespace {

}  // namespace

std::string ConditionText(platform::SystemError error) {
  // The words, and whether the system's own text after them would add something.
  const auto withSystemText = [&](std::string words) {
    if (error.number == 0) return words;
    return words + " (" + platform::ErrorText(error.number) + ")";
  };
  switch (error.condition) {
    case Condition::NotFound: return "no such file";
    case Condition::FolderNotFound: return withSystemText("no such folder");
    case Condition::NotAFolder: return withSystemText("a part of its path is a file, not a folder");
    case Condition::PathTooLong: return withSystemText("the path is too long");
    case Condition::InvalidName: return withSystemText("no file can have this name");
    case Condition::TooManyOpenFiles: return "too many open files";
    case Condition::AccessDenied: return "access denied";
    case Condition::ReadOnly: return withSystemText("read-only");
    case Condition::IsFolder: return "it is a folder";
    case Condition::FileExists: return withSystemText("a file of its name exists already");
    case Condition::DiskFull: return withSystemText("the disk is full");
    case Condition::FileTooLarge: return withSystemText("the file is too large");
    case Condition::IoError: return withSystemText("input/output error");
    case Condition::Busy: return withSystemText("the file is in use by another program");
    case Condition::CrossDevice: return withSystemText("the file is on another drive");
    case Condition::NoUsableOutput: return withSystemText("no usable standard output");
    case Condition::UntrustedLink:
      return "a symbolic link of another user's in a folder others may write: not followed";
    case Condition::ForeignFile:
      return "not a file of your own (another user's, another name of a file, or others may "
             "write it)";
    case Condition::NotRegularFile: return "not a regular file (a FIFO, a device or a link)";
    case Condition::None:
    case Condition::Other: break;
  }
  return platform::ErrorText(error.number);
}

std::string FailureText(const Failure& failure, const ExportTables& tables) {
  switch (failure.kind) {
    case FailureKind::Format:
      return tables.exportPath + ":" + std::to_string(failure.line) + ": " + failure.message;
    case FailureKind::Overflow:
      return tables.exportPath + ": a Station beyond the range of a double";
    case FailureKind::InvalidNumber:
      return tables.exportPath + ": a number that cannot be read";
    case FailureKind::InOut: {
      const std::string& file = failure.path.empty() ? tables.exportPath : failure.path;
      const bool reading = file == tables.exportPath;
      if (file == tables.gpkgPath) {
        const Condition condition = failure.error.condition;
        if (condition == Condition::IsFolder ||
            (condition == Condition::AccessDenied && platform::IsFolder(file)))
          return file + ": cannot write the GeoPackage: a folder has its name";
        if (condition == Condition::Other && !failure.message.empty())
          return file + ": cannot write the GeoPackage: " + failure.message;
        if (condition == Condition::DiskFull && !failure.message.empty())
          return file + ": cannot write the GeoPackage: the folder of SQLite's temporary files " +
                 failure.message + " is full" +
                 (failure.error.number != 0
                      ? " (" + platform::ErrorText(failure.error.number) + ")"
                      : std::string()) +
                 ": free space there, or give SQLite a folder with room (SQLITE_TMPDIR; on "
                 "Windows TMP)";
        // Another program has the GeoPackage open with SQLite (no other run of this program,
        // which fails at its temporary).
        if (condition == Condition::Busy && failure.error.number == 0)
          return file + ": cannot write the GeoPackage: " + platform::FileNameOf(file) +
                 " is in use by another program (SQLite's lock on it, or its -wal file beside "
                 "it): close it there, then convert again";
        return file + ": cannot write the GeoPackage: " + ConditionText(failure.error);
      }
      if (file == tables.xlsxPath && !failure.message.empty()) {
        std::string text = file + ": cannot write the workbook: " + failure.message;
        if (failure.error.number != 0) text += ": " + ConditionText(failure.error);
        return text;
      }
      const Condition condition = failure.error.condition;
      // A folder opens as no file; where the system says "access denied" for it, that would
      // send the user after rights.
      if (condition == Condition::IsFolder ||
          (condition == Condition::AccessDenied && platform::IsFolder(file))) {
        return file + ": " + (reading ? "cannot read the export: it is a folder"
                                      : "cannot write the table: a folder has its name");
      }
      // A pipe (`<(cat x)`), a FIFO or a device gives its data once: the export is read twice.
      if (reading && condition == Condition::NotRegularFile)
        return file + ": cannot read the export: not a regular file (a pipe, a FIFO or a device), "
                      "whose data comes only once: give the export as a file";
      return file + ": " + (reading ? "cannot read the export: " : "cannot write the table: ") +
             ConditionText(failure.error);
    }
    case FailureKind::None:
      break;
  }
  return tables.exportPath + ": failed";
}

// ---- The tables as a set (output_set.h) ----

namespace {

// What an output of the set is, by its name: the GeoPackage, or a table.
std::string OutputNoun(const std::string& path) {
  return path.ends_with(".gpkg") ? "GeoPackage" : "table";
}

std::string SetErrorText(const OutputSetFailure& failure) {
  using platform::Condition;
  const platform::SystemError error = failure.error;
  if (error.condition == Condition::Busy && error.number == 0) {
    return "another run is writing this " + OutputNoun(failure.path) + " now";
  }
  if (error.condition == Condition::ReadOnly && error.number == 0)
    return "the " + OutputNoun(failure.path) + " is read-only";
  if (error.condition == Condition::IsFolder && error.number == 0) return "a folder has its name";
  if (failure.step == OutputStep::Replaced) {
    return "its temporary file was replaced by another file";
  }
  if (failure.step == OutputStep::Record && error.condition == Condition::AccessDenied &&
      error.number == 0) {
    return "its commit record " + failure.temporaryPath +
           " is a file of another user's, a link or a file others may write: remove it, or "
           "write the outputs elsewhere (-o DIR)";
  }
  if (failure.step == OutputStep::Record) {
    return "its commit record " + failure.temporaryPath + " cannot be written: " +
           ConditionText(error);
  }
  // Another user's link in a shared folder may lead to any file of this user's: never followed.
  if (error.condition == Condition::UntrustedLink) {
    return "it is a symbolic link of another user's in a folder others may write: not followed; "
           "write the outputs elsewhere (-o DIR) or have the link removed";
  }
  // A file at the temporary's name that is not this user's own temporary is never written.
  if (failure.step == OutputStep::Create && !failure.temporaryPath.empty() &&
      (error.condition == Condition::ForeignFile || error.condition == Condition::NotRegularFile)) {
    return "its temporary file " + failure.temporaryPath +
           (error.condition == Condition::ForeignFile
                ? " is there and is not a file of your own (another user's, another name of a "
                  "file, or others may write it)"
                : " is there and is not a regular file (a FIFO, a device or a link)") +
           ": it is left as it is; remove it, or have its owner remove it";
  }
  if (error.condition == Condition::NotRegularFile) {
    return "it is a FIFO, a device or a socket, not a file: it is left as it is; remove it or "
           "write the outputs elsewhere (-o DIR)";
  }
  // A table whose name is a symbolic link is written where the link leads: where that cannot
  // be, the message says where it leads, since the table's own name is no help.
  const std::string linkedTemporary = failure.temporaryPath;
  if (failure.step == OutputStep::Create && !linkedTemporary.empty() &&
      linkedTemporary != failure.path + ".tmp" && linkedTemporary.ends_with(".tmp")) {
    return "it is a link to " + linkedTemporary.substr(0, linkedTemporary.size() - 4) +
           ", which cannot be written: " + ConditionText(error);
  }
  // A temporary that a run of another user left (killed in a shared folder) stops every run of
  // this one until it is gone: the message names that file, not the table.
  platform::FileIdentity left;
  if (failure.step == OutputStep::Create && error.condition == Condition::AccessDenied &&
      !failure.temporaryPath.empty() && platform::IdentityOf(failure.temporaryPath, left)) {
    return "its temporary file " + failure.temporaryPath +
           " is there and may not be written (access denied): remove it, or have its owner "
           "remove it";
  }
  return ConditionText(error);
}

}  // namespace

std::string OutputSetFailureText(const OutputSetFailure& failure) {
  std::string text =
      failure.path + ": cannot write the " + OutputNoun(failure.path) + ": " + SetErrorText(failure);
  if (!failure.mixed) return text;
  // Each output named with what it holds, in the order of the outputs.
  bool onlyTables = true;
  for (const std::string& name : failure.names) onlyTables = onlyTables && OutputNoun(name) == "table";
  text += std::string("; putting the earlier ") + (onlyTables ? "tables" : "outputs") +
          " back failed too: " + ConditionText(failure.putBackError) + "; ";
  for (std::size_t i = 0; i < failure.holds.size() && i < failure.names.size(); ++i) {
    if (i > 0) text += ", ";
    const std::string noun = OutputNoun(failure.names[i]);
    text += failure.names[i] +
            (failure.holds[i] == OutputHolds::New ? " holds the new " : " holds the earlier ") + noun;
    if (i < failure.earlierAt.size() && !failure.earlierAt[i].empty()) {
      text += " (the earlier one is " + failure.earlierAt[i] + ")";
    }
  }
  return text;
}

// ---- Warnings ----

std::string WarningText(const ExportTables& tables, std::uint64_t line, const std::string& message) {
  return tables.exportPath + ":" + std::to_string(line) + ": warning: " + message;
}

std::string MoreWarningsText(const ExportTables& tables, std::int64_t more) {
  return tables.exportPath + ": ... and " + CountedNoun(more, "more warning", "more warnings");
}

std::string StrictFailureText(const ExportTables& tables, std::int64_t warnings) {
  return tables.exportPath + ": " + CountedNoun(warnings, "warning", "warnings") +
         ", and --strict fails an export on any warning: nothing written";
}

}  // namespace veltra::batch

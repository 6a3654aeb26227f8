#include "batch/failure_text.h"

#include "textio/platform.h"

namespace veltra::batch {

namespace {

std::string CodeText(int code) {
  switch (code) {
    case platform::kFileNotFound: return "no such file";
    case platform::kInvalidPath: return "no such folder, or a path too long";
    case platform::kTooManyOpenFiles: return "too many open files";
    case platform::kAccessDenied: return "access denied";
    // Only the temporary names beside a table are created new; all nine were taken.
    case platform::kFileExists:
      return "its temporary names (.tmp to .tmp9 after it) are all taken by other files";
    default: return platform::ErrorText(code);
  }
}

}  // namespace

std::string FailureText(const Failure& failure, const ExportTables& tables) {
  switch (failure.kind) {
    case FailureKind::Format:
      return tables.exportPath + ":" + std::to_string(failure.line) + ": " + failure.message;
    case FailureKind::Overflow:
      return tables.exportPath + ": a Station beyond the range of a double";
    case FailureKind::InOut: {
      const std::string& file = failure.path.empty() ? tables.exportPath : failure.path;
      const bool reading = file == tables.exportPath;
      // A folder opens as no file: "access denied" would send the user after rights.
      if (failure.code == platform::kAccessDenied && platform::IsFolder(file)) {
        return file + ": " + (reading ? "cannot read the export: it is a folder"
                                      : "cannot write the table: a folder has its name");
      }
      return file + ": " + (reading ? "cannot read the export: " : "cannot write the table: ") +
             CodeText(failure.code);
    }
    case FailureKind::None:
      break;
  }
  return tables.exportPath + ": failed";
}

// ---- The tables as a set (output_set.h) ----

namespace {

// The failure code of today's messages for a failure of the platform layer; 0 for a condition
// that only the system's number tells.
int FailureCodeOf(platform::SystemError error) {
  using platform::Condition;
  switch (error.condition) {
    case Condition::NotFound: return platform::kFileNotFound;
    case Condition::FolderNotFound:
    case Condition::PathTooLong:
    case Condition::InvalidName:
    case Condition::NotAFolder: return platform::kInvalidPath;
    case Condition::TooManyOpenFiles: return platform::kTooManyOpenFiles;
    case Condition::AccessDenied:
    case Condition::ReadOnly:
    case Condition::IsFolder: return platform::kAccessDenied;
    default: return 0;
  }
}

std::string SystemErrorText(platform::SystemError error) {
  const int code = FailureCodeOf(error);
  return code != 0 ? CodeText(code) : platform::ErrorText(error.number);
}

std::string SetErrorText(const OutputSetFailure& failure) {
  using platform::Condition;
  const platform::SystemError error = failure.error;
  if (error.condition == Condition::Busy && error.number == 0) {
    return "another run is writing this table now";
  }
  if (error.condition == Condition::ReadOnly && error.number == 0) return "the table is read-only";
  if (error.condition == Condition::IsFolder && error.number == 0) return "a folder has its name";
  if (failure.step == OutputStep::Replaced) {
    return "its temporary file was replaced by another file";
  }
  return SystemErrorText(error);
}

}  // namespace

std::string OutputSetFailureText(const OutputSetFailure& failure) {
  std::string text = failure.path + ": cannot write the table: " + SetErrorText(failure);
  if (!failure.mixed) return text;
  // Each table named with what it holds, in the order of the tables.
  text += "; putting the earlier tables back failed (" +
          SystemErrorText(failure.putBackError) + "): ";
  for (std::size_t i = 0; i < failure.holds.size() && i < failure.names.size(); ++i) {
    if (i > 0) text += ", ";
    text += failure.names[i] + (failure.holds[i] == OutputHolds::New ? " holds the new table"
                                                                     : " holds the earlier table");
    if (i < failure.earlierAt.size() && !failure.earlierAt[i].empty()) {
      text += " (the earlier one is " + failure.earlierAt[i] + ")";
    }
  }
  return text;
}

}  // namespace veltra::batch

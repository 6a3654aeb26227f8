/*
 * Turns a recorded failure into one line of text that starts with the file at fault. The kind of
 * failure picks the form: a format failure adds its line number, while an input or output failure
 * names its own file and takes the reason from its error code.
 */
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
      // A failure without a path is put down to the export, and so worded as a read failure.
      const std::string& file = failure.path.empty() ? tables.exportPath : failure.path;
      // Only the path tells the two cases apart: a name other than the export's is worded as a
      // table that cannot be written.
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

}  // namespace veltra::batch

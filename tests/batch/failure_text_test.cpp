/*
 * Checks the one-line messages a user reads when an export cannot be read or a table cannot be
 * written. Each test puts a condition, the system's error number and a path into a Failure through
 * RecordIoFailure, then compares what FailureText makes of it and of the export's table names. The
 * expected lines quote the system's wording of errno values, so they depend on how the C library
 * words them.
 */
#include "batch/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/temp_files.h"

namespace veltra::batch {
namespace {

using platform::Condition;

// Each condition in words, the system's own text after it where that adds something; the
// export's failures are the reading's, a table's the writing's.
TEST(FailureText, ConditionsInWords) {
  // The path decides how the message opens: reach.txt is the export, so its rows say "cannot read
  // the export", while out/reach.csv lies in the output folder and gets "cannot write the table".
  const ExportTables tables = TablesOf("reach.txt", "out");
  const struct Row {
    Condition condition;
    // An errno value, or 0 where there is none to quote: ReadOnly with EROFS ends in "(Read-only
    // file system)", with 0 it stops at "read-only".
    int number;
    const char* path;
    const char* text;
  } rows[] = {
      {Condition::NotFound, ENOENT, "reach.txt", "reach.txt: cannot read the export: no such file"},
      {Condition::FolderNotFound, ENOENT, "out/reach.csv",
       "out/reach.csv: cannot write the table: no such folder (No such file or directory)"},
      {Condition::IoError, EIO, "reach.txt",
       "reach.txt: cannot read the export: input/output error (Input/output error)"},
      {Condition::DiskFull, ENOSPC, "out/reach.csv",
       "out/reach.csv: cannot write the table: the disk is full (No space left on device)"},
      {Condition::ReadOnly, EROFS, "out/reach.csv",
       "out/reach.csv: cannot write the table: read-only (Read-only file system)"},
      {Condition::ReadOnly, 0, "out/reach.csv", "out/reach.csv: cannot write the table: read-only"},
      {Condition::AccessDenied, EACCES, "out/reach.csv",
       "out/reach.csv: cannot write the table: access denied"},
      {Condition::PathTooLong, ENAMETOOLONG, "reach.txt",
       "reach.txt: cannot read the export: the path is too long (File name too long)"},
      {Condition::TooManyOpenFiles, EMFILE, "reach.txt",
       "reach.txt: cannot read the export: too many open files"},
      {Condition::IsFolder, 0, "reach.txt", "reach.txt: cannot read the export: it is a folder"},
      {Condition::IsFolder, EISDIR, "out/reach.csv",
       "out/reach.csv: cannot write the table: a folder has its name"},
      {Condition::FileExists, EEXIST, "out/reach.csv",
       "out/reach.csv: cannot write the table: a file of its name exists already (File exists)"},
      // Numbers that are Windows codes too mean only what this system says of them.
      {Condition::Other, ENOBUFS, "out/reach.csv",
       "out/reach.csv: cannot write the table: No buffer space available"},
  };
  for (const Row& row : rows) {
    // A new Failure for each row, so nothing recorded for one can show in the next.
    Failure failure;
    RecordIoFailure(failure, {row.condition, row.number}, row.path);
    EXPECT_EQ(FailureText(failure, tables), row.text);
  }
}

// The workbook's failures say what failed, and the system's condition where it has one.
TEST(FailureText, WorkbookFailuresSayWhatFailed) {
  const ExportTables tables = TablesOf("reach.txt", "out");
  const struct Row {
    platform::SystemError error;
    const char* message;
    // With Condition::Other and number 0 the text ends at the message itself; with FolderNotFound
    // and ENOENT the condition follows it after a colon.
    const char* text;
  } rows[] = {
      {{Condition::FolderNotFound, ENOENT}, "cannot make its private folder in the system's temporary folder",
       "out/reach.xlsx: cannot write the workbook: cannot make its private folder in the system's "
       "temporary folder: no such folder (No such file or directory)"},
      {{Condition::Other, 0}, "libxlsxwriter: closing it: Error creating output xlsx file. Usually a permissions error.",
       "out/reach.xlsx: cannot write the workbook: libxlsxwriter: closing it: Error creating output "
       "xlsx file. Usually a permissions error."},
  };
  for (const Row& row : rows) {
    Failure failure;
    RecordIoFailure(failure, row.error, tables.xlsxPath);
    // Set after RecordIoFailure, so nothing that call stores can replace the message expected in
    // the text.
    failure.message = row.message;
    EXPECT_EQ(FailureText(failure, tables), row.text);
  }
}

// Where the system says "access denied" for a folder, the folder is named as what it is.
TEST(FailureText, AccessDeniedToAFolderIsAFolder) {
  veltra::testing::TempFolder folder;
  const ExportTables tables = TablesOf(folder.File("reach.txt"), folder.path.string());
  Failure failure;
  // The same condition and number stay "access denied" for out/reach.csv in the first test; here
  // the path is a folder that exists on disk.
  RecordIoFailure(failure, {Condition::AccessDenied, EACCES}, folder.path.string());
  EXPECT_EQ(FailureText(failure, tables),
            folder.path.string() + ": cannot write the table: a folder has its name");
}

}  // namespace
}  // namespace veltra::batch

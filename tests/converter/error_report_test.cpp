#include "converter/error_report.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

using platform::Condition;

// The failure of opening or creating a file, or with `onOpen` false of a read, a write or a close.
Failure Io(Condition condition, int number, std::string path = "", bool onOpen = true) {
  Failure f;
  f.kind = FailureKind::InOut;
  f.error = {condition, number};
  f.path = std::move(path);
  f.onOpen = onOpen;
  return f;
}

std::string SecondLine(const Failure& failure) {
  const std::string report = FormatErrorReport(failure, "VELTRA_2_CSV.exe", 0x002A00C4);
  const std::string first = std::string("Exception ") +
                            (failure.kind == FailureKind::Overflow ? "EOverflow" : "EInOutError") +
                            " in module VELTRA_2_CSV.exe at 002A00C4.\r\n";
  EXPECT_EQ(report.substr(0, first.size()), first);
  EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
  return report.substr(first.size(), report.size() - first.size() - 4);
}

// The failures that the program finds by itself, the same on every system.
TEST(ErrorReport, MessagesOfTheProgramsOwnFindings) {
  Failure overflow;
  overflow.kind = FailureKind::Overflow;
  Failure number;
  number.kind = FailureKind::InvalidNumber;
  const struct Row {
    Failure failure;
    const char* secondLine;
  } rows[] = {
      {Io(Condition::PathTooLong, 0, "out/dummy.out"), "Invalid file name - out/dummy.out."},
      {Io(Condition::InvalidName, 0, "ends with a period."),
       "Invalid file name - ends with a period."},  // no second period
      {Io(Condition::NoUsableOutput, 0), "I/O error 105."},
      {number, "Invalid numeric input."},
      {overflow, "Floating point overflow."},
  };
  for (const Row& row : rows) EXPECT_EQ(SecondLine(row.failure), row.secondLine);
}

// Each system's failures as the backend gives them (condition and the system's own number) and
// the report line they must keep: on Windows the codes are the system's numbers, whatever
// condition a number stands for; elsewhere the conditions of the table give its codes where a
// file is opened or created, and every other failure shows its own number (EIO is "I/O error 5",
// never "File access denied").
constexpr bool kOpen = true;
constexpr bool kTransfer = false;  // a read, a write or a close

TEST(ErrorReport, MessagesBySystemFailure) {
  const struct Row {
    Condition condition;
    int number;
    const char* secondLine;
    bool onOpen = kOpen;
  } rows[] = {
#if defined(_WIN32)
      {Condition::NotFound, 2, "The specified file was not found."},
      {Condition::FolderNotFound, 3, "Invalid file name - out/reach.csv."},
      {Condition::TooManyOpenFiles, 4, "Too many open files."},
      {Condition::AccessDenied, 5, "File access denied."},
      {Condition::IsFolder, 5, "File access denied."},  // a folder opened as a file
      {Condition::ReadOnly, 0, "File access denied."},  // the read-only attribute
      {Condition::ReadOnly, 19, "I/O error 19."},       // ERROR_WRITE_PROTECT
      {Condition::Busy, 32, "I/O error 32."},           // ERROR_SHARING_VIOLATION
      {Condition::FileExists, 80, "I/O error 80."},
      {Condition::DiskFull, 112, "I/O error 112."},
      {Condition::InvalidName, 123, "I/O error 123."},
      {Condition::PathTooLong, 206, "I/O error 206."},
      {Condition::IoError, 29, "I/O error 29."},  // ERROR_WRITE_FAULT: a write that took nothing
      {Condition::NoUsableOutput, 6, "I/O error 105."},  // ERROR_INVALID_HANDLE
      {Condition::Other, 1450, "I/O error 1450."},
      {Condition::AccessDenied, 5, "File access denied.", kTransfer},
      {Condition::DiskFull, 112, "I/O error 112.", kTransfer},
#else
      {Condition::NotFound, 2, "The specified file was not found."},             // ENOENT
      {Condition::FolderNotFound, 2, "Invalid file name - out/reach.csv."},      // ENOENT
      {Condition::NotAFolder, 20, "Invalid file name - out/reach.csv."},         // ENOTDIR
      {Condition::TooManyOpenFiles, 24, "Too many open files."},                 // EMFILE
      {Condition::TooManyOpenFiles, 23, "Too many open files."},                 // ENFILE
      {Condition::AccessDenied, 13, "File access denied."},                      // EACCES
      {Condition::AccessDenied, 1, "File access denied."},                       // EPERM
      {Condition::IsFolder, 21, "File access denied."},                          // EISDIR
      {Condition::IsFolder, 0, "File access denied."},  // a folder opened for reading
      {Condition::ReadOnly, 30, "File access denied."},                          // EROFS
      {Condition::FileExists, 17, "I/O error 80."},                              // EEXIST
      {Condition::NoUsableOutput, 9, "I/O error 105."},                          // EBADF
      {Condition::IoError, 5, "I/O error 5."},                                   // EIO
      {Condition::Other, 3, "I/O error 3."},                                     // ESRCH
      {Condition::Other, 4, "I/O error 4."},                                     // EINTR
      {Condition::Busy, 16, "I/O error 16."},                                    // EBUSY
      {Condition::DiskFull, 28, "I/O error 28."},                                // ENOSPC
      {Condition::PathTooLong, 36, "I/O error 36."},                             // ENAMETOOLONG
      {Condition::Other, 105, "I/O error 105."},                                 // ENOBUFS
      {Condition::IsFolder, 21, "I/O error 21.", kTransfer},      // EISDIR: reading a folder
      {Condition::AccessDenied, 13, "I/O error 13.", kTransfer},  // EACCES
      {Condition::IoError, 5, "I/O error 5.", kTransfer},         // EIO
      {Condition::DiskFull, 28, "I/O error 28.", kTransfer},      // ENOSPC
      {Condition::NoUsableOutput, 9, "I/O error 105.", kTransfer},  // EBADF on standard output
#endif
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SecondLine(Io(row.condition, row.number, "out/reach.csv", row.onOpen)),
              row.secondLine)
        << static_cast<int>(row.condition) << " " << row.number << " " << row.onOpen;
  }
}

TEST(ErrorReport, LocationIsEightUpperCaseHexDigits) {
  const Failure missing = Io(Condition::NotFound, 2);
  EXPECT_NE(FormatErrorReport(missing, "m", 0xABCDEF01).find(" at ABCDEF01.\r\n"),
            std::string::npos);
  EXPECT_NE(FormatErrorReport(missing, "m", 0x1F).find(" at 0000001F.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace veltra

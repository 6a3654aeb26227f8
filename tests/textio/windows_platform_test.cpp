// The Windows backend: how each system error becomes a failure code, with the calls made to fail
// through the backend's table of system calls. Built by the Windows build only and run under
// wine (scripts/test.d/wine-e2e).
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "textio/platform.h"
#include "textio/windows/system_calls.h"

namespace veltra {
namespace {

namespace windows = platform::windows_detail;

// What the failing calls below leave in GetLastError, and how often a file was asked for.
DWORD gInjectedError = 0;
int gCreateCalls = 0;

HANDLE WINAPI FailingCreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                HANDLE) {
  ++gCreateCalls;
  ::SetLastError(gInjectedError);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI FailingReadFile(HANDLE, LPVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
  *done = 0;
  ::SetLastError(gInjectedError);
  return FALSE;
}
BOOL WINAPI FailingWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
  *done = 0;
  ::SetLastError(gInjectedError);
  return FALSE;
}
BOOL WINAPI WriteFileTakingNothing(HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
  *done = 0;
  return TRUE;
}
BOOL WINAPI FailingCloseHandle(HANDLE) {
  ::SetLastError(gInjectedError);
  return FALSE;
}

// Every test starts and ends with the system's own calls in the table.
class WindowsFailureCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    windows::Calls() = windows::SystemsOwnCalls();
    gCreateCalls = 0;
  }
  void TearDown() override { windows::Calls() = windows::SystemsOwnCalls(); }
};

// Opening and creating give CreateFileW's error number as it is: the first four are the
// converter's codes 2 to 5 by themselves, the others show as "I/O error n".
TEST_F(WindowsFailureCodes, OpenErrorsByNumber) {
  const struct Row {
    DWORD error;
    int code;
  } rows[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},  // a missing folder, or a file used as one
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 32},  // held open by a program that does not share it
      {ERROR_LOCK_VIOLATION, 33},
      {ERROR_INVALID_NAME, 123},
      {ERROR_NOT_READY, 21},  // a drive without its medium
  };
  windows::Calls().createFile = FailingCreateFile;
  for (const Row& row : rows) {
    gInjectedError = row.error;
    platform::File file;
    EXPECT_EQ(platform::OpenForReading("out\\reach.csv", file), row.code) << row.error;
    EXPECT_EQ(platform::CreateForWriting("out\\reach.csv", file), row.code) << row.error;
  }
  EXPECT_EQ(gCreateCalls, 2 * static_cast<int>(std::size(rows)));
}

// A path that no file can have is refused with code 3 before the system is asked; one of 259
// characters is asked for.
TEST_F(WindowsFailureCodes, PathsRefusedBeforeOpening) {
  windows::Calls().createFile = FailingCreateFile;
  gInjectedError = ERROR_FILE_NOT_FOUND;
  for (const std::string& path : {std::string(260, 'p'), std::string(4 * 259 + 1, 'p'),
                                  std::string("out\\dummy.out\0.csv", 18)}) {
    platform::File file;
    EXPECT_EQ(platform::OpenForReading(path, file), 3) << path.size();
    EXPECT_EQ(platform::CreateForWriting(path, file), 3) << path.size();
  }
  EXPECT_EQ(gCreateCalls, 0);
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(std::string(259, 'p'), file), 2);
  EXPECT_EQ(gCreateCalls, 1);
}

// Reading, writing and closing give the error number as it is, but for a pipe whose writer has
// gone, which is the end of the data, and a write that takes nothing without an error.
TEST_F(WindowsFailureCodes, TransferErrorsByNumber) {
  windows::Calls().readFile = FailingReadFile;
  windows::Calls().writeFile = FailingWriteFile;
  windows::Calls().closeHandle = FailingCloseHandle;
  const platform::File file{100};
  char buffer[16];
  std::size_t got = 99;

  gInjectedError = ERROR_BROKEN_PIPE;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  gInjectedError = ERROR_LOCK_VIOLATION;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), 33);
  gInjectedError = ERROR_DISK_FULL;
  EXPECT_EQ(platform::Write(file, "text", 4), 112);
  gInjectedError = ERROR_HANDLE_DISK_FULL;
  EXPECT_EQ(platform::Write(file, "text", 4), 39);
  gInjectedError = ERROR_INVALID_HANDLE;
  EXPECT_EQ(platform::Write(file, "text", 4), 6);  // a file: its own number
  EXPECT_EQ(platform::Close(file), 6);
  windows::Calls().writeFile = WriteFileTakingNothing;
  EXPECT_EQ(platform::Write(file, "text", 4), ERROR_WRITE_FAULT);
}

// Console text: a missing standard output and one whose handle is not valid are "no usable
// standard output" (105); other errors keep their numbers.
TEST_F(WindowsFailureCodes, ConsoleTextErrors) {
  windows::Calls().writeFile = FailingWriteFile;
  const struct Row {
    platform::StreamKind kind;
    DWORD error;
    int code;
  } rows[] = {
      {platform::StreamKind::Missing, 0, 105},
      {platform::StreamKind::Redirected, ERROR_INVALID_HANDLE, 105},
      {platform::StreamKind::Console, ERROR_INVALID_HANDLE, 105},
      {platform::StreamKind::Redirected, ERROR_NO_DATA, 232},  // the reading end of a pipe closed
      {platform::StreamKind::Redirected, ERROR_DISK_FULL, 112},
  };
  for (const Row& row : rows) {
    gInjectedError = row.error;
    EXPECT_EQ(platform::WriteConsoleText("Reading ", 8, row.kind), row.code) << row.error;
  }
}

// What kind of standard output the process has, from its handle, the handle's type, its console
// mode and an empty write.
HANDLE gStandardOutput;
DWORD gFileType;
DWORD gFileTypeError;
BOOL gHasConsoleMode;

HANDLE WINAPI GivenStandardHandle(DWORD) { return gStandardOutput; }
DWORD WINAPI GivenFileType(HANDLE) {
  ::SetLastError(gFileTypeError);
  return gFileType;
}
BOOL WINAPI GivenConsoleMode(HANDLE, LPDWORD mode) {
  *mode = 3;
  return gHasConsoleMode;
}

TEST_F(WindowsFailureCodes, KindOfStandardOutput) {
  const HANDLE some = reinterpret_cast<HANDLE>(std::intptr_t{0x40});
  const struct Row {
    HANDLE handle;
    DWORD type;
    DWORD typeError;
    BOOL consoleMode;
    DWORD emptyWriteError;  // 0: the empty write succeeds
    platform::StreamKind kind;
  } rows[] = {
      {nullptr, FILE_TYPE_DISK, 0, FALSE, 0, platform::StreamKind::Missing},
      {INVALID_HANDLE_VALUE, FILE_TYPE_DISK, 0, FALSE, 0, platform::StreamKind::Missing},
      {some, FILE_TYPE_UNKNOWN, ERROR_INVALID_HANDLE, FALSE, 0, platform::StreamKind::Missing},
      {some, FILE_TYPE_CHAR, 0, TRUE, 0, platform::StreamKind::Console},
      {some, FILE_TYPE_CHAR, 0, FALSE, 0, platform::StreamKind::Redirected},  // NUL, a COM port
      {some, FILE_TYPE_DISK, 0, FALSE, 0, platform::StreamKind::Redirected},
      {some, FILE_TYPE_PIPE, 0, FALSE, 0, platform::StreamKind::Redirected},
      {some, FILE_TYPE_DISK, 0, FALSE, ERROR_ACCESS_DENIED, platform::StreamKind::Missing},
      {some, FILE_TYPE_DISK, 0, FALSE, ERROR_INVALID_HANDLE, platform::StreamKind::Missing},
      {some, FILE_TYPE_DISK, 0, FALSE, ERROR_DISK_FULL, platform::StreamKind::Redirected},
  };
  windows::Calls().getStdHandle = GivenStandardHandle;
  windows::Calls().getFileType = GivenFileType;
  windows::Calls().getConsoleMode = GivenConsoleMode;
  for (const Row& row : rows) {
    gStandardOutput = row.handle;
    gFileType = row.type;
    gFileTypeError = row.typeError;
    gHasConsoleMode = row.consoleMode;
    gInjectedError = row.emptyWriteError;
    windows::Calls().writeFile = row.emptyWriteError == 0 ? WriteFileTakingNothing
                                                          : FailingWriteFile;
    EXPECT_EQ(platform::StandardOutputKind(), row.kind)
        << "type " << row.type << ", empty write error " << row.emptyWriteError;
  }
}

}  // namespace
}  // namespace veltra

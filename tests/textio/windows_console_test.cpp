// The wait before a console window closes with the program, on the Windows backend: the console
// and the standard streams are the test's own, through the backend's table of system calls, so
// that the process is alone on its console or shares it, and reads its input from it or from
// elsewhere, as each case says. Built by the Windows build only and run under wine
// (scripts/test.d/wine-e2e).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/replaced_call.h"
#include "textio/console.h"
#include "textio/platform.h"
#include "textio/windows/system_calls.h"

namespace veltra {
namespace {

namespace windows = platform::windows_detail;
using testing::ReplacedCall;

const HANDLE kInput = reinterpret_cast<HANDLE>(std::intptr_t{0x60});
const HANDLE kOutput = reinterpret_cast<HANDLE>(std::intptr_t{0x64});
const HANDLE kError = reinterpret_cast<HANDLE>(std::intptr_t{0x68});

// The console as each case has it: how many processes it lists, and what standard input is.
// Standard output and standard error are the console.
DWORD gProcesses;
DWORD gInputType;
BOOL gInputIsConsole;
// What the user types, what of it the program has read, how reading ends, and what was written.
std::string_view gTyped;
std::size_t gReadCount;
DWORD gReadError;
std::string gWrittenToError;
std::string gWrittenElsewhere;

DWORD WINAPI ListedProcesses(LPDWORD list, DWORD size) {
  for (DWORD i = 0; i < gProcesses && i < size; ++i) list[i] = 200 + i;
  return gProcesses;
}
HANDLE WINAPI StandardHandle(DWORD which) {
  return which == STD_INPUT_HANDLE ? kInput : which == STD_OUTPUT_HANDLE ? kOutput : kError;
}
DWORD WINAPI FileTypeOf(HANDLE handle) {
  ::SetLastError(NO_ERROR);
  return handle == kInput ? gInputType : FILE_TYPE_CHAR;
}
BOOL WINAPI ConsoleModeOf(HANDLE handle, LPDWORD mode) {
  *mode = 3;
  return handle == kInput ? gInputIsConsole : TRUE;
}
BOOL WINAPI ReadTyped(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED) {
  *done = 0;
  if (handle != kInput || gReadError != 0) {
    ::SetLastError(handle != kInput ? ERROR_INVALID_HANDLE : gReadError);
    return FALSE;
  }
  const std::string_view rest = gTyped.substr(gReadCount);
  *done = static_cast<DWORD>(rest.copy(static_cast<char*>(buffer), size));
  gReadCount += *done;
  return TRUE;
}
BOOL WINAPI WriteKept(HANDLE handle, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED) {
  (handle == kError ? gWrittenToError : gWrittenElsewhere)
      .append(static_cast<const char*>(data), size);
  *done = size;
  return TRUE;
}

struct TestConsole {
  ReplacedCall<decltype(windows::SystemCalls::getConsoleProcessList)> processList{
      windows::Calls().getConsoleProcessList, ListedProcesses};
  ReplacedCall<decltype(windows::SystemCalls::getStdHandle)> standardHandle{
      windows::Calls().getStdHandle, StandardHandle};
  ReplacedCall<decltype(windows::SystemCalls::getFileType)> fileType{windows::Calls().getFileType,
                                                                      FileTypeOf};
  ReplacedCall<decltype(windows::SystemCalls::getConsoleMode)> consoleMode{
      windows::Calls().getConsoleMode, ConsoleModeOf};
  ReplacedCall<decltype(windows::SystemCalls::readFile)> read{windows::Calls().readFile,
                                                               ReadTyped};
  ReplacedCall<decltype(windows::SystemCalls::writeFile)> write{windows::Calls().writeFile,
                                                                 WriteKept};
  ReplacedCall<decltype(windows::SystemCalls::getConsoleOutputCodePage)> codePage{
      windows::Calls().getConsoleOutputCodePage, []() -> UINT { return 850; }};
};

// The record of the console's failures outlives each test: the console is process-wide.
Failure gConsoleFailure;

void OpenTestConsole(std::string_view typed) {
  gTyped = typed;
  gReadCount = 0;
  gReadError = 0;
  gConsoleFailure = Failure{};
  OpenConsole(gConsoleFailure);
  gWrittenToError.clear();
  gWrittenElsewhere.clear();
}

// Alone on its console and reading from it (a double-click), the program shows the prompt on
// standard error and reads exactly one line; sharing the console with a shell, or with its input
// from a file or a pipe, it writes nothing and reads nothing.
TEST(WindowsConsole, WaitsOnlyWhenAloneOnItsConsole) {
  const TestConsole console;
  const struct {
    const char* how;
    DWORD processes;
    DWORD inputType;
    BOOL inputIsConsole;
    bool waits;
  } rows[] = {
      {"double-clicked", 1, FILE_TYPE_CHAR, TRUE, true},
      {"from a console window", 2, FILE_TYPE_CHAR, TRUE, false},
      {"input from a file", 1, FILE_TYPE_DISK, FALSE, false},
      {"input from a pipe", 1, FILE_TYPE_PIPE, FALSE, false},
  };
  for (const auto& row : rows) {
    gProcesses = row.processes;
    gInputType = row.inputType;
    gInputIsConsole = row.inputIsConsole;
    OpenTestConsole("first line\r\nsecond line\r\n");
    WaitBeforeTheWindowCloses();
    if (row.waits) {
      EXPECT_EQ(gWrittenToError, "Press Enter to close this window.\r\n") << row.how;
      EXPECT_EQ(gReadCount, std::string_view("first line\r\n").size()) << row.how;
    } else {
      EXPECT_EQ(gWrittenToError, "") << row.how;
      EXPECT_EQ(gReadCount, 0u) << row.how;
    }
    EXPECT_EQ(gWrittenElsewhere, "") << row.how;
    EXPECT_FALSE(HasFailed(gConsoleFailure)) << row.how;
  }
}

// The wait ends at the end of the input, and at a failed read, which it records nowhere: the
// program is ending, with the report that counts already written. The console's own record takes
// the failures of the waits after it again.
TEST(WindowsConsole, WaitEndsAtTheEndOfInputOrAFailedRead) {
  const TestConsole console;
  gProcesses = 1;
  gInputType = FILE_TYPE_CHAR;
  gInputIsConsole = TRUE;

  OpenTestConsole("no line end");
  WaitBeforeTheWindowCloses();
  EXPECT_EQ(gReadCount, std::string_view("no line end").size());
  EXPECT_EQ(gWrittenToError, "Press Enter to close this window.\r\n");

  OpenTestConsole("");
  gReadError = ERROR_OPERATION_ABORTED;
  WaitBeforeTheWindowCloses();
  EXPECT_EQ(gWrittenToError, "Press Enter to close this window.\r\n");
  EXPECT_FALSE(HasFailed(gConsoleFailure));

  OpenTestConsole("first line\r\nsecond line\r\n");
  WaitBeforeTheWindowCloses();
  gReadError = ERROR_OPERATION_ABORTED;
  WaitForLine();
  EXPECT_EQ(gConsoleFailure.error.number, static_cast<int>(ERROR_OPERATION_ABORTED));
}

}  // namespace
}  // namespace veltra

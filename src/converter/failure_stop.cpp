#include "converter/failure_stop.h"

#include "converter/error_report.h"
#include "textio/console.h"
#include "textio/platform.h"

namespace veltra {

namespace {

// The report's module name where the system cannot tell the program's file.
#if defined(_WIN32)
constexpr std::string_view kProgramFileName = "VELTRA_2_CSV.exe";
#else
constexpr std::string_view kProgramFileName = "VELTRA_2_CSV";
#endif

}  // namespace

void StopConversion(const Failure& failure, std::uint32_t location) {
  WritePendingConsoleText();
  platform::WriteErrorReport(
      FormatErrorReport(failure, platform::ModuleName(kProgramFileName), location));
  // Double-clicked, the console window would close with the report unread. The writing pass's
  // other threads meanwhile only read ahead into their bounded ring: this thread alone writes
  // the tables, and it writes no more.
  WaitBeforeTheWindowCloses();
  platform::ExitProcess(1);
}

}  // namespace veltra

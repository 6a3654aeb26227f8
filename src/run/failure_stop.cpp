// The failure stop behind CheckIo: pending console text first, then the error report, then exit
// status 1. Nothing else runs: no file is completed, closed or removed.
#include "run/error_report.h"
#include "textio/check_io.h"
#include "textio/console.h"
#include "textio/platform.h"

namespace veltra {

void StopRun(const Failure& failure, std::uint32_t location) {
  WritePendingConsoleText();
  platform::WriteErrorReport(FormatErrorReport(failure, platform::ModuleName(), location));
  platform::ExitProcess(1);
}

}  // namespace veltra

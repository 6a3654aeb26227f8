/*
 * Ends the run on a failure: pending console text goes out before the error report, then exit code
 * 1.
 */
#include "run/failure_stop.h"

#include "run/error_report.h"
#include "textio/console.h"
#include "textio/platform.h"

namespace veltra {

void StopConversion(const Failure& failure, std::uint32_t location) {
  WritePendingConsoleText();
  platform::WriteErrorReport(FormatErrorReport(failure, platform::ModuleName(), location));
  platform::ExitProcess(1);
}

}  // namespace veltra

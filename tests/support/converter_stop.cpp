// The unit tests stop as the converter does: the error report and exit status 1, which the death
// tests look for. Installed before any test runs.
#include "converter/failure_stop.h"
#include "textio/check_io.h"

namespace {
const bool gStopInstalled = (veltra::InstallFailureStop(veltra::StopConversion), true);
}  // namespace

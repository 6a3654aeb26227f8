// VELTRA_2_CSV: converts a river model's cross-section export into a CSV table and an XYZ table,
// as the settings file VELTRA_2_CSV.txt in the current working folder says. Takes no arguments.
#include "number/extended_precision.h"
#include "converter/conversion_run.h"
#include "converter/failure_stop.h"
#include "textio/check_io.h"
#include "textio/platform.h"

int main() {
  veltra::platform::PrepareProcess();
  veltra::InstallFailureStop(veltra::StopConversion);
  veltra::SetExtendedPrecision();
  veltra::platform::ExitProcess(veltra::RunConversion());
}

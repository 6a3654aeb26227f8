// VELTRA_BATCH: converts cross-section exports, read by their keywords, into a CSV table and an
// XYZ table each, without a dialogue: for consoles, scripts and Explorer alike.
#include "batch/batch_run.h"
#include "batch/batch_stop.h"
#include "number/extended_precision.h"
#include "textio/check_io.h"
#include "textio/console.h"
#include "textio/platform.h"

int main(int argc, char** argv) {
  using namespace veltra;
  platform::PrepareProcess();
  platform::UseUtf8Text();  // file names in any script, on Windows too
  InstallFailureStop(batch::ThrowExportStopped);
  SetExtendedPrecision();
  const int status = batch::RunBatch(platform::ExpandedProgramArguments(argc, argv));
  // Started from Explorer (exports dropped on the program, or a double-click), the console
  // window closes with the program: it waits, so that the summary and any error stay readable.
  WaitBeforeTheWindowCloses();
  platform::ExitProcess(status);
}

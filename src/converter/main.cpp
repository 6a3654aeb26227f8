// VELTRA_2_CSV: converts a river model's cross-section export into a CSV table and an XYZ table,
// as the settings file VELTRA_2_CSV.txt in the current working folder says. Asked for its help
// or version (--help, -h, /?, --version) it says them and touches no file; any other argument
// is passed over.
#include <string>
#include <vector>

#include "converter/conversion_run.h"
#include "converter/failure_stop.h"
#include "converter/help_text.h"
#include "number/extended_precision.h"
#include "textio/check_io.h"
#include "textio/platform.h"

int main(int argc, char** argv) {
  veltra::platform::PrepareProcess();
  // The arguments as the C runtime gives them: the requests are plain ASCII, so the Unicode
  // command line is not needed (nor the library that splits it on Windows).
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const veltra::CommandLineRequest request = veltra::RequestOf(arguments);
  if (request != veltra::CommandLineRequest::Convert) {
    const std::string text = request == veltra::CommandLineRequest::Help
                                 ? veltra::ConverterHelpText()
                                 : veltra::ConverterVersionText();
    const veltra::platform::SystemError error = veltra::platform::WriteConsoleText(
        text.data(), text.size(), veltra::platform::StandardOutputKind());
    veltra::platform::ExitProcess(error ? 1 : 0);
  }
  veltra::InstallFailureStop(veltra::StopConversion);
  veltra::SetExtendedPrecision();
  veltra::platform::ExitProcess(veltra::RunConversion());
}

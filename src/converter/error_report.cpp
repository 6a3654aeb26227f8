#include "converter/error_report.h"

#include "textio/platform.h"

namespace veltra {

std::string_view FailureClassName(const Failure& failure) {
  return failure.kind == FailureKind::Overflow ? "EOverflow" : "EInOutError";
}

std::string FailureMessage(const Failure& failure) {
  if (failure.kind == FailureKind::Overflow) return "Floating point overflow";
  switch (failure.code) {
    case platform::kFileNotFound: return "The specified file was not found";
    case platform::kInvalidPath: return "Invalid file name - " + failure.path;
    case platform::kTooManyOpenFiles: return "Too many open files";
    case platform::kAccessDenied: return "File access denied";
    case kInvalidNumber: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(failure.code);
  }
}

std::string FormatErrorReport(const Failure& failure, std::string_view moduleName,
                              std::uint32_t location) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char address[8];
  for (int i = 7; i >= 0; --i, location >>= 4) address[i] = kHex[location & 0xF];

  const std::string message = FailureMessage(failure);
  const bool needsPeriod = !message.empty() && message.back() != '.';

  std::string report = "Exception ";
  report += FailureClassName(failure);
  report += " in module ";
  report += moduleName;
  report += " at ";
  report.append(address, sizeof address);
  report += ".\r\n";
  report += message;
  if (needsPeriod) report += '.';
  report += "\r\n\r\n";
  return report;
}

}  // namespace veltra

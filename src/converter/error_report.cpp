#include "converter/error_report.h"

#include "textio/platform.h"

namespace veltra {

std::string_view FailureClassName(const Failure& failure) {
  return failure.kind == FailureKind::Overflow ? "EOverflow" : "EInOutError";
}

namespace {

// The code of the table's rows with a text of their own (2 to 5) that the failure is, or 0.
int NamedCode(const Failure& failure) {
  using platform::Condition;
  const platform::SystemError error = failure.error;
  // Windows's own error numbers are the codes, as they always were; only what the program finds
  // by itself (a path too long, a name no file can have) has no number and goes by its condition.
  if (kCodesAreSystemNumbers && error.number != 0) {
    return error.number >= kFileNotFoundCode && error.number <= kAccessDeniedCode ? error.number
                                                                                   : 0;
  }
  // Elsewhere the conditions give the codes where a file is opened or created; a read, a write
  // or a close shows the system's number (EISDIR reading a folder on standard input is
  // "I/O error 21").
  if (!failure.onOpen) return 0;
  switch (error.condition) {
    case Condition::NotFound: return kFileNotFoundCode;
    case Condition::FolderNotFound:
    case Condition::NotAFolder:
    case Condition::InvalidName: return kInvalidPathCode;
    // The program's own limit; the system's refusal (ENAMETOOLONG) shows its number.
    case Condition::PathTooLong: return error.number == 0 ? kInvalidPathCode : 0;
    case Condition::TooManyOpenFiles: return kTooManyOpenFilesCode;
    case Condition::AccessDenied:
    case Condition::ReadOnly:
    case Condition::IsFolder: return kAccessDeniedCode;
    default: return 0;
  }
}

}  // namespace

int IoCode(const Failure& failure) {
  const platform::SystemError error = failure.error;
  if (error.condition == platform::Condition::NoUsableOutput) return kNoUsableOutputCode;
  if (const int named = NamedCode(failure)) return named;
  if (!kCodesAreSystemNumbers && failure.onOpen &&
      error.condition == platform::Condition::FileExists) {
    return kFileExistsCode;
  }
  return error.number;
}

std::string FailureMessage(const Failure& failure) {
  if (failure.kind == FailureKind::Overflow) return "Floating point overflow";
  if (failure.kind == FailureKind::InvalidNumber) return "Invalid numeric input";
  switch (NamedCode(failure)) {
    case kFileNotFoundCode: return "The specified file was not found";
    case kInvalidPathCode: return "Invalid file name - " + failure.path;
    case kTooManyOpenFilesCode: return "Too many open files";
    case kAccessDeniedCode: return "File access denied";
    default: return "I/O error " + std::to_string(IoCode(failure));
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

// The error report of the failure stop: three lines on standard error.
//   Exception <class> in module <program file name> at <8 upper-case hex digits>.
//   <message, with a closing period unless it is empty or has one>
//   <empty line>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/system_error.h"

namespace veltra {

// The I/O codes of the report, which are its users' contract. On Windows every failure the
// system reports shows the system's own number, which for these conditions is the code itself
// (ERROR_FILE_NOT_FOUND is 2, ...); elsewhere the conditions of opening or creating a file give
// these codes and any other failure shows the system's own number.
inline constexpr int kFileNotFoundCode = 2;      // the file to be opened does not exist
inline constexpr int kInvalidPathCode = 3;       // a folder on the path does not exist, the path
                                                 // is too long, or no file can have that name
inline constexpr int kTooManyOpenFilesCode = 4;  // too many files open
inline constexpr int kAccessDeniedCode = 5;      // a read-only file, a folder, missing rights
inline constexpr int kFileExistsCode = 80;       // the file to be created new exists already
inline constexpr int kNoUsableOutputCode = 105;  // no usable standard output
#if defined(_WIN32)
inline constexpr bool kCodesAreSystemNumbers = true;
#else
inline constexpr bool kCodesAreSystemNumbers = false;
#endif

// The I/O code of an InOut failure.
int IoCode(const Failure& failure);

// "EInOutError" or "EOverflow".
std::string_view FailureClassName(const Failure& failure);

// The message for the failure, without the closing period: "Invalid numeric input" for a number
// that cannot be read, else by the I/O code, "I/O error N" for a code of no text of its own.
std::string FailureMessage(const Failure& failure);

// The whole report, CR LF line ends included.
std::string FormatErrorReport(const Failure& failure, std::string_view moduleName,
                              std::uint32_t location);

}  // namespace veltra

// The error report of the failure stop: three lines on standard error.
//   Exception <class> in module <program file name> at <8 upper-case hex digits>.
//   <message, with a closing period unless it is empty or has one>
//   <empty line>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/failure.h"

namespace veltra {

// "EInOutError" or "EOverflow".
std::string_view FailureClassName(const Failure& failure);

// The message for the failure, without the closing period.
std::string FailureMessage(const Failure& failure);

// The whole report, CR LF line ends included.
std::string FormatErrorReport(const Failure& failure, std::string_view moduleName,
                              std::uint32_t location);

}  // namespace veltra

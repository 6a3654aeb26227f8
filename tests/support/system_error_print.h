// How a test shows a platform::SystemError that is not what it expected: its condition by name
// and the system's number.
#pragma once

#include <iterator>
#include <ostream>

#include "textio/system_error.h"

namespace veltra::platform {

inline const char* ConditionName(Condition condition) {
  constexpr const char* kNames[] = {
      "None",      "NotFound",   "FolderNotFound", "PathTooLong",      "InvalidName",
      "AccessDenied", "ReadOnly", "IsFolder",      "NotAFolder",       "FileExists",
      "TooManyOpenFiles", "DiskFull", "FileTooLarge", "IoError",       "Busy",
      "CrossDevice", "NoUsableOutput", "Other"};
  const auto index = static_cast<unsigned>(condition);
  return index < std::size(kNames) ? kNames[index] : "(a condition of no name)";
}

// Found by gtest through the argument's namespace.
inline void PrintTo(const SystemError& error, std::ostream* out) {
  *out << "{" << ConditionName(error.condition) << ", " << error.number << "}";
}

}  // namespace veltra::platform

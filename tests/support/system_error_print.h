// How a test shows a platform::SystemError that is not what it expected: its condition by name
// and the system's number.
#pragma once

#include <ostream>

#include "textio/system_error.h"

namespace veltra::platform {

inline const char* ConditionName(Condition condition) {
  switch (condition) {
    case Condition::None: return "None";
    case Condition::NotFound: return "NotFound";
    case Condition::FolderNotFound: return "FolderNotFound";
    case Condition::PathTooLong: return "PathTooLong";
    case Condition::InvalidName: return "InvalidName";
    case Condition::AccessDenied: return "AccessDenied";
    case Condition::ReadOnly: return "ReadOnly";
    case Condition::IsFolder: return "IsFolder";
    case Condition::NotAFolder: return "NotAFolder";
    case Condition::FileExists: return "FileExists";
    case Condition::TooManyOpenFiles: return "TooManyOpenFiles";
    case Condition::DiskFull: return "DiskFull";
    case Condition::FileTooLarge: return "FileTooLarge";
    case Condition::IoError: return "IoError";
    case Condition::Busy: return "Busy";
    case Condition::CrossDevice: return "CrossDevice";
    case Condition::NoUsableOutput: return "NoUsableOutput";
    case Condition::Other: return "Other";
    default: return "(a condition without a name here)";
  }
}

// Found by gtest through the argument's namespace.
inline void PrintTo(const SystemError& error, std::ostream* out) {
  *out << "{" << ConditionName(error.condition) << ", " << error.number << "}";
}

}  // namespace veltra::platform

// The recorded failure: every channel operation that fails records what failed here and returns
// normally; the next CheckIo turns the record into the failure stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/system_error.h"

namespace veltra {

enum class FailureKind {
  None,           // nothing has failed
  InOut,          // a file or console operation failed: `error` says how
  InvalidNumber,  // a number of a file could not be read
  Overflow,       // a number or a computed distance went beyond the range of a double
  Format,         // a line of a file is not what its format allows: `line` and `message` say which
};

struct Failure {
  FailureKind kind = FailureKind::None;
  platform::SystemError error;  // InOut: the condition and the system's number
  // InOut: the failure is one of opening or creating the file, not of a read, a write or a
  // close of an open file (a program may tell the two apart, as the converter's report does).
  bool onOpen = false;
  // The path of the file whose operation failed (an open, a create, a read, a write or a close
  // of a file channel), for "Invalid file name - %s" and for the messages that name the file.
  std::string path;
  std::uint64_t line = 0;  // Format: the line of the file, counted from 1
  std::string message;     // Format: what was expected and what was found
};

// Each keeps the first failure recorded since the last check: the first one is the cause, and
// what fails after it (on the same statement) is a consequence.
void RecordIoFailure(Failure& failure, platform::SystemError error);
void RecordIoFailure(Failure& failure, platform::SystemError error, std::string_view path);
void RecordOpenFailure(Failure& failure, platform::SystemError error, std::string_view path);
void RecordInvalidNumber(Failure& failure);
void RecordOverflow(Failure& failure);
void RecordFormatFailure(Failure& failure, std::uint64_t line, std::string_view message);

inline bool HasFailed(const Failure& failure) { return failure.kind != FailureKind::None; }

}  // namespace veltra

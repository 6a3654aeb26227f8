// The recorded failure: every channel operation that fails records a code here and returns
// normally; the next CheckIo turns the record into the failure stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltra {

enum class FailureKind {
  None,      // nothing has failed
  InOut,     // a file or console operation failed, or a number could not be read: `code` says which
  Overflow,  // a number or a computed distance went beyond the range of a double
  Format,    // a line of a file is not what its format allows: `line` and `message` say which
};

// The failure code of a number that cannot be read. The codes of the file and console operations
// are the platform layer's (textio/platform.h).
inline constexpr int kInvalidNumber = 106;

struct Failure {
  FailureKind kind = FailureKind::None;
  int code = 0;
  // The path of the file whose operation failed (an open, a create, a read, a write or a close
  // of a file channel), for "Invalid file name - %s" and for the messages that name the file.
  std::string path;
  std::uint64_t line = 0;  // Format: the line of the file, counted from 1
  std::string message;     // Format: what was expected and what was found
};

// Each keeps the first failure recorded since the last check: the first one is the cause, and
// what fails after it (on the same statement) is a consequence.
void RecordIoFailure(Failure& failure, int code);
void RecordIoFailure(Failure& failure, int code, std::string_view path);
void RecordOverflow(Failure& failure);
void RecordFormatFailure(Failure& failure, std::uint64_t line, std::string_view message);

inline bool HasFailed(const Failure& failure) { return failure.kind != FailureKind::None; }

}  // namespace veltra

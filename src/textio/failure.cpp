/*
 * Records a failure by setting its kind, which makes every later recorder return early.
 */
#include "textio/failure.h"

namespace veltra {

void RecordIoFailure(Failure& failure, int code) {
  if (HasFailed(failure)) return;
  failure.kind = FailureKind::InOut;
  failure.code = code;
}

void RecordIoFailure(Failure& failure, int code, std::string_view path) {
  // Tested here as well: the call below returns silently on an earlier failure, and its path would
  // then be overwritten.
  if (HasFailed(failure)) return;
  RecordIoFailure(failure, code);
  failure.path.assign(path);
}

void RecordOverflow(Failure& failure) {
  if (HasFailed(failure)) return;
  failure.kind = FailureKind::Overflow;
}

void RecordFormatFailure(Failure& failure, std::uint64_t line, std::string_view message) {
  if (HasFailed(failure)) return;
  failure.kind = FailureKind::Format;
  failure.line = line;
  failure.message.assign(message);
}

}  // namespace veltra

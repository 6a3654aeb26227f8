/*
 * Fills the caller's Failure, the path and open variants building on the plain I/O one; setting
 * `kind` is what makes later calls return early.
 */
#include "textio/failure.h"

namespace veltra {

void RecordIoFailure(Failure& failure, platform::SystemError error) {
  if (HasFailed(failure)) return;
  failure.kind = FailureKind::InOut;
  failure.error = error;
}

void RecordIoFailure(Failure& failure, platform::SystemError error, std::string_view path) {
  // Needed although the call below checks too: that one returns silently, and the path of a later
  // failure would then replace the first one's.
  if (HasFailed(failure)) return;
  RecordIoFailure(failure, error);
  failure.path.assign(path);
}

void RecordOpenFailure(Failure& failure, platform::SystemError error, std::string_view path) {
  // Likewise, or an earlier read failure would be marked as one of opening.
  if (HasFailed(failure)) return;
  RecordIoFailure(failure, error, path);
  failure.onOpen = true;
}

void RecordInvalidNumber(Failure& failure) {
  if (HasFailed(failure)) return;
  failure.kind = FailureKind::InvalidNumber;
}

void RecordOverflow(Failure& failure) {
  if (HasFailed(failure)) return;
  failure.kind = FailureKind::Overflow;
}

void RecordFormatFailure(Failure& failure, std::uint64_t line, std::string_view message) {
  if (HasFailed(failure)) return;
  failure.kind = FailureKind::Format;
  failure.line = line;
  // Copied, so the caller's text may go away after the call.
  failure.message.assign(message);
}

}  // namespace veltra

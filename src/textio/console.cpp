#include "textio/console.h"

#include "textio/platform.h"

namespace veltra {

namespace {

ReadChannel gInput;
WriteChannel gOutput;

// For its scope a console channel records its failures in a record of its own that nobody
// reads; then it records them where it did before, never left pointing at the record that ends
// with the scope.
template <typename Channel>
struct FailuresIgnored {
  explicit FailuresIgnored(Channel& c) : channel(c), record(c.failure) { c.failure = &ignored; }
  ~FailuresIgnored() { channel.failure = record; }
  FailuresIgnored(const FailuresIgnored&) = delete;
  FailuresIgnored& operator=(const FailuresIgnored&) = delete;

  Channel& channel;
  Failure* const record;
  Failure ignored;
};

}  // namespace

void OpenConsole(Failure& failure) {
  // Byte by byte: a wait must leave the rest of a shared or redirected input unread.
  InitReadChannel(gInput, failure, 1);
  AttachReadChannel(gInput, platform::StandardInput());

  const platform::StreamKind kind = platform::StandardOutputKind();
  // Unusable: a one-byte buffer makes the very first text written reach the failing write.
  InitWriteChannel(gOutput, failure, kind == platform::StreamKind::Missing ? 1 : 64 * 1024);
  gOutput.file = platform::StandardOutput();
  gOutput.open = true;
  gOutput.isConsole = true;
  gOutput.consoleKind = kind;
}

WriteChannel& ConsoleOutput() { return gOutput; }

void RedirectConsole(Failure& failure, std::string_view path) {
  InitWriteChannel(gOutput, failure, 4096);
  gOutput.isConsole = false;
  CreateForWriting(gOutput, path);
}

void WritePendingConsoleText() {
  if (!gOutput.buffer) return;
  const FailuresIgnored<WriteChannel> ignoring(gOutput);
  FlushChannel(gOutput);
}

void WaitForLine() { SkipLine(gInput); }

void WaitBeforeTheWindowCloses() {
  if (!gInput.buffer || !platform::IsOnlyProcessOnConsole()) return;
  platform::WriteStandardError("Press Enter to close this window.\r\n");
  const FailuresIgnored<ReadChannel> ignoring(gInput);
  WaitForLine();
}

}  // namespace veltra

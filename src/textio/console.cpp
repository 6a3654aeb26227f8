#include "textio/console.h"

#include "textio/platform.h"

namespace veltra {

namespace {
ReadChannel gInput;
WriteChannel gOutput;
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
  Failure ignored;
  Failure* const record = gOutput.failure;
  gOutput.failure = &ignored;
  FlushChannel(gOutput);
  gOutput.failure = record;  // never left pointing at the record that ends here
}

void WaitForLine() { SkipLine(gInput); }

void WaitBeforeTheWindowCloses() {
  if (!gInput.buffer || !platform::IsOnlyProcessOnConsole()) return;
  platform::WriteStandardError("Press Enter to close this window.\r\n");
  Failure ignored;
  Failure* const record = gInput.failure;
  gInput.failure = &ignored;
  SkipLine(gInput);
  gInput.failure = record;  // never left pointing at the record that ends here
}

}  // namespace veltra

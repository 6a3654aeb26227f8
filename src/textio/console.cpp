#include "textio/console.h"

namespace veltra {

namespace {
ReadChannel g_input;
WriteChannel g_output;
}  // namespace

void OpenConsole(Failure& failure) {
  // Byte by byte: a wait must leave the rest of a shared or redirected input unread.
  InitReadChannel(g_input, failure, 1);
  AttachReadChannel(g_input, platform::StandardInput());

  const platform::StreamKind kind = platform::StandardOutputKind();
  // Unusable: a one-byte buffer makes the very first text written reach the failing write.
  InitWriteChannel(g_output, failure, kind == platform::StreamKind::Missing ? 1 : 64 * 1024);
  g_output.file = platform::StandardOutput();
  g_output.open = true;
  g_output.isConsole = true;
  g_output.consoleKind = kind;
}

ReadChannel& ConsoleInput() { return g_input; }
WriteChannel& ConsoleOutput() { return g_output; }

void WaitForLine() { SkipLine(g_input); }

}  // namespace veltra

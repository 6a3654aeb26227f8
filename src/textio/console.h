// The console: standard input, read only by the waits, and standard output, which carries all
// console text. They are process-wide, like the streams they stand for.
#pragma once

#include <string_view>

#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra {

// Attaches the standard streams. Their failures are recorded in `failure`. With no usable
// standard output, the first console text written records code 105.
void OpenConsole(Failure& failure);

WriteChannel& ConsoleOutput();

// Sends console text to a file instead, buffered as a redirected standard output is, its failures
// recorded in `failure`: for tests and fuzz targets that look at what a pass shows.
void RedirectConsole(Failure& failure, std::string_view path);

// Writes out the pending console text, ignoring any failure on the way: the failure stop's report
// comes next, and it is the one that counts. Does nothing before the console is open.
void WritePendingConsoleText();

// The console wait: reads and discards one line of standard input (up to and including its line
// end). At the end of the input it returns at once and records nothing.
void WaitForLine();

// The wait before the program ends for a console window that closes with it: when this process is
// alone on its console (platform::IsOnlyProcessOnConsole: Windows made the console for it, as for
// a double-click in the file manager), shows "Press Enter to close this window." and a CR LF on
// standard error, converted for the console, and reads one line of standard input as WaitForLine
// does, so that what the program wrote last stays readable. A failed read ends the wait and is
// recorded nowhere: the program is ending. From a console window, a script, a pipe or with
// redirected input, and before the console is open, it does nothing.
void WaitBeforeTheWindowCloses();

}  // namespace veltra

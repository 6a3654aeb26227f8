// The console: standard input, read only by the waits, and standard output, which carries all
// console text. They are process-wide, like the streams they stand for.
#pragma once

#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra {

// Attaches the standard streams. Their failures are recorded in `failure`. With no usable
// standard output, the first console text written records code 105.
void OpenConsole(Failure& failure);

WriteChannel& ConsoleOutput();

// The console wait: reads and discards one line of standard input (up to and including its line
// end). At the end of the input it returns at once and records nothing.
void WaitForLine();

}  // namespace veltra

// The conversion run: the program's whole life from start to exit.
//
// Settings, the first wait, the header pass, the scan pass into "dummy.out", the writing pass
// into the two tables, the second wait. Every statement is followed by CheckIo; the first failed
// check ends the run with the error report and exit status 1.
#pragma once

namespace veltra {

// Runs the whole sequence and returns the exit status of a complete run (0). A failure stop does
// not return.
int RunConversion();

}  // namespace veltra

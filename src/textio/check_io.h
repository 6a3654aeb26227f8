// CheckIo: the check that follows every statement of a pass. When an operation since the
// previous check has recorded a failure, the pass stops there through the failure stop that the
// program has installed; otherwise nothing happens.
//
// The one rule on exceptions: nothing in the library throws, and nothing catches. The only way
// out of a pass other than its end is the failure stop, and each program chooses what it does:
// the converter writes its error report and ends the process with status 1; a program that goes
// on after a failure (the fuzz targets, a batch of exports) installs a stop that throws, and the
// channels, the threads of the writing pass and every other resource a pass holds are given back
// as that exception unwinds (they are all owned by scope).
#pragma once

#include <cstdint>

#include "textio/failure.h"

namespace veltra {

// What a program does when a check finds a failure: `failure` is the record, `location` the
// place of the check (CheckSiteLocation). It must not return: it ends the process or throws.
using FailureStop = void (*)(const Failure& failure, std::uint32_t location);

// Installed once by the program, first thing, before any pass runs or any thread starts.
void InstallFailureStop(FailureStop stop);

// Calls the installed stop. Without one (a program that forgot to install it) it writes a line
// saying so on standard error and aborts.
[[noreturn]] void StopRun(const Failure& failure, std::uint32_t location);

// Where a check stands in the source. As a default argument, ThisSite() gives the file and line
// of the call that uses it. (GCC's and Clang's builtins rather than std::source_location, which
// Clang before version 15 cannot compile with libstdc++; the fuzz build uses Clang 14.)
struct CheckSite {
  const char* file;
  unsigned line;
};
constexpr CheckSite ThisSite(const char* file = __builtin_FILE(),
                             unsigned line = __builtin_LINE()) {
  return {file, line};
}

// A stable number for a check site, shown in the error report: the upper 16 bits identify the
// source file, the lower 16 bits are the line of the check.
std::uint32_t CheckSiteLocation(const CheckSite& site);

inline void CheckIo(const Failure& failure, CheckSite site = ThisSite()) {
  if (HasFailed(failure)) [[unlikely]]
    StopRun(failure, CheckSiteLocation(site));
}

}  // namespace veltra

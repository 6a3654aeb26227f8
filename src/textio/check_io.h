// CheckIo: the check that follows every statement of the run. When an operation since the
// previous check has recorded a failure, the run stops there with the error report and exit
// status 1; otherwise nothing happens.
#pragma once

#include <cstdint>

#include "textio/failure.h"

namespace veltra {

// The failure stop: writes out pending console text, writes the error report for `failure` with
// `location` as the place that found it, and ends the process with status 1.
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

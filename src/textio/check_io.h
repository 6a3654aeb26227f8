// CheckIo: the check that follows every statement of the run. When an operation since the
// previous check has recorded a failure, the run stops there with the error report and exit
// status 1; otherwise nothing happens.
#pragma once

#include <cstdint>
#include <source_location>

#include "textio/failure.h"

namespace veltra {

// The failure stop: writes out pending console text, writes the error report for `failure` with
// `location` as the place that found it, and ends the process with status 1.
[[noreturn]] void StopRun(const Failure& failure, std::uint32_t location);

// A stable number for a check site, shown in the error report: the upper 16 bits identify the
// source file, the lower 16 bits are the line of the check.
std::uint32_t CheckSiteLocation(const std::source_location& site);

inline void CheckIo(const Failure& failure,
                    std::source_location site = std::source_location::current()) {
  if (HasFailed(failure)) [[unlikely]]
    StopRun(failure, CheckSiteLocation(site));
}

}  // namespace veltra

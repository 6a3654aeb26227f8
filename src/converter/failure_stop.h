// The converter's failure stop, which main installs (textio/check_io.h): pending console text
// first, then the error report on standard error, then exit status 1. Nothing else runs: no file
// is completed, closed or removed.
#pragma once

#include <cstdint>

#include "textio/failure.h"

namespace veltra {

[[noreturn]] void StopConversion(const Failure& failure, std::uint32_t location);

}  // namespace veltra

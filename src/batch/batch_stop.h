// The failure stop of VELTRA_BATCH: a failed check ends the conversion of one export, not the
// program. It throws, the conversion's scope gives back what it holds (the threads of the pass,
// the channels, the temporary tables) and the batch goes on with the next export.
#pragma once

#include <cstdint>

#include "textio/failure.h"

namespace veltra::batch {

struct ExportStopped {
  Failure failure;
};

[[noreturn]] void ThrowExportStopped(const Failure& failure, std::uint32_t location);

}  // namespace veltra::batch

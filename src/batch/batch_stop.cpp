/*
 * Throws the failed check's record as an ExportStopped and ignores the location.
 */
#include "batch/batch_stop.h"

namespace veltra::batch {

void ThrowExportStopped(const Failure& failure, std::uint32_t) { throw ExportStopped{failure}; }

}  // namespace veltra::batch

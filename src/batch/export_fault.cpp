/*
 * Picks one of two failures, returned by reference to the caller's own.
 */
#include "batch/export_fault.h"

namespace veltra::batch {

const Failure& FirstFault(const Failure& tables, const Failure& blocks) {
  if (tables.kind == FailureKind::Format && blocks.kind == FailureKind::Format &&
      blocks.line < tables.line)
    return blocks;
  return tables;
}

}  // namespace veltra::batch

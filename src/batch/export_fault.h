// The fault that ends an export, of the two readings of the one reader's lines: the tables'
// (the reader's own checks and those of the table pass) and the blocks' for the layers.
#pragma once

#include "textio/failure.h"

namespace veltra::batch {

// The first by its line; at the same line, and where a fault has no line, the tables': theirs
// is the documented reading, whose messages are the contract.
const Failure& FirstFault(const Failure& tables, const Failure& blocks);

}  // namespace veltra::batch

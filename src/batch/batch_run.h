// The whole of VELTRA_BATCH after the process is prepared: the command line, then every export
// in the order given, each into its own tables, the others still converted when one fails.
#pragma once

#include <string>
#include <vector>

namespace veltra::batch {

// Returns the exit status: 0 when every export converted, 1 when at least one failed, 2 for a
// usage error (nothing converted).
int RunBatch(const std::vector<std::string>& arguments);

}  // namespace veltra::batch

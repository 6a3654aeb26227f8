// Whether another program has an SQLite database (a GeoPackage) open in a way that its
// replacement would lose that program's work: a lock of SQLite's on the file (a transaction
// under way: BEGIN EXCLUSIVE, RESERVED, a reader's SHARED), or the database in WAL mode with a
// client attached (its lock on the "-shm" file) or a "-wal" file beside it, which a client may
// still write or which would be played back into the file that replaces it.
#pragma once

#include <string_view>

namespace veltra::gpkg {

// False for a file that is not there, or that cannot be looked at (the replacement then fails
// or succeeds on its own terms).
bool InUseByAnotherProgram(std::string_view path);

}  // namespace veltra::gpkg

// What the GeoPackage writer tells of its work: nothing failed, or SQLite's result code and
// message, with the condition of the system beside them where it can be told (a full disk, a file
// that cannot be created).
#pragma once

#include <string>

#include "textio/system_error.h"

namespace veltra::gpkg {

struct Status {
  int sqliteCode = 0;   // SQLite's extended result code; 0 when nothing failed
  std::string message;  // SQLite's message, or the writer's own for a call it cannot carry out
  // The system's condition where the failure is one of the system's; its number is the system's
  // error number of the failed call where SQLite or the platform layer has it.
  platform::SystemError system;
  // Where the disk that is full is that of SQLite's temporary files, not the GeoPackage's: their
  // folder.
  // (A default member initializer: an aggregate initialisation of a Status may leave it out.)
  std::string fullTemporaryFolder = {};
};

inline bool Failed(const Status& status) { return status.sqliteCode != 0; }

// The writer's code for a call it cannot carry out (a geometry that does not fit its layer, a
// value count that does not match the columns, a call after a failure): SQLite's SQLITE_MISUSE.
inline constexpr int kMisuse = 21;

}  // namespace veltra::gpkg

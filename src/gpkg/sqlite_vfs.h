// The files SQLite opens for the GeoPackage writer: through a thin VFS of the writer's own over
// SQLite's default one, SQLite's documented way to change how it opens files. Every file it
// opens for writing (the GeoPackage, which the caller made as its temporary, and SQLite's own
// temporary files; the journal is off before the first write, so that no "-journal" is ever
// made) is opened through the platform layer's checked open (platform::CheckedLibraryOpen),
// put in the place of the system call in the default VFS's own table of system calls: never
// through a link, never waiting on a FIFO or a device, only as a regular file of the user's own
// with one name. The check is made on the descriptor (or handle) SQLite then uses, not on the
// path before or after it, where another user could swap the file in between. SQLite's
// temporary files are its own, in a folder of its choosing: a write to one that fails for want
// of space is told apart from the GeoPackage's own, with that folder.
#pragma once

#include <string>

namespace veltra::gpkg {

// The name of the writer's VFS for sqlite3_open_v2, registered at the first call (not as the
// default VFS).
const char* CheckedVfsName();

// The folder of SQLite's temporary files, where a write to one of them failed for want of space
// on this thread since the last call; empty where none did.
std::string TakeFullTemporaryFolder();

}  // namespace veltra::gpkg

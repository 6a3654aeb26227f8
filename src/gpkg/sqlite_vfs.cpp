#include "gpkg/sqlite_vfs.h"

#include <sqlite3.h>

#include <cstddef>

#include "textio/platform.h"

namespace veltra::gpkg {

namespace {

// A temporary file of SQLite's: the default VFS's file after this header, which only watches
// its writes.
struct TemporaryFile {
  sqlite3_file base;
  sqlite3_file* real;
};

constexpr int kTemporaryKinds = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                                SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB;
// Where the default VFS's file starts, aligned as SQLite aligns its own.
constexpr int kRealOffset = static_cast<int>((sizeof(TemporaryFile) + 7) / 8 * 8);

sqlite3_vfs* gDefault = nullptr;
sqlite3_vfs gChecked;
thread_local std::string gFullTemporaryFolder;

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<TemporaryFile*>(file)->real; }

// The folder SQLite puts its temporary files in, as it names a new one there.
void NoteFullFolder(sqlite3_file* real) {
  char* name = nullptr;
  if (real->pMethods->xFileControl(real, SQLITE_FCNTL_TEMPFILENAME, &name) != SQLITE_OK ||
      name == nullptr) {
    gFullTemporaryFolder = "?";
    return;
  }
  const std::string path(name);
  sqlite3_free(name);
  const std::size_t cut = path.find_last_of("/\\");
  gFullTemporaryFolder = cut == std::string::npos ? std::string(".")
                         : cut == 0               ? path.substr(0, 1)
                                                  : path.substr(0, cut);
}

int WatchFull(sqlite3_file* real, int code) {
  if ((code & 0xff) == SQLITE_FULL) NoteFullFolder(real);
  return code;
}

int TemporaryClose(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }
int TemporaryRead(sqlite3_file* file, void* data, int size, sqlite3_int64 offset) {
  return Real(file)->pMethods->xRead(Real(file), data, size, offset);
}
int TemporaryWrite(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset) {
  sqlite3_file* const real = Real(file);
  return WatchFull(real, real->pMethods->xWrite(real, data, size, offset));
}
int TemporaryTruncate(sqlite3_file* file, sqlite3_int64 size) {
  sqlite3_file* const real = Real(file);
  return WatchFull(real, real->pMethods->xTruncate(real, size));
}
int TemporarySync(sqlite3_file* file, int flags) {
  sqlite3_file* const real = Real(file);
  return WatchFull(real, real->pMethods->xSync(real, flags));
}
int TemporaryFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int TemporaryLock(sqlite3_file* file, int lock) {
  return Real(file)->pMethods->xLock(Real(file), lock);
}
int TemporaryUnlock(sqlite3_file* file, int lock) {
  return Real(file)->pMethods->xUnlock(Real(file), lock);
}
int TemporaryReserved(sqlite3_file* file, int* reserved) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), reserved);
}
int TemporaryControl(sqlite3_file* file, int operation, void* argument) {
  sqlite3_file* const real = Real(file);
  return WatchFull(real, real->pMethods->xFileControl(real, operation, argument));
}
int TemporarySectorSize(sqlite3_file* file) {
  return Real(file)->pMethods->xSectorSize(Real(file));
}
int TemporaryCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

// Version 1: a temporary file has no shared memory and is not mapped.
const sqlite3_io_methods kTemporaryMethods = {
    1,
    TemporaryClose,
    TemporaryRead,
    TemporaryWrite,
    TemporaryTruncate,
    TemporarySync,
    TemporaryFileSize,
    TemporaryLock,
    TemporaryUnlock,
    TemporaryReserved,
    TemporaryControl,
    TemporarySectorSize,
    TemporaryCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int CheckedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                int* outFlags) {
  // A named file is never opened through a link, whatever the checked open does (SQLite also
  // refuses a database path that is one).
  if (name != nullptr) flags |= SQLITE_OPEN_NOFOLLOW;
  if (name != nullptr && (flags & kTemporaryKinds) == 0) {
    return gDefault->xOpen(gDefault, name, file, flags, outFlags);
  }
  auto* const temporary = reinterpret_cast<TemporaryFile*>(file);
  temporary->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  temporary->base.pMethods = nullptr;
  const int code = gDefault->xOpen(gDefault, name, temporary->real, flags, outFlags);
  if (code == SQLITE_OK && temporary->real->pMethods != nullptr) {
    temporary->base.pMethods = &kTemporaryMethods;
  } else if (temporary->real->pMethods != nullptr) {
    temporary->real->pMethods->xClose(temporary->real);
  }
  return code;
}

bool Register() {
  gDefault = sqlite3_vfs_find(nullptr);
  if (gDefault == nullptr) return false;
  // The checked open in the default VFS's own table: every open it makes goes through it, the
  // database's, its temporary files' and any other file beside it.
  const platform::LibraryOpenCall call = platform::CheckedLibraryOpen();
  if (call.name != nullptr && gDefault->iVersion >= 3 && gDefault->xSetSystemCall != nullptr) {
    gDefault->xSetSystemCall(gDefault, call.name, reinterpret_cast<sqlite3_syscall_ptr>(call.call));
  }
  // Every other method is the default VFS's, given its own application data.
  gChecked = *gDefault;
  gChecked.pNext = nullptr;
  gChecked.zName = "veltra-checked";
  gChecked.szOsFile = kRealOffset + gDefault->szOsFile;
  gChecked.xOpen = CheckedOpen;
  return sqlite3_vfs_register(&gChecked, 0) == SQLITE_OK;
}

}  // namespace

const char* CheckedVfsName() {
  static const bool registered = Register();
  return registered ? gChecked.zName : nullptr;
}

std::string TakeFullTemporaryFolder() {
  std::string folder;
  folder.swap(gFullTemporaryFolder);
  return folder;
}

}  // namespace veltra::gpkg

#include "gpkg/database_in_use.h"

#include <cstdint>
#include <string>

#include "textio/platform.h"

namespace veltra::gpkg {

namespace {

// SQLite's lock bytes in the database file, the same on every system: the pending byte at
// 1 GiB, the reserved byte after it, then the 510 bytes of the shared locks.
constexpr std::uint64_t kPendingByte = 0x40000000;
constexpr std::uint64_t kLockBytes = 2 + 510;
// In the "-shm" file of a database in WAL mode: the eight locks of the WAL protocol from byte
// 120, then the byte every attached connection holds a shared lock on for as long as it is open.
constexpr std::uint64_t kShmLockBase = 120;
constexpr std::uint64_t kShmLockBytes = 8 + 1;

bool Held(std::string_view path, std::uint64_t offset, std::uint64_t length) {
  bool held = false;
  return !platform::FindHeldLock(path, offset, length, held) && held;
}

}  // namespace

bool InUseByAnotherProgram(std::string_view path) {
  const std::string name(path);
  platform::FileIdentity wal;
  return Held(name, kPendingByte, kLockBytes) || platform::IdentityOf(name + "-wal", wal) ||
         Held(name + "-shm", kShmLockBase, kShmLockBytes);
}

}  // namespace veltra::gpkg

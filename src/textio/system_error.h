// What a failed operation of the platform layer tells: a condition of this project's own, the
// same on every system, together with the system's own number for it (errno on POSIX,
// GetLastError on Windows), so that a message can name the condition in words and still show
// the number. Each program has one table from condition to its message; the platform layer
// never chooses a message.
#pragma once

#include <cstdint>

namespace veltra::platform {

enum class Condition : std::uint8_t {
  None,              // no failure
  NotFound,          // the file does not exist
  FolderNotFound,    // a folder on the path does not exist
  PathTooLong,       // the path is longer than the system (or the program) takes
  InvalidName,       // no file can have this name: a NUL in it, or text the system cannot read
  AccessDenied,      // rights missing, or a file another program holds without sharing it
  ReadOnly,          // a read-only file, or a file system mounted read-only
  IsFolder,          // a folder where a file was meant
  NotAFolder,        // a file where a folder was meant
  FileExists,        // the file to be created new exists already
  TooManyOpenFiles,  // the process or the system has too many files open
  DiskFull,          // no space left on the disk, or a quota reached
  FileTooLarge,      // beyond the largest file the system or the process may write
  IoError,           // the device failed: a read or write error of the disk or the network
  Busy,              // the file is in use by another program (a sharing or lock violation)
  CrossDevice,       // a rename to another drive or file system
  // A symbolic link (Windows: a reparse point) that another user made in a folder others may
  // write, at a name the program writes: not followed, as the kernel's protected_symlinks has it.
  UntrustedLink,
  // A file left at a name the program creates that is not the running user's own: another
  // owner, more than one name (a hard link), or others may write it. Never taken over.
  ForeignFile,
  NotRegularFile,    // a FIFO, a device, a socket or a link where a file on a disk was meant
  NoUsableOutput,    // standard output is missing or takes no text
  Other,             // any other failure: only the system's number tells
};

struct SystemError {
  Condition condition = Condition::None;
  int number = 0;  // the system's own number; 0 where the condition is the program's own finding

  explicit operator bool() const { return condition != Condition::None; }
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

inline constexpr SystemError kNoError{};

}  // namespace veltra::platform

// The system calls of the POSIX backend, in one table. The backend makes every call that can fail
// through it (only _exit, and raise in the interruption handler, are made directly), so that a
// test can put a function of its own in any entry and make that call fail with any error number
// or give any answer; the program never changes it. One indirect call per system call costs nothing beside the call itself.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>

#include <cstddef>

namespace veltra::platform::posix_detail {

using SignalHandler = void (*)(int);

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*close)(int fd);
  int (*stat)(const char* path, struct stat* info);
  int (*fstat)(int fd, struct stat* info);
  int (*poll)(pollfd* entries, nfds_t count, int timeout);
  int (*fcntl)(int fd, int command);
  int (*dup2)(int fd, int target);
  int (*isatty)(int fd);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  SignalHandler (*signal)(int number, SignalHandler handler);
  int (*schedGetAffinity)(pid_t process, std::size_t size, cpu_set_t* set);
  long (*sysconf)(int name);
  // Linux's sync_file_range; elsewhere a call that does nothing.
  int (*syncFileRange)(int fd, off_t offset, off_t length, unsigned int flags);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* folder);
  int (*closedir)(DIR* folder);
  // The outputs of a set (output_set.h) and the interruptions held while it is committed.
  int (*flock)(int fd, int operation);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*lstat)(const char* path, struct stat* info);
  // Linux's renameat2 with the current folder for both paths; elsewhere it fails with EINVAL
  // for any flag, so that the caller falls back to rename.
  int (*renameat2)(const char* from, const char* to, unsigned int flags);
  int (*threadSignalMask)(int how, const sigset_t* set, sigset_t* old);
  uid_t (*geteuid)();
  // The C library's mallopt where it has one (glibc); elsewhere a call that does nothing.
  int (*mallocOption)(int parameter, int value);
  // fcntl(F_SETFL): a descriptor opened without blocking made blocking.
  int (*setFileFlags)(int fd, int flags);
  // fcntl(F_GETLK): the record lock another process holds on a range of a file, if any.
  int (*getLock)(int fd, struct flock* lock);
  // The private folder of a workbook (CreatePrivateFolder, RemoveFolder).
  char* (*mkdtemp)(char* pattern);
  int (*rmdir)(const char* path);
};

// The table in force: at start the system's own calls.
SystemCalls& Calls();

// The system's own calls, to put back what a test replaced.
SystemCalls SystemsOwnCalls();

}  // namespace veltra::platform::posix_detail

// POSIX backend of the platform layer. Only generic POSIX code lives here, with three exceptions:
// ModuleName asks Linux's /proc for the program's file and, on a system without it, gives the
// name the program passes; ProcessorCount asks Linux's sched_getaffinity for the processors the
// process may use and, where that fails, counts the processors online; StartWriteOut is Linux's
// sync_file_range and nothing elsewhere; the outputs of a set take their names with Linux's
// renameat2, and with rename elsewhere. Every system call that can fail goes through the table of
// system_calls.h; only _exit, which cannot, is made directly, and raise, with which the
// interruption handler ends the process.
#include "textio/platform.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textio/interrupt_removals.h"
#include "textio/posix/system_calls.h"

namespace veltra::platform {

namespace posix_detail {

namespace {
int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int StatPath(const char* path, struct stat* info) { return ::stat(path, info); }
int StatFile(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileFlags(int fd, int command) { return ::fcntl(fd, command); }
int SetFileFlags(int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); }
int GetLock(int fd, struct flock* lock) { return ::fcntl(fd, F_GETLK, lock); }
int SyncFileRange(int fd, off_t offset, off_t length, unsigned int flags) {
#ifdef __linux__
  return ::sync_file_range(fd, offset, length, flags);
#else
  (void)fd, (void)offset, (void)length, (void)flags;
  return 0;
#endif
}
int StatLink(const char* path, struct stat* info) { return ::lstat(path, info); }
int MallocOption(int parameter, int value) {
#if defined(__GLIBC__)
  return ::mallopt(parameter, value);
#else
  (void)parameter;
  (void)value;
  return 1;
#endif
}

// glibc's option of the size from which a block is mapped on its own, given back to the system
// when it is freed (M_MMAP_THRESHOLD); 0 where there is no such option.
#if defined(__GLIBC__)
constexpr int kMapThresholdOption = M_MMAP_THRESHOLD;
#else
constexpr int kMapThresholdOption = 0;
#endif

int RenameAt2(const char* from, const char* to, unsigned int flags) {
#if defined(__linux__) && defined(SYS_renameat2)
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
#else
  (void)from, (void)to, (void)flags;
  errno = EINVAL;
  return -1;
#endif
}
}  // namespace

SystemCalls SystemsOwnCalls() {
  return {OpenFile,   ::read,   ::write,   ::close,  StatPath,
          StatFile,   ::poll,   FileFlags, ::dup2,   ::isatty,
          ::readlink, ::rename, ::unlink,  ::signal, ::sched_getaffinity,
          ::sysconf,  SyncFileRange, ::opendir, ::readdir, ::closedir,
          ::flock,    ::ftruncate, ::fsync, ::fchmod, StatLink,
          RenameAt2,  ::pthread_sigmask, ::geteuid, MallocOption, SetFileFlags, GetLock,
          ::mkdtemp, ::rmdir};
}

SystemCalls& Calls() {
  static SystemCalls calls = SystemsOwnCalls();
  return calls;
}

}  // namespace posix_detail

namespace {

using posix_detail::Calls;

bool gStdoutUsable = true;

// ENOENT is a missing file when the file's folder exists and a missing folder on the path when
// it does not.
bool ParentFolderExists(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current working folder
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info;
  return Calls().stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Condition ConditionOfErrno(int error) {
  switch (error) {
    case ENOENT: return Condition::NotFound;
    case ENOTDIR: return Condition::NotAFolder;  // a file used as a folder on the path
    case ENAMETOOLONG: return Condition::PathTooLong;
    case EEXIST: return Condition::FileExists;
    case EMFILE:
    case ENFILE: return Condition::TooManyOpenFiles;
    case EACCES:
    case EPERM: return Condition::AccessDenied;
    case EISDIR: return Condition::IsFolder;
    case EROFS: return Condition::ReadOnly;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Condition::DiskFull;
    case EFBIG: return Condition::FileTooLarge;
    case EIO: return Condition::IoError;
    case EBUSY:
    case ETXTBSY: return Condition::Busy;
    case EXDEV: return Condition::CrossDevice;
    default: return Condition::Other;
  }
}

SystemError ErrorOf(int error) { return {ConditionOfErrno(error), error}; }

// The failure of a call on `path`: ENOENT tells a missing folder on the path from a missing file.
SystemError PathErrorOf(int error, const std::string& path) {
  if (error == ENOENT && !ParentFolderExists(path)) return {Condition::FolderNotFound, error};
  return ErrorOf(error);
}

// No file name holds a NUL, and the system would take the path as ending there: another file.
// Any length goes to the system, which refuses what it cannot take (ENAMETOOLONG).
bool IsPassablePath(std::string_view path) { return path.find('\0') == std::string_view::npos; }

constexpr SystemError kInvalidName{Condition::InvalidName, 0};

// open(2) through the call table, tried again while a signal interrupts it; errno as the last
// try left it.
int OpenRetried(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = Calls().open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

SystemError OpenPath(std::string_view path, int flags, File& file) {
  if (!IsPassablePath(path)) return kInvalidName;
  const std::string name(path);
  int fd;
  fd = OpenRetried(name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return PathErrorOf(errno, name);
  file.value = fd;
  return kNoError;
}

// A descriptor that the caller left non-blocking (a pipe shared with another program, say)
// answers EAGAIN where a blocking one would wait: wait for it here. False when even that fails.
bool AwaitReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = Calls().poll(&entry, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool MustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

SystemError WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = Calls().write(fd, data, size);
    if (done < 0) {
      const int error = errno;
      if (error == EINTR || (MustWait(error) && AwaitReady(fd, POLLOUT))) continue;
      return ErrorOf(error);
    }
    // Nothing taken and no error: the device takes no more, and asking again would never end.
    if (done == 0) return {Condition::IoError, EIO};
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return kNoError;
}

}  // namespace

void PrepareProcess() {
  // A standard stream that was closed by the caller must not be taken over by the next file the
  // run opens, or console text would land in that file: occupy it with /dev/null. A closed
  // standard output is remembered as unusable.
  for (int fd = 0; fd <= 2; ++fd) {
    if (Calls().fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (fd == 1) gStdoutUsable = false;
      const int placeholder = Calls().open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
      if (placeholder >= 0 && placeholder != fd) {
        Calls().dup2(placeholder, fd);
        Calls().close(placeholder);
      }
    }
  }
  // A write to a pipe that nobody reads any more, or beyond the limit on a file's size, must fail
  // like any other write, with its error number (EPIPE, EFBIG), and so stop the run with the
  // report: by default the system would end the process on the spot, without one.
  Calls().signal(SIGPIPE, SIG_IGN);
  Calls().signal(SIGXFSZ, SIG_IGN);
  // A block of 1 MiB or more is mapped on its own and given back to the system when it is freed.
  // By default glibc raises that size to the largest block freed so far (up to 32 MiB), so that
  // the vertices of one large block of an export, once freed, stay in the process as free room
  // of its heaps: VELTRA_BATCH held 30 MiB more than its largest block needs. Should the option
  // be refused, only the memory is as before.
  if (posix_detail::kMapThresholdOption != 0)
    Calls().mallocOption(posix_detail::kMapThresholdOption, 1024 * 1024);
}

void UseUtf8Text() {}  // paths and text go to the system as the bytes they are

SystemError OpenForReading(std::string_view path, File& file) {
  // Opened without waiting: a FIFO's opening would wait for a writer that may never come. The
  // caller tells a FIFO or a device from a file by the descriptor (IsRegularFile); reading
  // blocks as ever.
  if (const SystemError error = OpenPath(path, O_RDONLY | O_NONBLOCK, file)) return error;
  const int fd = static_cast<int>(file.value);
  // A folder opens for reading on POSIX, where Windows refuses it: it is no file to read.
  struct stat info;
  SystemError error;
  if (Calls().fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    error = {Condition::IsFolder, 0};
  } else if (Calls().setFileFlags(fd, 0) != 0) {
    error = ErrorOf(errno);
  }
  if (error) {
    Calls().close(fd);
    file.value = -1;
  }
  return error;
}

SystemError CreateForWriting(std::string_view path, File& file) {
  return OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

namespace {

// The files to remove on an interruption, listed by their owners (RemoveOnInterrupt). The list
// changes only while interruptions are held, and the handler reads it only while they are not:
// on whatever thread a signal comes, it never reads an entry half written.
InterruptRemoval* gRemovals = nullptr;
// How deep HoldInterrupts is nested, and the signal that came meanwhile (0: none).
std::atomic<int> gHeld{0};
std::atomic<int> gPendingSignal{0};

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the listed files, then lets the signal end the process as it would have without the
// handler.
void RemoveAndEnd(int number) {
  for (const InterruptRemoval* entry = gRemovals; entry != nullptr; entry = entry->next) {
    Calls().unlink(entry->path.c_str());
  }
  Calls().signal(number, SIG_DFL);
  ::raise(number);
}

// The signal's handler: while interruptions are held, the signal waits for ReleaseInterrupts.
void OnInterruption(int number) {
  if (gHeld.load() > 0) {
    gPendingSignal.store(number);
    return;
  }
  RemoveAndEnd(number);
}

void InstallInterruptHandling() {
  for (const int number : kInterruptions) {
    // A signal ignored from the start (a program started in the background by a shell, or
    // under nohup) stays ignored.
    if (Calls().signal(number, OnInterruption) == SIG_IGN) Calls().signal(number, SIG_IGN);
  }
}

// The interruptions blocked (or let through again) on the calling thread: one that comes while
// they are held is kept by the system until then, where no other thread takes it.
void MaskInterruptions(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kInterruptions) sigaddset(&set, number);
  Calls().threadSignalMask(how, &set, nullptr);
}

}  // namespace

void HoldInterrupts() {
  if (gHeld.fetch_add(1) == 0) MaskInterruptions(SIG_BLOCK);
}

void ReleaseInterrupts() {
  if (gHeld.fetch_sub(1) != 1) return;
  // A signal kept by the system is delivered here, and ends the process with the files listed
  // now; one that another thread's handler put off is taken up after it.
  MaskInterruptions(SIG_UNBLOCK);
  const int pending = gPendingSignal.exchange(0);
  if (pending != 0) RemoveAndEnd(pending);
}

void RemoveOnInterrupt(InterruptRemoval& entry, std::string_view path) {
  static const bool installed = (InstallInterruptHandling(), true);
  (void)installed;
  HoldInterrupts();
  UnlinkRemoval(gRemovals, entry);
  // A path no file can have was never created, and has nothing to remove.
  if (!path.empty() && IsPassablePath(path)) {
    LinkRemoval(gRemovals, entry, path);
  }
  ReleaseInterrupts();
}

void KeepOnInterrupt(InterruptRemoval& entry) {
  HoldInterrupts();
  UnlinkRemoval(gRemovals, entry);
  ReleaseInterrupts();
}

bool IdentityOf(std::string_view path, FileIdentity& identity) {
  if (!IsPassablePath(path)) return false;
  struct stat info;
  if (Calls().stat(std::string(path).c_str(), &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

bool ModificationTime(std::string_view path, std::int64_t& unixSeconds) {
  if (!IsPassablePath(path)) return false;
  struct stat info;
  if (Calls().stat(std::string(path).c_str(), &info) != 0) return false;
  unixSeconds = static_cast<std::int64_t>(info.st_mtime);
  return true;
}

std::string EnvironmentValue(const char* name) {
  const char* const value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

SystemError CreatePrivateFolder(std::string& path) {
  std::string pattern = EnvironmentValue("TMPDIR");
  if (pattern.empty() || pattern[0] != '/') pattern = "/tmp";
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  if (!IsPassablePath(pattern)) return kInvalidName;
  pattern += "/veltra-XXXXXX";
  if (Calls().mkdtemp(pattern.data()) == nullptr) return PathErrorOf(errno, pattern);
  path = std::move(pattern);
  return kNoError;
}

SystemError RemoveFolder(std::string_view path) {
  if (!IsPassablePath(path)) return kInvalidName;
  const std::string name(path);
  if (Calls().rmdir(name.c_str()) == 0) return kNoError;
  return PathErrorOf(errno, name);
}

SystemError RemoveFile(std::string_view path) {
  if (!IsPassablePath(path)) return kInvalidName;
  const std::string name(path);
  if (Calls().unlink(name.c_str()) == 0) return kNoError;
  return PathErrorOf(errno, name);  // a folder gives EISDIR (IsFolder) or EPERM (AccessDenied)
}

bool IsFolder(std::string_view path) {
  if (!IsPassablePath(path)) return false;
  struct stat info;
  return Calls().stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFifo(std::string_view path) {
  if (!IsPassablePath(path)) return false;
  struct stat info;
  return Calls().stat(std::string(path).c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

SystemError Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  for (;;) {
    const int fd = static_cast<int>(file.value);
    const ssize_t done = Calls().read(fd, buffer, capacity);
    if (done >= 0) {
      got = static_cast<std::size_t>(done);
      return kNoError;
    }
    const int error = errno;
    if (error != EINTR && !(MustWait(error) && AwaitReady(fd, POLLIN))) return ErrorOf(error);
  }
}

SystemError Write(File file, const char* data, std::size_t size) {
  return WriteAll(static_cast<int>(file.value), data, size);
}

SystemError Close(File file) {
  // close() is not retried on EINTR: the descriptor is released either way on Linux.
  if (Calls().close(static_cast<int>(file.value)) != 0 && errno != EINTR) return ErrorOf(errno);
  return kNoError;
}

void StartWriteOut(File file, std::uint64_t offset, std::uint64_t length) {
#ifdef __linux__
  constexpr unsigned int kStartWriting = SYNC_FILE_RANGE_WRITE;
#else
  constexpr unsigned int kStartWriting = 0;
#endif
  // Whatever it answers (a file system that cannot, a pipe) changes nothing of what is written.
  Calls().syncFileRange(static_cast<int>(file.value), static_cast<off_t>(offset),
                        static_cast<off_t>(length), kStartWriting);
}

File StandardInput() { return File{0}; }
File StandardOutput() { return File{1}; }

StreamKind StandardOutputKind() {
  if (!gStdoutUsable) return StreamKind::Missing;
  return Calls().isatty(1) ? StreamKind::Console : StreamKind::Redirected;
}

SystemError WriteConsoleText(const char* data, std::size_t size, StreamKind kind) {
  if (kind == StreamKind::Missing) return {Condition::NoUsableOutput, 0};
  const SystemError error = WriteAll(1, data, size);
  // A standard output that was closed or cannot take text at all is no usable standard output.
  if (error.number == EBADF) return {Condition::NoUsableOutput, EBADF};
  return error;
}

void WriteErrorReport(std::string_view text) {
  (void)WriteAll(2, text.data(), text.size());
}

bool StandardErrorIsTerminal() { return Calls().isatty(2) != 0; }

// Bytes are bytes: the same as the error report.
void WriteStandardError(std::string_view text) { WriteErrorReport(text); }

// strerror cannot fail: for a number it does not know it gives "Unknown error N".
std::string ErrorText(int number) { return std::strerror(number); }

std::size_t PathLength(std::string_view path) { return path.size(); }

// POSIX file systems take names as the bytes they are.
std::string FileNameKey(std::string_view name) { return std::string(name); }

// A terminal outlives the programs started in it: there is never a window to keep open.
bool IsOnlyProcessOnConsole() { return false; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc < 2) return {};  // the program's name alone, or not even that
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ModuleName(std::string_view fallback) {
  char path[PATH_MAX];
  const ssize_t length = Calls().readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string(fallback);
  const std::string full(path, static_cast<std::size_t>(length));
  return full.substr(full.find_last_of('/') + 1);
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = Calls().readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string full(path, static_cast<std::size_t>(length));
  const std::size_t cut = full.find_last_of('/');
  if (cut == std::string::npos) return {};
  return cut == 0 ? std::string("/") : full.substr(0, cut);
}

int ProcessorCount() {
  cpu_set_t set;
  if (Calls().schedGetAffinity(0, sizeof set, &set) == 0) {
    return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
  }
  // More processors than a cpu_set_t holds (EINVAL), or a system without affinities.
  const long online = Calls().sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// ---- Outputs committed as one set ----

namespace {

// The failure of a call of the set: the condition of its errno, as every other call's.
SystemError LastOutputError() { return ErrorOf(errno); }

// A path no file can have (it holds a NUL): never passed to the system.
SystemError UnpassablePath(std::string_view) { return kInvalidName; }

// Locks the open `fd` for this process alone, without waiting; where it cannot, closes it: Busy
// when another process holds the lock (another run writing the same outputs), else the failure.
SystemError LockOrClose(int fd) {
  int locked;
  do {
    locked = Calls().flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return kNoError;
  const int error = errno;
  Calls().close(fd);
  return error == EWOULDBLOCK ? SystemError{Condition::Busy, 0} : ErrorOf(error);
}

// The one rule of "others may write it", for a file and for a folder alike: every user may
// (the mode's "other" class), as the kernel counts a folder shared for protected_symlinks. The
// group class is the user's own where each user has a group of their own (umask 002): a file or
// a folder only the group may write is no one else's ground here.
bool WritableByOthers(const struct stat& info) { return (info.st_mode & S_IWOTH) != 0; }

// A file left at a temporary's name, or at the commit record's, is taken over only as the
// user's own: a regular file of theirs, with no other name (a hard link would make the run
// write into that file too), that others may not write meanwhile.
bool IsOwnFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == Calls().geteuid() && info.st_nlink == 1 &&
         !WritableByOthers(info);
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

// A name rename() gives up on with EINTR is tried again; renameat2 likewise.
int Renamed(const std::string& from, const std::string& to, unsigned int flags) {
  int done;
  do {
    done = flags == 0 ? Calls().rename(from.c_str(), to.c_str())
                      : Calls().renameat2(from.c_str(), to.c_str(), flags);
  } while (done != 0 && errno == EINTR);
  return done;
}

#ifndef RENAME_NOREPLACE
constexpr unsigned int RENAME_NOREPLACE = 1;
#endif
#ifndef RENAME_EXCHANGE
constexpr unsigned int RENAME_EXCHANGE = 2;
#endif

bool CannotRenameSo(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

}  // namespace

SystemError OpenTemporary(std::string_view path, File& file, FileIdentity& identity,
                          std::string_view unlessThere) {
  if (!IsPassablePath(path)) return UnpassablePath(path);
  if (!IsPassablePath(unlessThere)) return UnpassablePath(unlessThere);
  const std::string name(path), guard(unlessThere);
  // Another run may rename the file it locked away between this open and the lock: the file
  // locked must still have the name, or the open is made again on whatever has it now.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Created new where the name is free: then nothing but this file can be there. Never through
    // a link, and never waiting (a FIFO there would hold the open for as long as no one reads it).
    int fd = OpenRetried(name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const bool created = fd >= 0;
    if (!created) {
      if (errno != EEXIST) return PathErrorOf(errno, name);  // a missing folder told apart
      // A file a killed run left: looked at before it is opened, so that a FIFO, a device or a
      // link is never opened at all.
      struct stat left;
      if (Calls().lstat(name.c_str(), &left) != 0) {
        if (errno == ENOENT) continue;  // gone meanwhile: created new after all
        return LastOutputError();
      }
      if (!S_ISREG(left.st_mode)) return {Condition::NotRegularFile, 0};
      if (!IsOwnFile(left)) return {Condition::ForeignFile, 0};
      fd = OpenRetried(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
      if (fd < 0) {
        if (errno == ENOENT) continue;
        // Replaced by a link (ELOOP) or a FIFO without a reader (ENXIO) since it was looked at.
        if (errno == ELOOP || errno == ENXIO) return {Condition::NotRegularFile, 0};
        return PathErrorOf(errno, name);
      }
    }
    // From here a failure removes a file this call created (whose name is still its own), and
    // leaves one it found as it was.
    const auto giveUp = [&](SystemError error, const struct stat* opened) {
      if (created && opened != nullptr) {
        struct stat named;
        if (Calls().lstat(name.c_str(), &named) == 0 && SameFile(*opened, named)) {
          Calls().unlink(name.c_str());
        }
      }
      Calls().close(fd);
      return error;
    };
    struct stat opened;
    if (Calls().fstat(fd, &opened) != 0) return giveUp(LastOutputError(), nullptr);
    // The file opened is the regular file just created, or the user's own left there: one swapped
    // in between the look and the open is not.
    if (!S_ISREG(opened.st_mode)) return giveUp({Condition::NotRegularFile, 0}, nullptr);
    if (!created && !IsOwnFile(opened)) return giveUp({Condition::ForeignFile, 0}, nullptr);
    if (Calls().setFileFlags(fd, 0) != 0) return giveUp(LastOutputError(), &opened);
    int locked;
    do {
      locked = Calls().flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      // Another process locked it: another run's temporary now, left alone.
      if (errno == EWOULDBLOCK) return giveUp({Condition::Busy, 0}, nullptr);
      return giveUp(LastOutputError(), &opened);
    }
    struct stat named;
    if (Calls().lstat(name.c_str(), &named) == 0 && SameFile(opened, named)) {
      // Looked at once the lock is this process's: a run killed with the file locked wrote
      // whatever it left at `unlessThere` before it died, and the file found stays as it is.
      struct stat there;
      if (!created && !guard.empty() && Calls().lstat(guard.c_str(), &there) == 0) {
        return giveUp({Condition::FileExists, 0}, nullptr);
      }
      if (!created && Calls().ftruncate(fd, 0) != 0) return giveUp(LastOutputError(), nullptr);
      file.value = fd;
      identity = {static_cast<std::uint64_t>(opened.st_dev),
                  static_cast<std::uint64_t>(opened.st_ino)};
      return kNoError;
    }
    Calls().close(fd);
  }
  return {Condition::Busy, 0};
}

SystemError FollowLinks(std::string_view path, std::string& target) {
  if (!IsPassablePath(path)) return UnpassablePath(path);
  // Each part of the path looked at in turn, as the kernel resolves it: a link among the folders
  // on the way is as dangerous as one at the last part, and the kernel would follow it whatever
  // the rule below says. `current` is the path still to go; its first `checked` bytes name
  // folders that are no links. A link met is replaced by its text (a relative one from the
  // link's own folder), whose parts are looked at in their turn; where no link is met the path
  // stays as it was given.
  std::string current(path);
  std::size_t checked = 0;
  int links = 0;
  for (;;) {
    const std::size_t start = current.find_first_not_of('/', checked);
    if (start == std::string::npos) break;
    std::size_t end = current.find('/', start);
    if (end == std::string::npos) end = current.size();
    const std::string_view part = std::string_view(current).substr(start, end - start);
    const std::string named = current.substr(0, end);
    struct stat info;
    // No file yet (or none the rest of the path can be in): the opening will tell.
    if (part != "." && part != ".." && Calls().lstat(named.c_str(), &info) != 0) break;
    if (part == "." || part == ".." || !S_ISLNK(info.st_mode)) {
      checked = end;
      continue;
    }
    // As many links as the system follows itself in one path; a loop ends there.
    if (++links > 40) return ErrorOf(ELOOP);
    // The kernel's protected_symlinks, held here whatever the kernel's setting: a link is
    // followed when it is the user's own, or its folder's owner's, or others may not write its
    // folder; any other is someone else's link in a shared folder, which may lead anywhere.
    std::string folder = current.substr(0, start);
    while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
    if (folder.empty()) folder = ".";
    if (info.st_uid != Calls().geteuid()) {
      struct stat holder;
      if (Calls().stat(folder.c_str(), &holder) != 0) return LastOutputError();
      if (holder.st_uid != info.st_uid && WritableByOthers(holder)) {
        return {Condition::UntrustedLink, 0};
      }
    }
    char text[PATH_MAX];
    const ssize_t length = Calls().readlink(named.c_str(), text, sizeof text - 1);
    if (length < 0) return LastOutputError();
    const std::string_view leadsTo(text, static_cast<std::size_t>(length));
    if (!IsPassablePath(leadsTo)) return UnpassablePath(leadsTo);
    const std::string rest = current.substr(end);
    if (leadsTo.starts_with('/')) {
      current = std::string(leadsTo) + rest;
      checked = 0;
    } else {
      current = current.substr(0, start) + std::string(leadsTo) + rest;
      checked = start;
    }
  }
  target = std::move(current);
  return kNoError;
}

SystemError PrepareReplacement(std::string_view path, File file, OutputTarget& target) {
  if (!IsPassablePath(path)) return UnpassablePath(path);
  const std::string name(path);
  target = {};
  struct stat info;
  if (Calls().lstat(name.c_str(), &info) != 0) {
    return errno == ENOENT ? kNoError : LastOutputError();  // nothing to replace
  }
  if (S_ISDIR(info.st_mode)) return {Condition::IsFolder, 0};
  // A FIFO, a device or a socket is no output of an earlier run, and a link swapped in since
  // FollowLinks was not followed: none is replaced.
  if (!S_ISREG(info.st_mode)) return {Condition::NotRegularFile, 0};
  // A table nobody may write is the user's word that it stays as it is, whoever runs.
  if ((info.st_mode & 0222) == 0) return {Condition::ReadOnly, 0};
  // In a folder with the sticky bit (a shared one, as /tmp) only the owner of a file, or of the
  // folder, may rename over it.
  struct stat folder;
  const uid_t user = Calls().geteuid();
  if (user != 0 && info.st_uid != user && Calls().stat(FolderOf(name).c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user) {
    return ErrorOf(EPERM);
  }
  target.exists = true;
  target.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
  if (Calls().fchmod(static_cast<int>(file.value), static_cast<mode_t>(target.permissions)) != 0) {
    return LastOutputError();
  }
  // Locked as a temporary is: another run locks it, or does not take it over once it has the
  // temporary's name. A file this process may write but not read (mode 200) is opened for
  // writing, which changes nothing in it; one it may neither read nor write is left unlocked.
  int fd;
  for (const int access : {O_RDONLY, O_WRONLY}) {
    fd = OpenRetried(name.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd >= 0 || errno != EACCES) break;
  }
  if (fd < 0) return kNoError;
  if (const SystemError error = LockOrClose(fd)) return error;
  target.held.value = fd;
  return kNoError;
}

SystemError SyncFile(File file) {
  int done;
  do {
    done = Calls().fsync(static_cast<int>(file.value));
  } while (done != 0 && errno == EINTR);
  return done == 0 ? kNoError : LastOutputError();
}

SystemError CheckSameFile(std::string_view path, const FileIdentity& identity) {
  if (!IsPassablePath(path)) return UnpassablePath(path);
  struct stat named;
  if (Calls().lstat(std::string(path).c_str(), &named) != 0 ||
      !(FileIdentity{static_cast<std::uint64_t>(named.st_dev),
                     static_cast<std::uint64_t>(named.st_ino)} == identity)) {
    return {Condition::NotFound, 0};
  }
  return kNoError;
}

SystemError ExchangeNames(std::string_view one, std::string_view other, bool& unsupported) {
  unsupported = false;
  if (!IsPassablePath(one)) return UnpassablePath(one);
  if (!IsPassablePath(other)) return UnpassablePath(other);
  if (Renamed(std::string(one), std::string(other), RENAME_EXCHANGE) == 0) return kNoError;
  if (!CannotRenameSo(errno)) return LastOutputError();
  unsupported = true;  // a file system that cannot, or a system without renameat2
  return kNoError;
}

SystemError MoveName(std::string_view from, std::string_view to, MoveMode mode,
                     const FileIdentity*) {
  if (!IsPassablePath(from)) return UnpassablePath(from);
  if (!IsPassablePath(to)) return UnpassablePath(to);
  const std::string source(from), name(to);
  if (mode == MoveMode::Replace) {
    return Renamed(source, name, 0) == 0 ? kNoError : LastOutputError();
  }
  if (Renamed(source, name, RENAME_NOREPLACE) == 0) return kNoError;
  if (!CannotRenameSo(errno)) return LastOutputError();
  // Without renameat2: looked at just before a plain rename.
  struct stat info;
  if (Calls().lstat(name.c_str(), &info) == 0) return ErrorOf(EEXIST);
  return Renamed(source, name, 0) == 0 ? kNoError : LastOutputError();
}

SystemError KeepFromOthers(File file) {
  if (Calls().fchmod(static_cast<int>(file.value), 0644) != 0) return LastOutputError();
  return kNoError;
}

SystemError OpenOwnFile(std::string_view path, File& file, FileIdentity& identity) {
  if (!IsPassablePath(path)) return UnpassablePath(path);
  const std::string name(path);
  int fd;
  fd = OpenRetried(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    // A link at the name (ELOOP) is no file of this run's.
    return errno == ELOOP ? SystemError{Condition::AccessDenied, 0} : PathErrorOf(errno, name);
  }
  struct stat opened;
  if (Calls().fstat(fd, &opened) != 0) {
    const SystemError error = LastOutputError();
    Calls().close(fd);
    return error;
  }
  if (!IsOwnFile(opened)) {
    Calls().close(fd);
    return {Condition::AccessDenied, 0};
  }
  if (const SystemError error = LockOrClose(fd)) return error;
  // Removed or replaced since it was opened (its run ended meanwhile): none there now.
  struct stat named;
  if (Calls().lstat(name.c_str(), &named) != 0 || !SameFile(opened, named)) {
    Calls().close(fd);
    return {Condition::NotFound, 0};
  }
  file.value = fd;
  identity = {static_cast<std::uint64_t>(opened.st_dev),
              static_cast<std::uint64_t>(opened.st_ino)};
  return kNoError;
}

SystemError SyncFolderOf(std::string_view path) {
  const std::string folder = FolderOf(path);
  int fd;
  fd = OpenRetried(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return LastOutputError();
  int done;
  do {
    done = Calls().fsync(fd);
  } while (done != 0 && errno == EINTR);
  const int error = errno;
  Calls().close(fd);
  // Some file systems cannot sync a folder at all (EINVAL): their renames are as safe as they get.
  return done == 0 || error == EINVAL ? kNoError : ErrorOf(error);
}

void CloseTemporary(File file) { Calls().close(static_cast<int>(file.value)); }

SystemError FindHeldLock(std::string_view path, std::uint64_t offset, std::uint64_t length,
                         bool& held) {
  held = false;
  if (!IsPassablePath(path)) return UnpassablePath(path);
  const std::string name(path);
  int fd;
  fd = OpenRetried(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return PathErrorOf(errno, name);
  // A write lock is refused by any lock of another process: the one F_GETLK describes. This
  // process's own locks never count; it holds none on a file it has not written.
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  SystemError error;
  if (Calls().getLock(fd, &lock) != 0) {
    error = LastOutputError();
  } else {
    held = lock.l_type != F_UNLCK;
  }
  Calls().close(fd);
  return error;
}

namespace {

// open(2) as CheckedLibraryOpen describes it; a failure as open's, with its errno.
int CheckedOpen(const char* path, int flags, int mode) {
  const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0;
  // Never waiting: SQLite opens a file again for reading where it may not write it, and a FIFO
  // there would hold that open too.
  const int extra = (writing ? O_NOFOLLOW : 0) | O_NONBLOCK | O_CLOEXEC;
  const int fd = Calls().open(path, flags | extra, static_cast<mode_t>(mode));
  if (fd < 0) return fd;
  struct stat opened;
  int error = 0;
  if (Calls().fstat(fd, &opened) != 0) {
    error = errno;
  } else if (!writing) {
    // A folder is read for its entries (SQLite syncs one); a FIFO or a device is no file.
    if (!S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode)) error = EACCES;
  } else if (!S_ISREG(opened.st_mode) || opened.st_uid != Calls().geteuid() ||
             opened.st_nlink != 1) {
    // Others may write it where the user's umask lets them, as they may any file of the
    // user's: the owner and the single name keep the library's writes in the user's own file.
    error = EACCES;
  }
  if (error == 0 && Calls().setFileFlags(fd, flags & O_APPEND) != 0) error = errno;
  if (error == 0) return fd;
  Calls().close(fd);
  errno = error;
  return -1;
}

}  // namespace

LibraryOpenCall CheckedLibraryOpen() {
  return {"open", reinterpret_cast<void (*)()>(&CheckedOpen)};
}

void ExitProcess(int status) { ::_exit(status); }

SystemError ListFolder(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  const std::string folder(path);
  DIR* const listing = Calls().opendir(folder.c_str());
  if (listing == nullptr) return PathErrorOf(errno, folder);
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* const entry = Calls().readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A link is what it leads to; an entry that vanished meanwhile, or a broken link, is none.
    struct stat info;
    if (Calls().stat((prefix + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
      names.push_back(name);
    }
  }
  Calls().closedir(listing);
  if (error != 0) names.clear();
  std::sort(names.begin(), names.end());
  return error != 0 ? ErrorOf(error) : kNoError;
}

std::vector<ProgramArgument> ExpandedProgramArguments(int argc, char** argv) {
  std::vector<ProgramArgument> arguments;
  for (const std::string& text : ProgramArguments(argc, argv)) {
    const std::size_t nameStart = text.find_last_of('/') + 1;  // npos + 1 is 0
    struct stat info;
    const bool unmatched = text.find_first_of("*?", nameStart) != std::string::npos &&
                           Calls().stat(text.c_str(), &info) != 0 && errno == ENOENT;
    arguments.push_back({text, unmatched});
  }
  return arguments;
}

bool IsRegularFile(File file) {
  struct stat info;
  return Calls().fstat(static_cast<int>(file.value), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace veltra::platform

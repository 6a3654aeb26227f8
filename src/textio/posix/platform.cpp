// POSIX backend of the platform layer. Only generic POSIX code lives here, with three exceptions:
// ModuleName asks Linux's /proc for the program's file and, on a system without it, gives the
// name the program passes; ProcessorCount asks Linux's sched_getaffinity for the processors the
// process may use and, where that fails, counts the processors online; StartWriteOut is Linux's
// sync_file_range and nothing elsewhere. Every system call that can fail goes through the table of
// system_calls.h; only _exit, which cannot, is made directly, and raise, with which the
// interruption handler ends the process.
#include "textio/platform.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "textio/posix/system_calls.h"

namespace veltra::platform {

namespace posix_detail {

namespace {
int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int StatPath(const char* path, struct stat* info) { return ::stat(path, info); }
int StatFile(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileFlags(int fd, int command) { return ::fcntl(fd, command); }
int SyncFileRange(int fd, off_t offset, off_t length, unsigned int flags) {
#ifdef __linux__
  return ::sync_file_range(fd, offset, length, flags);
#else
  (void)fd, (void)offset, (void)length, (void)flags;
  return 0;
#endif
}
}  // namespace

SystemCalls SystemsOwnCalls() {
  return {OpenFile,   ::read,   ::write,   ::close,  StatPath,
          StatFile,   ::poll,   FileFlags, ::dup2,   ::isatty,
          ::readlink, ::rename, ::unlink,  ::signal, ::sched_getaffinity,
          ::sysconf,  SyncFileRange, ::opendir, ::readdir, ::closedir};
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

SystemError OpenPath(std::string_view path, int flags, File& file) {
  if (!IsPassablePath(path)) return kInvalidName;
  const std::string name(path);
  int fd;
  do {
    fd = Calls().open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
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
}

void UseUtf8Text() {}  // paths and text go to the system as the bytes they are

SystemError OpenForReading(std::string_view path, File& file) {
  if (const SystemError error = OpenPath(path, O_RDONLY, file)) return error;
  // A folder opens for reading on POSIX, where Windows refuses it: it is no file to read.
  struct stat info;
  if (Calls().fstat(static_cast<int>(file.value), &info) == 0 && S_ISDIR(info.st_mode)) {
    Calls().close(static_cast<int>(file.value));
    file.value = -1;
    return {Condition::IsFolder, 0};
  }
  return kNoError;
}

SystemError CreateForWriting(std::string_view path, File& file) {
  return OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

SystemError CreateNewForWriting(std::string_view path, File& file) {
  return OpenPath(path, O_WRONLY | O_CREAT | O_EXCL, file);  // EEXIST: FileExists
}

SystemError CheckReplaceable(std::string_view path) {
  if (!IsPassablePath(path)) return kInvalidName;
  struct stat info;
  if (Calls().stat(std::string(path).c_str(), &info) != 0) return kNoError;  // nothing to replace
  return S_ISDIR(info.st_mode) ? SystemError{Condition::IsFolder, 0} : kNoError;
}

namespace {

// A file to remove on an interruption. The handler reads a slot's path only through `path`,
// which is null while the storage is written (and allocated, for a path longer than it held
// before), so that the handler, on whatever thread the signal comes, never reads a path half
// written.
struct InterruptSlot {
  std::string storage;
  std::atomic<const char*> path{nullptr};
};
InterruptSlot gInterruptSlots[kInterruptSlots];

// The signal's handler: removes the slots' files, then lets the signal end the process as it
// would have without the handler.
void RemoveAndEnd(int number) {
  for (InterruptSlot& slot : gInterruptSlots) {
    if (const char* path = slot.path.load(std::memory_order_acquire)) Calls().unlink(path);
  }
  Calls().signal(number, SIG_DFL);
  ::raise(number);
}

void InstallInterruptHandling() {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start (a program started in the background by a shell, or
    // under nohup) stays ignored.
    if (Calls().signal(number, RemoveAndEnd) == SIG_IGN) Calls().signal(number, SIG_IGN);
  }
}

}  // namespace

void RemoveOnInterrupt(int slot, std::string_view path) {
  static const bool installed = (InstallInterruptHandling(), true);
  (void)installed;
  InterruptSlot& entry = gInterruptSlots[slot];
  entry.path.store(nullptr, std::memory_order_release);
  // A path no file can have was never created, and has nothing to remove.
  if (path.empty() || !IsPassablePath(path)) return;
  entry.storage.assign(path);
  entry.path.store(entry.storage.c_str(), std::memory_order_release);
}

bool IdentityOf(std::string_view path, FileIdentity& identity) {
  if (!IsPassablePath(path)) return false;
  struct stat info;
  if (Calls().stat(std::string(path).c_str(), &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

SystemError ReplaceFile(std::string_view from, std::string_view to) {
  if (!IsPassablePath(from) || !IsPassablePath(to)) return kInvalidName;
  const std::string source(from), target(to);
  if (Calls().rename(source.c_str(), target.c_str()) == 0) return kNoError;
  const int error = errno;
  // ENOENT is a missing folder on either path, or else a missing file to be renamed.
  if (error == ENOENT && !ParentFolderExists(target)) return {Condition::FolderNotFound, error};
  return PathErrorOf(error, source);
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

int ProcessorCount() {
  cpu_set_t set;
  if (Calls().schedGetAffinity(0, sizeof set, &set) == 0) {
    return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
  }
  // More processors than a cpu_set_t holds (EINVAL), or a system without affinities.
  const long online = Calls().sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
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
  for (const std::string& text : ProgramArguments(argc, argv)) arguments.push_back({text, false});
  return arguments;
}

bool IsRegularFile(File file) {
  struct stat info;
  return Calls().fstat(static_cast<int>(file.value), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace veltra::platform

// POSIX backend of the platform layer. Only generic POSIX code lives here, with three exceptions:
// ModuleName asks Linux's /proc for the program's file and, on a system without it, gives the
// program's own name; ProcessorCount asks Linux's sched_getaffinity for the processors the process
// may use and, where that fails, counts the processors online; StartWriteOut is Linux's
// sync_file_range and nothing elsewhere. Every system call that can fail goes through the table of
// system_calls.h; only _exit, which cannot, is made directly, and raise, with which the
// interruption handler ends the process.
#include "textio/platform.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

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
          ::sysconf,  SyncFileRange};
}

SystemCalls& Calls() {
  static SystemCalls calls = SystemsOwnCalls();
  return calls;
}

}  // namespace posix_detail

namespace {

using posix_detail::Calls;

bool gStdoutUsable = true;

// ENOENT means code 2 when the file's folder exists and code 3 when a folder on the path is
// missing.
bool ParentFolderExists(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current working folder
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info;
  return Calls().stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int CodeForOpenErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: return ParentFolderExists(path) ? kFileNotFound : kInvalidPath;
    case ENOTDIR: return kInvalidPath;
    case EEXIST: return kFileExists;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kAccessDenied;
    default: return error;
  }
}

// No file name holds a NUL, and the system would take the path as ending there: another file.
bool IsPassablePath(std::string_view path) {
  return path.size() <= kMaxPathLength && path.find('\0') == std::string_view::npos;
}

int OpenPath(std::string_view path, int flags, File& file) {
  if (!IsPassablePath(path)) return kInvalidPath;
  const std::string name(path);
  int fd;
  do {
    fd = Calls().open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return CodeForOpenErrno(errno, name);
  file.value = fd;
  return 0;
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

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = Calls().write(fd, data, size);
    if (done < 0) {
      const int error = errno;
      if (error == EINTR || (MustWait(error) && AwaitReady(fd, POLLOUT))) continue;
      return error;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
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

int OpenForReading(std::string_view path, File& file) {
  const int code = OpenPath(path, O_RDONLY, file);
  if (code != 0) return code;
  // A folder opens for reading on POSIX; the converter treats it as access denied.
  struct stat info;
  if (Calls().fstat(static_cast<int>(file.value), &info) == 0 && S_ISDIR(info.st_mode)) {
    Calls().close(static_cast<int>(file.value));
    file.value = -1;
    return kAccessDenied;
  }
  return 0;
}

int CreateForWriting(std::string_view path, File& file) {
  return OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int CreateNewForWriting(std::string_view path, File& file) {
  return OpenPath(path, O_WRONLY | O_CREAT | O_EXCL, file);  // EEXIST: kFileExists
}

int CheckReplaceable(std::string_view path) {
  if (!IsPassablePath(path)) return kInvalidPath;
  struct stat info;
  if (Calls().stat(std::string(path).c_str(), &info) != 0) return 0;  // nothing to replace
  return S_ISDIR(info.st_mode) ? kAccessDenied : 0;
}

namespace {

// A file to remove on an interruption. The handler reads a slot only while `set` is true, and
// a slot is written only while it is false, so that the handler, on whatever thread the signal
// comes, never reads a path half written.
struct InterruptSlot {
  char path[kMaxPathLength + 1];
  std::atomic<bool> set{false};
};
InterruptSlot gInterruptSlots[kInterruptSlots];

// The signal's handler: removes the slots' files, then lets the signal end the process as it
// would have without the handler.
void RemoveAndEnd(int number) {
  for (InterruptSlot& slot : gInterruptSlots) {
    if (slot.set.load(std::memory_order_acquire)) Calls().unlink(slot.path);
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
  entry.set.store(false, std::memory_order_release);
  // A path no file can have was never created, and has nothing to remove.
  if (path.empty() || !IsPassablePath(path)) return;
  std::memcpy(entry.path, path.data(), path.size());
  entry.path[path.size()] = '\0';
  entry.set.store(true, std::memory_order_release);
}

bool IdentityOf(std::string_view path, FileIdentity& identity) {
  if (!IsPassablePath(path)) return false;
  struct stat info;
  if (Calls().stat(std::string(path).c_str(), &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

int ReplaceFile(std::string_view from, std::string_view to) {
  if (!IsPassablePath(from) || !IsPassablePath(to)) return kInvalidPath;
  const std::string source(from), target(to);
  if (Calls().rename(source.c_str(), target.c_str()) == 0) return 0;
  const int error = errno;
  // ENOENT is a missing folder on either path (3), or else a missing file to be renamed (2).
  if (error == ENOENT && !ParentFolderExists(target)) return kInvalidPath;
  return CodeForOpenErrno(error, source);
}

int RemoveFile(std::string_view path) {
  if (!IsPassablePath(path)) return kInvalidPath;
  const std::string name(path);
  if (Calls().unlink(name.c_str()) == 0) return 0;
  return CodeForOpenErrno(errno, name);  // a folder gives EISDIR or EPERM: access denied
}

bool IsFolder(std::string_view path) {
  if (!IsPassablePath(path)) return false;
  struct stat info;
  return Calls().stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  for (;;) {
    const int fd = static_cast<int>(file.value);
    const ssize_t done = Calls().read(fd, buffer, capacity);
    if (done >= 0) {
      got = static_cast<std::size_t>(done);
      return 0;
    }
    const int error = errno;
    if (error != EINTR && !(MustWait(error) && AwaitReady(fd, POLLIN))) return error;
  }
}

int Write(File file, const char* data, std::size_t size) {
  return WriteAll(static_cast<int>(file.value), data, size);
}

int Close(File file) {
  // close() is not retried on EINTR: the descriptor is released either way on Linux.
  if (Calls().close(static_cast<int>(file.value)) != 0 && errno != EINTR) return errno;
  return 0;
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

int WriteConsoleText(const char* data, std::size_t size, StreamKind kind) {
  if (kind == StreamKind::Missing) return kNoUsableOutput;
  const int error = WriteAll(1, data, size);
  // A standard output that was closed or cannot take text at all is "no usable standard output".
  return error == EBADF ? kNoUsableOutput : error;
}

void WriteErrorReport(std::string_view text) {
  (void)WriteAll(2, text.data(), text.size());
}

bool StandardErrorIsTerminal() { return Calls().isatty(2) != 0; }

// Bytes are bytes: the same as the error report.
void WriteStandardError(std::string_view text) { WriteErrorReport(text); }

// strerror cannot fail: for a number it does not know it gives "Unknown error N".
std::string ErrorText(int code) { return std::strerror(code); }

// A terminal outlives the programs started in it: there is never a window to keep open.
bool IsOnlyProcessOnConsole() { return false; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc < 2) return {};  // the program's name alone, or not even that
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ModuleName() {
  char path[PATH_MAX];
  const ssize_t length = Calls().readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "VELTRA_2_CSV";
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

bool IsRegularFile(File file) {
  struct stat info;
  return Calls().fstat(static_cast<int>(file.value), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace veltra::platform

// POSIX backend of the platform layer. Only generic POSIX code lives here.
#include "textio/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>


namespace veltra::platform {

namespace {

bool g_stdoutUsable = true;

// ENOENT means code 2 when the file's folder exists and code 3 when a folder on the path is
// missing.
bool ParentFolderExists(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current working folder
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info;
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int CodeForOpenErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: return ParentFolderExists(path) ? 2 : 3;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    default: return error;
  }
}

int OpenPath(std::string_view path, int flags, File& file) {
  // No file name holds a NUL, and the system would take the path as ending there: another file.
  if (path.size() > kMaxPathLength || path.find('\0') != std::string_view::npos) return 3;
  const std::string name(path);
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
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
    const int ready = ::poll(&entry, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool MustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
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
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (fd == 1) g_stdoutUsable = false;
      const int placeholder = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (placeholder >= 0 && placeholder != fd) {
        ::dup2(placeholder, fd);
        ::close(placeholder);
      }
    }
  }
  // A write to a pipe that nobody reads any more, or beyond the limit on a file's size, must fail
  // like any other write, with its error number (EPIPE, EFBIG), and so stop the run with the
  // report: by default the system would end the process on the spot, without one.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int OpenForReading(std::string_view path, File& file) {
  const int code = OpenPath(path, O_RDONLY, file);
  if (code != 0) return code;
  // A folder opens for reading on POSIX; the converter treats it as access denied.
  struct stat info;
  if (::fstat(static_cast<int>(file.value), &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(static_cast<int>(file.value));
    file.value = -1;
    return 5;
  }
  return 0;
}

int CreateForWriting(std::string_view path, File& file) {
  return OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  for (;;) {
    const int fd = static_cast<int>(file.value);
    const ssize_t done = ::read(fd, buffer, capacity);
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
  if (::close(static_cast<int>(file.value)) != 0 && errno != EINTR) return errno;
  return 0;
}

File StandardInput() { return File{0}; }
File StandardOutput() { return File{1}; }

StreamKind StandardOutputKind() {
  if (!g_stdoutUsable) return StreamKind::Missing;
  return ::isatty(1) ? StreamKind::Console : StreamKind::Redirected;
}

int WriteConsoleText(const char* data, std::size_t size, StreamKind kind) {
  if (kind == StreamKind::Missing) return 105;
  const int error = WriteAll(1, data, size);
  // A standard output that was closed or cannot take text at all is "no usable standard output".
  return error == EBADF ? 105 : error;
}

void WriteErrorReport(std::string_view text) {
  (void)WriteAll(2, text.data(), text.size());
}

std::string ModuleName() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "VELTRA_2_CSV";
  const std::string full(path, static_cast<std::size_t>(length));
  return full.substr(full.find_last_of('/') + 1);
}

int ProcessorCount() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void ExitProcess(int status) { ::_exit(status); }

}  // namespace veltra::platform

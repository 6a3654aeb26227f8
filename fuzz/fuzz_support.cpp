#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "textio/check_io.h"

// The sanitizer options every target needs, set by the targets themselves so that running one
// by hand finds what the scripted runs find, and nothing else. The quarantine of freed memory is
// kept at 16 MiB instead of 256: fuzz_conversion_run forks a child per run, the child starts
// with this process's resident memory, and Linux keeps that in the child's peak across the exec,
// so a full default quarantine alone would break the memory property of the run. Options given
// in ASAN_OPTIONS or UBSAN_OPTIONS still override these.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

namespace veltra {

namespace fuzz {

namespace {
// The targets' failure stop: a pass that stops throws, so the target sees the failure and what
// the pass had written until then.
[[noreturn]] void ThrowRunStopped(const Failure& failure, std::uint32_t location) {
  throw RunStopped{failure, location};
}
}  // namespace

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    // TMPDIR first (the fuzz script points it at a folder it removes afterwards), then memory.
    const char* base = std::getenv("TMPDIR");
    struct stat info;
    if ((base == nullptr || *base == '\0') && ::stat("/dev/shm", &info) == 0 &&
        S_ISDIR(info.st_mode)) {
      base = "/dev/shm";
    }
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string path = std::string(base) + "/veltra-fuzz-" + std::to_string(::getpid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      std::perror(path.c_str());
      std::abort();
    }
    return path;
  }();
  return folder;
}

std::string ScratchFile(std::string_view name) { return ScratchFolder() + "/" + std::string(name); }

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0, "cannot create %s", path.c_str());
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    FUZZ_CHECK(done > 0, "cannot write %s", path.c_str());
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  ::close(fd);
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

std::string Printable(std::string_view bytes, std::size_t limit) {
  std::string text = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' || c == '"') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      text += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  text += bytes.size() > limit ? "\"..." : "\"";
  return text;
}

}  // namespace fuzz
}  // namespace veltra

// Every target installs the throwing stop before its first input (libFuzzer calls this once).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  veltra::InstallFailureStop(veltra::fuzz::ThrowRunStopped);
  return 0;
}

// What the fuzz targets share: a check that stops the fuzzer with a message, a scratch folder of
// the process, whole-file reads and writes, and the failure stop made catchable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textio/failure.h"

// A property that does not hold: print what was seen and abort, which libFuzzer reports as a
// crash and saves the input for.
#define FUZZ_CHECK(condition, ...)                                                            \
  do {                                                                                        \
    if (!(condition)) [[unlikely]] {                                                          \
      std::fprintf(stderr, "\n%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, "" __VA_ARGS__);                                                   \
      std::fputc('\n', stderr);                                                               \
      std::abort();                                                                           \
    }                                                                                         \
  } while (false)

namespace veltra::fuzz {

// The failure stop of the targets that run a pass in-process throws this instead of ending the
// process, so the target can look at the state the stop left. Each target installs that stop
// (fuzz_support.cpp) before its first input.
struct RunStopped {
  Failure failure;
  std::uint32_t location;
};

// A folder of this process under $TMPDIR (else /dev/shm, else /tmp), made on first use.
const std::string& ScratchFolder();
std::string ScratchFile(std::string_view name);

void WriteWholeFile(const std::string& path, std::string_view bytes);
std::string ReadWholeFile(const std::string& path);

// The bytes as C string literal text, for messages.
std::string Printable(std::string_view bytes, std::size_t limit = 400);

}  // namespace veltra::fuzz

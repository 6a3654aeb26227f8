#include "textio/check_io.h"

#include <cstdlib>
#include <string_view>

#include "textio/platform.h"

namespace veltra {

namespace {
FailureStop gStop = nullptr;
}  // namespace

void InstallFailureStop(FailureStop stop) { gStop = stop; }

void StopRun(const Failure& failure, std::uint32_t location) {
  if (gStop != nullptr) gStop(failure, location);
  // A stop that returns, or none at all: a fault of the program, never of its input.
  platform::WriteErrorReport("no failure stop installed, or it returned\r\n");
  std::abort();
}

std::uint32_t CheckSiteLocation(const CheckSite& site) {
  // FNV-1a of the file's own name (not its folder, which depends on where it was built).
  std::string_view file = site.file;
  const std::size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  const std::uint32_t fileId = (hash >> 16) ^ (hash & 0xFFFFu);
  return (fileId << 16) | (site.line & 0xFFFFu);
}

}  // namespace veltra

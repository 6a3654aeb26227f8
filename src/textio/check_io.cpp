#include "textio/check_io.h"

#include <string_view>

namespace veltra {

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

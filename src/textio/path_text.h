// How the text of a path is cut on this system: the separators a path may hold between its
// parts, the one the programs write, and a path's last part. Windows takes `\`, `/` and the `:`
// of a drive (`C:name`); POSIX only `/`.
#pragma once

#include <string>
#include <string_view>

namespace veltra::platform {

#if defined(_WIN32)
inline constexpr std::string_view kPathSeparators = "/\\:";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr char kPathSeparator = '/';
#endif

// The last part of `path`: the file's name without its folder (the whole path where it has no
// separator).
inline std::string FileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of(kPathSeparators);
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace veltra::platform

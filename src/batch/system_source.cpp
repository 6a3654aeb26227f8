#include "batch/system_source.h"

#include <charconv>
#include <cstdint>

#include "batch/failure_text.h"
#include "textio/platform.h"

namespace veltra::batch {

namespace {

constexpr std::size_t kMaxSystemFile = 1024 * 1024;

// The last NAME.prj's bytes and what PROJ made of them: the exports of one project carry the
// same .prj, and identifying a system searches PROJ's database.
std::string gLastPrjBytes;
gpkg::SystemReading gLastPrjReading;

enum class FileRead { Read, Missing, Failed };

// The whole of a system's file; Failed with `error` (without the file's name) when it cannot be
// opened or read, or is longer than any system. Where `regularOnly` (a NAME.prj the program
// finds, which another user may have made a FIFO), a FIFO or a device fails as no regular file
// before it is read, whose reading could wait for as long as its writer likes; a file the user
// names (--crs FILE) may be a pipe.
FileRead ReadSystemFile(const std::string& path, std::string& bytes, std::string& error,
                        bool regularOnly) {
  platform::File file;
  if (const platform::SystemError failed = platform::OpenForReading(path, file)) {
    error = ConditionText(failed);
    // No file of that name that could be reached: none is there. (The export's own path, which
    // the .prj's shares, tells the user what else is wrong with it.)
    switch (failed.condition) {
      case platform::Condition::NotFound:
      case platform::Condition::FolderNotFound:
      case platform::Condition::NotAFolder:
      case platform::Condition::PathTooLong:
      case platform::Condition::InvalidName: return FileRead::Missing;
      default: return FileRead::Failed;
    }
  }
  if (regularOnly && !platform::IsRegularFile(file)) {
    platform::Close(file);
    error = ConditionText({platform::Condition::NotRegularFile, 0});
    return FileRead::Failed;
  }
  char buffer[16 * 1024];
  std::size_t got = 0;
  platform::SystemError failed;
  while (!(failed = platform::Read(file, buffer, sizeof buffer, got)) && got != 0) {
    bytes.append(buffer, got);
    if (bytes.size() > kMaxSystemFile) break;
  }
  platform::Close(file);
  if (failed) {
    error = ConditionText(failed);
    return FileRead::Failed;
  }
  if (bytes.size() > kMaxSystemFile) {
    error = "longer than 1 MiB, which no coordinate system is";
    return FileRead::Failed;
  }
  return FileRead::Read;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool SystemOfOption(const std::string& crs, gpkg::CoordinateSystem& system, std::string& error) {
  const std::size_t colon = crs.find(':');
  const std::string authority = Upper(crs.substr(0, colon == std::string::npos ? 0 : colon));
  if (authority == "EPSG" || authority == "ESRI") {
    std::int32_t code = 0;
    const char* const last = crs.data() + crs.size();
    const auto [end, failed] = std::from_chars(crs.data() + colon + 1, last, code);
    if (failed != std::errc() || end != last || code <= 0) {
      error = "option '--crs' takes " + authority + ":N with N a positive whole number, not '" +
              crs + "'";
      return false;
    }
    const gpkg::SystemReading reading = gpkg::SystemOfCode(authority, code);
    if (!reading.read) {
      // PROJ's database knows no such code; any other reason is that of the database itself
      // (no proj.db found, say).
      error = reading.reason == "crs not found"
                  ? "unknown coordinate system '" + crs + "'"
                  : "cannot read the coordinate system '" + crs + "': " + reading.reason;
      return false;
    }
    system = reading.system;
    return true;
  }
  std::string bytes;
  if (ReadSystemFile(crs, bytes, error, false) != FileRead::Read) {
    error = "cannot read the coordinate system of '--crs " + crs + "': " + error;
    return false;
  }
  const gpkg::SystemReading reading = gpkg::SystemOfText(bytes);
  if (!reading.read) {
    error = "cannot read the coordinate system of '--crs " + crs + "': " + reading.reason;
    return false;
  }
  system = reading.system;
  return true;
}

bool SystemOfPrj(const std::string& prjPath, gpkg::CoordinateSystem& system, std::string& error) {
  system = {};
  std::string bytes;
  switch (ReadSystemFile(prjPath, bytes, error, true)) {
    case FileRead::Missing: return true;
    case FileRead::Failed: error = prjPath + ": cannot read the coordinate system: " + error; return false;
    case FileRead::Read: break;
  }
  if (gLastPrjBytes.empty() || bytes != gLastPrjBytes) {
    gLastPrjReading = gpkg::SystemOfText(bytes);
    gLastPrjBytes = bytes;
  }
  const gpkg::SystemReading& reading = gLastPrjReading;
  if (!reading.read) {
    error = prjPath + ": cannot read the coordinate system: " + reading.reason;
    return false;
  }
  system = reading.system;
  return true;
}

}  // namespace veltra::batch

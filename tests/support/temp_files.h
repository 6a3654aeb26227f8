// Temporary folders and files for tests that go through the real platform layer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veltra::testing {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path path;
  std::string File(std::string_view name) const { return (path / name).string(); }
};

// The path of a file `length` bytes long inside `folder`, below folders of 100 characters that
// are made here as far as the system takes their paths, so that only the path's length stands
// between it and the system.
std::string DeepPath(const TempFolder& folder, std::size_t length);

void WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);

}  // namespace veltra::testing

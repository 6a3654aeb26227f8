#include "support/temp_files.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace veltra::testing {

namespace {

constexpr const char* kRootVariable = "VELTRA_TEST_ROOT";

// Every temporary folder of one test binary lives under one root. Death tests run their
// statement in a child that ends through the failure stop, without destructors, so its folders
// would stay behind; children inherit the root through the environment, and the process that
// made it removes it, with whatever the children left, at its exit.
std::filesystem::path gRoot;
pid_t gRootOwner = 0;

void RemoveRoot() {
  if (::getpid() != gRootOwner) return;  // a forked child leaves the root to its parent
  std::error_code ignored;
  std::filesystem::remove_all(gRoot, ignored);
}

const std::filesystem::path& Root() {
  if (gRoot.empty()) {
    if (const char* inherited = std::getenv(kRootVariable)) {
      gRoot = inherited;
    } else {
      gRoot = std::filesystem::temp_directory_path() /
               ("veltra-test-" + std::to_string(::getpid()));
      gRootOwner = ::getpid();
      ::setenv(kRootVariable, gRoot.c_str(), 1);
      std::atexit(RemoveRoot);
    }
  }
  return gRoot;
}

// Made before main, so that no death-test child is the first to ask for it.
const bool gRootMade = (Root(), true);

}  // namespace

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  path = Root() / (std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string DeepPath(const TempFolder& folder, std::size_t length) {
  std::string path = folder.path.string();
  // The last folder leaves room for a file name of at least 50 characters.
  while (path.size() + 1 + 100 + 1 + 50 <= length) {
    path += "/" + std::string(100, 'd');
    // Beyond the longest path the system takes no folder can be made: the system refuses the
    // path by its length, before it looks for folders.
    std::error_code beyondTheSystem;
    std::filesystem::create_directory(path, beyondTheSystem);
  }
  return path + "/" + std::string(length - path.size() - 1, 'f');
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace veltra::testing

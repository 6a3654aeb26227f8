// The Windows backend: how each system error becomes a failure code, with the calls made to fail
// or to answer as a test chooses through the backend's table of system calls; the code pages of
// paths and text; the file, console and argument functions of a batch program. Built by the
// Windows build only and run under wine (scripts/test.d/wine-e2e).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/replaced_call.h"
#include "textio/output_set.h"
#include "textio/platform.h"
#include "textio/windows/system_calls.h"

namespace veltra {
namespace {

namespace windows = platform::windows_detail;
using testing::ReplacedCall;

// What the failing calls below leave in GetLastError, and how often the system was asked about a
// path.
DWORD gInjectedError = 0;
int gCreateCalls = 0;

HANDLE WINAPI FailingCreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                HANDLE) {
  ++gCreateCalls;
  ::SetLastError(gInjectedError);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI FailingReadFile(HANDLE, LPVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
  *done = 0;
  ::SetLastError(gInjectedError);
  return FALSE;
}
BOOL WINAPI FailingWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
  *done = 0;
  ::SetLastError(gInjectedError);
  return FALSE;
}
BOOL WINAPI WriteFileTakingNothing(HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
  *done = 0;
  return TRUE;
}
BOOL WINAPI FailingCloseHandle(HANDLE) {
  ::SetLastError(gInjectedError);
  return FALSE;
}

// Opening and creating give CreateFileW's error number as it is: the first four are the
// converter's codes 2 to 5 by themselves, the others show as "I/O error n".
TEST(WindowsFailureCodes, OpenErrorsByNumber) {
  const struct Row {
    DWORD error;
    int code;
  } rows[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},  // a missing folder, or a file used as one
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 32},  // held open by a program that does not share it
      {ERROR_LOCK_VIOLATION, 33},
      {ERROR_INVALID_NAME, 123},
      {ERROR_NOT_READY, 21},  // a drive without its medium
  };
  ReplacedCall create(windows::Calls().createFile, FailingCreateFile);
  gCreateCalls = 0;
  for (const Row& row : rows) {
    gInjectedError = row.error;
    platform::File file;
    EXPECT_EQ(platform::OpenForReading("out\\reach.csv", file), row.code) << row.error;
    EXPECT_EQ(platform::CreateForWriting("out\\reach.csv", file), row.code) << row.error;
  }
  EXPECT_EQ(gCreateCalls, 2 * static_cast<int>(std::size(rows)));
}

// A path that no file can have is refused with code 3 before the system is asked; one of 259
// characters is asked for.
TEST(WindowsFailureCodes, PathsRefusedBeforeOpening) {
  ReplacedCall create(windows::Calls().createFile, FailingCreateFile);
  ReplacedCall move(windows::Calls().moveFileEx, [](LPCWSTR, LPCWSTR, DWORD) -> BOOL {
    ++gCreateCalls;
    return FALSE;
  });
  ReplacedCall remove(windows::Calls().deleteFile, [](LPCWSTR) -> BOOL {
    ++gCreateCalls;
    return FALSE;
  });
  ReplacedCall attributes(windows::Calls().getFileAttributes, [](LPCWSTR) -> DWORD {
    ++gCreateCalls;
    return FILE_ATTRIBUTE_DIRECTORY;
  });
  gCreateCalls = 0;
  gInjectedError = ERROR_FILE_NOT_FOUND;
  for (const std::string& path : {std::string(260, 'p'), std::string(4 * 259 + 1, 'p'),
                                  std::string("out\\dummy.out\0.csv", 18)}) {
    platform::File file;
    EXPECT_EQ(platform::OpenForReading(path, file), 3) << path.size();
    EXPECT_EQ(platform::CreateForWriting(path, file), 3) << path.size();
    EXPECT_EQ(platform::CreateNewForWriting(path, file), 3) << path.size();
    EXPECT_EQ(platform::ReplaceFile(path, "reach.csv"), 3) << path.size();
    EXPECT_EQ(platform::ReplaceFile("reach.csv.new", path), 3) << path.size();
    EXPECT_EQ(platform::RemoveFile(path), 3) << path.size();
    EXPECT_FALSE(platform::IsFolder(path)) << path.size();
  }
  EXPECT_EQ(gCreateCalls, 0);
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(std::string(259, 'p'), file), 2);
  EXPECT_EQ(gCreateCalls, 1);
}

// Reading, writing and closing give the error number as it is, but for a pipe whose writer has
// gone, which is the end of the data, and a write that takes nothing without an error.
TEST(WindowsFailureCodes, TransferErrorsByNumber) {
  ReplacedCall read(windows::Calls().readFile, FailingReadFile);
  ReplacedCall write(windows::Calls().writeFile, FailingWriteFile);
  ReplacedCall close(windows::Calls().closeHandle, FailingCloseHandle);
  const platform::File file{100};
  char buffer[16];
  std::size_t got = 99;

  gInjectedError = ERROR_BROKEN_PIPE;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  gInjectedError = ERROR_LOCK_VIOLATION;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), 33);
  gInjectedError = ERROR_DISK_FULL;
  EXPECT_EQ(platform::Write(file, "text", 4), 112);
  gInjectedError = ERROR_HANDLE_DISK_FULL;
  EXPECT_EQ(platform::Write(file, "text", 4), 39);
  gInjectedError = ERROR_INVALID_HANDLE;
  EXPECT_EQ(platform::Write(file, "text", 4), 6);  // a file: its own number
  EXPECT_EQ(platform::Close(file), 6);
  ReplacedCall writeNothing(windows::Calls().writeFile, WriteFileTakingNothing);
  EXPECT_EQ(platform::Write(file, "text", 4), ERROR_WRITE_FAULT);
}

// Console text: a missing standard output and one whose handle is not valid are "no usable
// standard output" (105); other errors keep their numbers.
TEST(WindowsFailureCodes, ConsoleTextErrors) {
  ReplacedCall write(windows::Calls().writeFile, FailingWriteFile);
  const struct Row {
    platform::StreamKind kind;
    DWORD error;
    int code;
  } rows[] = {
      {platform::StreamKind::Missing, 0, 105},
      {platform::StreamKind::Redirected, ERROR_INVALID_HANDLE, 105},
      {platform::StreamKind::Console, ERROR_INVALID_HANDLE, 105},
      {platform::StreamKind::Redirected, ERROR_NO_DATA, 232},  // the reading end of a pipe closed
      {platform::StreamKind::Redirected, ERROR_DISK_FULL, 112},
  };
  for (const Row& row : rows) {
    gInjectedError = row.error;
    EXPECT_EQ(platform::WriteConsoleText("Reading ", 8, row.kind), row.code) << row.error;
  }
}

// What kind of standard output the process has, from its handle, the handle's type, its console
// mode and an empty write.
HANDLE gStandardOutput;
DWORD gFileType;
DWORD gFileTypeError;
BOOL gHasConsoleMode;

HANDLE WINAPI GivenStandardHandle(DWORD) { return gStandardOutput; }
DWORD WINAPI GivenFileType(HANDLE) {
  ::SetLastError(gFileTypeError);
  return gFileType;
}
BOOL WINAPI GivenConsoleMode(HANDLE, LPDWORD mode) {
  *mode = 3;
  return gHasConsoleMode;
}

TEST(WindowsFailureCodes, KindOfStandardOutput) {
  const HANDLE some = reinterpret_cast<HANDLE>(std::intptr_t{0x40});
  const struct Row {
    HANDLE handle;
    DWORD type;
    DWORD typeError;
    BOOL consoleMode;
    DWORD emptyWriteError;  // 0: the empty write succeeds
    platform::StreamKind kind;
  } rows[] = {
      {nullptr, FILE_TYPE_DISK, 0, FALSE, 0, platform::StreamKind::Missing},
      {INVALID_HANDLE_VALUE, FILE_TYPE_DISK, 0, FALSE, 0, platform::StreamKind::Missing},
      {some, FILE_TYPE_UNKNOWN, ERROR_INVALID_HANDLE, FALSE, 0, platform::StreamKind::Missing},
      {some, FILE_TYPE_CHAR, 0, TRUE, 0, platform::StreamKind::Console},
      {some, FILE_TYPE_CHAR, 0, FALSE, 0, platform::StreamKind::Redirected},  // NUL, a COM port
      {some, FILE_TYPE_DISK, 0, FALSE, 0, platform::StreamKind::Redirected},
      {some, FILE_TYPE_PIPE, 0, FALSE, 0, platform::StreamKind::Redirected},
      {some, FILE_TYPE_DISK, 0, FALSE, ERROR_ACCESS_DENIED, platform::StreamKind::Missing},
      {some, FILE_TYPE_DISK, 0, FALSE, ERROR_INVALID_HANDLE, platform::StreamKind::Missing},
      {some, FILE_TYPE_DISK, 0, FALSE, ERROR_DISK_FULL, platform::StreamKind::Redirected},
  };
  ReplacedCall standardHandle(windows::Calls().getStdHandle, GivenStandardHandle);
  ReplacedCall fileType(windows::Calls().getFileType, GivenFileType);
  ReplacedCall consoleMode(windows::Calls().getConsoleMode, GivenConsoleMode);
  for (const Row& row : rows) {
    gStandardOutput = row.handle;
    gFileType = row.type;
    gFileTypeError = row.typeError;
    gHasConsoleMode = row.consoleMode;
    gInjectedError = row.emptyWriteError;
    ReplacedCall write(windows::Calls().writeFile,
                       row.emptyWriteError == 0 ? WriteFileTakingNothing : FailingWriteFile);
    EXPECT_EQ(platform::StandardOutputKind(), row.kind)
        << "type " << row.type << ", empty write error " << row.emptyWriteError;
  }
}

// The processor count is the number of bits in the process's affinity mask; where the system does
// not tell it, the writing pass runs on one processor.
TEST(WindowsPlatform, ProcessorCountFromTheAffinityMask) {
  static BOOL answered;
  static DWORD_PTR mask;
  ReplacedCall affinity(windows::Calls().getProcessAffinityMask,
                        [](HANDLE, PDWORD_PTR process, PDWORD_PTR system) -> BOOL {
                          *process = mask;
                          *system = ~DWORD_PTR{0};
                          if (!answered) ::SetLastError(ERROR_ACCESS_DENIED);
                          return answered;
                        });
  const struct {
    BOOL answered;
    DWORD_PTR mask;
    int count;
  } rows[] = {
      {TRUE, 0b1011, 3},
      {TRUE, 1, 1},
      {TRUE, ~DWORD_PTR{0}, 64},
      {TRUE, 0, 1},
      {FALSE, 0b1111, 1},
  };
  for (const auto& row : rows) {
    answered = row.answered;
    mask = row.mask;
    EXPECT_EQ(platform::ProcessorCount(), row.count) << row.answered << " " << row.mask;
  }
}

// What the calls below were given: the path, the second path, the creation disposition or the
// flags, and the text written.
std::wstring gPath;
std::wstring gSecondPath;
DWORD gDisposition;
std::string gWritten;
HANDLE gWrittenTo;

HANDLE WINAPI CreateFileGiven(LPCWSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                              DWORD, HANDLE) {
  ++gCreateCalls;
  gPath = path;
  gDisposition = disposition;
  return reinterpret_cast<HANDLE>(std::intptr_t{0x44});
}
BOOL WINAPI WriteFileKept(HANDLE handle, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED) {
  gWrittenTo = handle;
  gWritten.append(static_cast<const char*>(data), size);
  *done = size;
  return TRUE;
}

// A file created new is asked for with CREATE_NEW, and its existing name comes back as
// kFileExists (ERROR_FILE_EXISTS); creating a table still replaces what is there.
TEST(WindowsPlatform, CreateNewAsksForANewFile) {
  ReplacedCall create(windows::Calls().createFile, CreateFileGiven);
  platform::File file;
  EXPECT_EQ(platform::CreateNewForWriting("out\\reach.csv.new", file), 0);
  EXPECT_EQ(gPath, L"out\\reach.csv.new");
  EXPECT_EQ(gDisposition, static_cast<DWORD>(CREATE_NEW));
  EXPECT_EQ(file.value, 0x44);
  EXPECT_EQ(platform::CreateForWriting("out\\reach.csv", file), 0);
  EXPECT_EQ(gDisposition, static_cast<DWORD>(CREATE_ALWAYS));

  ReplacedCall failing(windows::Calls().createFile, FailingCreateFile);
  gInjectedError = ERROR_FILE_EXISTS;
  EXPECT_EQ(platform::CreateNewForWriting("out\\reach.csv.new", file), platform::kFileExists);
}

// Replacing renames with MOVEFILE_REPLACE_EXISTING alone (no copy to another drive) and gives
// the error number as it is; removing and the folder test go by the path's wide name.
TEST(WindowsPlatform, ReplaceRemoveAndFolderThroughTheSystem) {
  static DWORD flags;
  ReplacedCall move(windows::Calls().moveFileEx, [](LPCWSTR from, LPCWSTR to, DWORD given) -> BOOL {
    gPath = from;
    gSecondPath = to;
    flags = given;
    ::SetLastError(gInjectedError);
    return gInjectedError == 0;
  });
  ReplacedCall remove(windows::Calls().deleteFile, [](LPCWSTR path) -> BOOL {
    gPath = path;
    ::SetLastError(gInjectedError);
    return gInjectedError == 0;
  });
  const DWORD errors[] = {0,
                          ERROR_FILE_NOT_FOUND,
                          ERROR_PATH_NOT_FOUND,
                          ERROR_ACCESS_DENIED,  // `to` is a folder or read-only
                          ERROR_NOT_SAME_DEVICE,
                          ERROR_SHARING_VIOLATION};
  for (const DWORD error : errors) {
    gInjectedError = error;
    EXPECT_EQ(platform::ReplaceFile("out\\reach.csv.new", "out\\reach.csv"),
              static_cast<int>(error));
    EXPECT_EQ(gPath, L"out\\reach.csv.new");
    EXPECT_EQ(gSecondPath, L"out\\reach.csv");
    EXPECT_EQ(flags, static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(platform::RemoveFile("out\\reach.csv"), static_cast<int>(error));
  }

  static DWORD attributes;
  ReplacedCall attributesOf(windows::Calls().getFileAttributes, [](LPCWSTR path) -> DWORD {
    gPath = path;
    return attributes;
  });
  const struct {
    DWORD attributes;
    bool folder;
  } rows[] = {
      {FILE_ATTRIBUTE_DIRECTORY, true},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true},
      {FILE_ATTRIBUTE_NORMAL, false},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, false},
      {INVALID_FILE_ATTRIBUTES, false},  // nothing of that name, or no way to it
  };
  for (const auto& row : rows) {
    attributes = row.attributes;
    EXPECT_EQ(platform::IsFolder("out"), row.folder) << row.attributes;
    EXPECT_EQ(gPath, L"out");
  }
}

// The same under wine, on its file system: a temporary file beside a table, created new,
// renamed over the table and removed; a folder is a folder and no file.
TEST(WindowsPlatform, FileCreatedNewReplacesTheTable) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("veltra-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string table = (folder / "reach.csv").string();
  const std::string temporary = (folder / "reach.csv.new").string();
  std::ofstream(table, std::ios::binary) << "old\n";

  platform::File file;
  ASSERT_EQ(platform::CreateNewForWriting(temporary, file), 0);
  EXPECT_EQ(platform::Write(file, "new\n", 4), 0);
  EXPECT_EQ(platform::Close(file), 0);
  EXPECT_EQ(platform::CreateNewForWriting(temporary, file), platform::kFileExists);
  EXPECT_EQ(platform::CreateNewForWriting(table, file), platform::kFileExists);
  EXPECT_EQ(platform::ReplaceFile(temporary, table), 0);
  std::string text;
  std::getline(std::ifstream(table, std::ios::binary), text);
  EXPECT_EQ(text, "new");
  EXPECT_EQ(platform::ReplaceFile(temporary, table), platform::kFileNotFound);

  EXPECT_TRUE(platform::IsFolder(folder.string()));
  EXPECT_FALSE(platform::IsFolder(table));
  EXPECT_FALSE(platform::IsFolder(temporary));
  EXPECT_EQ(platform::RemoveFile(folder.string()), platform::kAccessDenied);
  EXPECT_EQ(platform::RemoveFile(table), 0);
  EXPECT_EQ(platform::RemoveFile(table), platform::kFileNotFound);
  std::filesystem::remove_all(folder);
}

// A table with the read-only attribute is not replaced (5), and the rename is not asked for:
// Windows would refuse it, wine would not.
TEST(WindowsPlatform, ReadOnlyTableIsNotReplaced) {
  static DWORD attributes;
  static int moves;
  ReplacedCall attributesOf(windows::Calls().getFileAttributes,
                            [](LPCWSTR) -> DWORD { return attributes; });
  ReplacedCall move(windows::Calls().moveFileEx, [](LPCWSTR, LPCWSTR, DWORD) -> BOOL {
    ++moves;
    return TRUE;
  });
  const struct {
    DWORD attributes;
    int code;
  } rows[] = {
      {FILE_ATTRIBUTE_READONLY, platform::kAccessDenied},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, platform::kAccessDenied},
      {FILE_ATTRIBUTE_ARCHIVE, 0},
      {INVALID_FILE_ATTRIBUTES, 0},  // no table yet
  };
  for (const auto& row : rows) {
    attributes = row.attributes;
    moves = 0;
    EXPECT_EQ(platform::ReplaceFile("out\\reach.csv.tmp", "out\\reach.csv"), row.code)
        << row.attributes;
    EXPECT_EQ(moves, row.code == 0 ? 1 : 0) << row.attributes;
  }
}

// The same under wine, on its file system, where a table without write rights has the read-only
// attribute; with them back it is replaced.
TEST(WindowsPlatform, ReadOnlyTableOnTheFileSystemIsNotReplaced) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-read-only-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path table = folder / "reach.csv";
  const std::filesystem::path temporary = folder / "reach.csv.tmp";
  std::ofstream(table, std::ios::binary) << "old\n";
  std::ofstream(temporary, std::ios::binary) << "new\n";
  std::filesystem::permissions(table, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);

  EXPECT_EQ(platform::ReplaceFile(temporary.string(), table.string()), platform::kAccessDenied);
  std::string text;
  std::getline(std::ifstream(table, std::ios::binary), text);
  EXPECT_EQ(text, "old");
  std::filesystem::permissions(table, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(platform::ReplaceFile(temporary.string(), table.string()), 0);
  std::filesystem::remove_all(folder);
}

// A file or folder has one identity whatever path names it (letter case, "." and "..", either
// separator); a table that cannot be replaced tells so before the rename: a folder, a read-only
// file, a file held open without letting it be deleted.
TEST(WindowsPlatform, IdentitiesAndTablesThatCannotBeReplaced) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-identity-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder / "sub");
  const std::string f = folder.string();
  std::ofstream(folder / "reach.csv", std::ios::binary) << "old\n";
  std::ofstream(folder / "other.csv", std::ios::binary) << "old\n";

  platform::FileIdentity one, same, other;
  ASSERT_TRUE(platform::IdentityOf(f + "\\reach.csv", one));
  for (const std::string& path : {f + "\\REACH.CSV", f + "\\.\\reach.csv",
                                  f + "\\sub\\..\\reach.csv", f + "/reach.csv"}) {
    ASSERT_TRUE(platform::IdentityOf(path, same)) << path;
    EXPECT_EQ(same, one) << path;
  }
  ASSERT_TRUE(platform::IdentityOf(f + "\\other.csv", other));
  EXPECT_NE(other, one);
  ASSERT_TRUE(platform::IdentityOf(f, same));  // a folder
  EXPECT_NE(same, one);
  EXPECT_FALSE(platform::IdentityOf(f + "\\missing.csv", same));

  EXPECT_EQ(platform::CheckReplaceable(f + "\\reach.csv"), 0);
  EXPECT_EQ(platform::CheckReplaceable(f + "\\missing.csv"), 0);
  EXPECT_EQ(platform::CheckReplaceable(f + "\\sub"), platform::kAccessDenied);
  const std::wstring held = (folder / "reach.csv").wstring();
  const HANDLE holder = ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_NE(platform::CheckReplaceable(f + "\\reach.csv"), 0);
  ::CloseHandle(holder);
  EXPECT_EQ(platform::CheckReplaceable(f + "\\reach.csv"), 0);
  std::filesystem::permissions(folder / "other.csv", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(platform::CheckReplaceable(f + "\\other.csv"), platform::kAccessDenied);
  std::filesystem::permissions(folder / "other.csv", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  std::filesystem::remove_all(folder);
}

// The console's interruption handler deletes the files listed, a temporary table that this
// process still holds open among them (gone once it is closed), and leaves the system's own
// handling to end the process; a file taken off the list stays.
TEST(WindowsPlatform, InterruptionDeletesTheListedFiles) {
  static PHANDLER_ROUTINE handler = nullptr;
  ReplacedCall control(windows::Calls().setConsoleCtrlHandler,
                       [](PHANDLER_ROUTINE routine, BOOL add) -> BOOL {
                         if (add) handler = routine;
                         return TRUE;
                       });
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-interrupt-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string held = (folder / "reach.csv.tmp").string();
  const std::string kept = (folder / "reach.xyz.tmp").string();
  platform::File file;
  ASSERT_EQ(platform::CreateNewForWriting(held, file), 0);
  std::ofstream(kept, std::ios::binary) << "text\n";
  platform::InterruptRemoval first, second;
  platform::RemoveOnInterrupt(first, held);
  platform::RemoveOnInterrupt(second, kept);
  platform::KeepOnInterrupt(second);
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(handler(CTRL_C_EVENT));
  EXPECT_EQ(platform::Close(file), 0);
  EXPECT_FALSE(std::filesystem::exists(held));
  EXPECT_TRUE(std::filesystem::exists(kept));
  platform::KeepOnInterrupt(first);

  // While interruptions are held (a set being committed) the handler waits for their release,
  // and then deletes what is listed at that moment.
  std::ofstream(kept, std::ios::binary) << "text\n";
  platform::HoldInterrupts();
  platform::RemoveOnInterrupt(second, kept);
  std::atomic<bool> returned{false};
  std::thread control_thread([&] {
    handler(CTRL_C_EVENT);
    returned = true;
  });
  ::Sleep(100);
  EXPECT_FALSE(returned);
  EXPECT_TRUE(std::filesystem::exists(kept));
  platform::ReleaseInterrupts();
  control_thread.join();
  EXPECT_FALSE(std::filesystem::exists(kept));
  platform::KeepOnInterrupt(second);
  std::filesystem::remove_all(folder);
}

// A set of outputs on Windows: the earlier files put aside and back, renamed through the
// handle; a read-only file and a file held without sharing fail before any rename; a second
// set on the same outputs fails at once; a temporary replaced by another file is not what
// takes the name.
TEST(WindowsPlatform, OutputsAreCommittedAsOneSet) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-set-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string a = (folder / "a.csv").string(), b = (folder / "b.xyz").string();
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto write = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  const auto leftovers = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name != "a.csv" && name != "b.xyz") ++count;
    }
    return count;
  };
  enum class Trouble { None, ReadOnly, Held, Replaced, SecondSet };
  for (const Trouble trouble :
       {Trouble::None, Trouble::ReadOnly, Trouble::Held, Trouble::Replaced, Trouble::SecondSet}) {
    write(a, "old a");
    write(b, "old b");
    if (trouble == Trouble::ReadOnly) {
      std::filesystem::permissions(b, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    }
    OutputSet set;
    ASSERT_TRUE(AddOutput(set, a));
    ASSERT_TRUE(AddOutput(set, b));
    if (trouble == Trouble::SecondSet) {
      OutputSet second;
      EXPECT_FALSE(AddOutput(second, b));
      EXPECT_EQ(second.failure.error, (platform::SystemError{platform::Condition::Busy, 0}));
      DiscardOutputs(second);
    }
    write(TemporaryPathOf(set, 0), "new a");
    if (trouble == Trouble::Replaced) {
      // Moved away (a file open for this process can be renamed, not deleted at once), and
      // another file written in its place.
      const std::filesystem::path temporary = TemporaryPathOf(set, 1);
      ASSERT_TRUE(::MoveFileExW(temporary.c_str(), (folder / "away").c_str(), 0));
      write(TemporaryPathOf(set, 1), "foreign");
    } else {
      write(TemporaryPathOf(set, 1), "new b");
    }
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (trouble == Trouble::Held) {
      holder = ::CreateFileW(std::filesystem::path(b).c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }
    const bool committed = CommitOutputs(set);
    if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
    const int trouble_number = static_cast<int>(trouble);
    if (trouble == Trouble::None || trouble == Trouble::SecondSet) {
      EXPECT_TRUE(committed) << trouble_number << " " << set.failure.error.number;
      EXPECT_EQ(read(a), "new a") << trouble_number;
      EXPECT_EQ(read(b), "new b") << trouble_number;
      EXPECT_EQ(leftovers(), 0) << trouble_number;
    } else {
      EXPECT_FALSE(committed) << trouble_number;
      EXPECT_EQ(set.failure.path, b) << trouble_number;
      EXPECT_EQ(read(a), "old a") << trouble_number;
      EXPECT_EQ(read(b), "old b") << trouble_number;
      EXPECT_EQ(leftovers(), trouble == Trouble::Replaced ? 2 : 0) << trouble_number;
    }
    if (trouble == Trouble::ReadOnly) {
      EXPECT_EQ(set.failure.error, (platform::SystemError{platform::Condition::ReadOnly, 0}));
      std::filesystem::permissions(b, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
    if (trouble == Trouble::Held) {
      EXPECT_EQ(set.failure.error.condition, platform::Condition::Busy);
      EXPECT_EQ(set.failure.error.number, ERROR_SHARING_VIOLATION);
    }
    if (trouble == Trouble::Replaced) {
      EXPECT_EQ(set.failure.step, OutputStep::Replaced);
      EXPECT_EQ(read(TemporaryPathOf(set, 1)), "foreign");
      std::filesystem::remove(TemporaryPathOf(set, 1));
      std::filesystem::remove(folder / "away");
    }
  }
  std::filesystem::remove_all(folder);
}

// A table that is a symbolic link stays one; the file it leads to takes the new output.
TEST(WindowsPlatform, AnOutputThatIsALinkIsReplacedThroughIt) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-link-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder / "real");
  std::ofstream(folder / "real" / "a.csv", std::ios::binary) << "old a";
  // Unprivileged where the system lets a user make links (developer mode).
  if (!::CreateSymbolicLinkW((folder / "a.csv").c_str(), (folder / "real" / "a.csv").c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    const DWORD error = ::GetLastError();
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "no symbolic link could be made: error " << error;
  }
  // Wine makes a link of the Unix side, which its file functions do not show as a link.
  const DWORD attributes = ::GetFileAttributesW((folder / "a.csv").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "the link made is not seen as one";
  }
  OutputSet set;
  ASSERT_TRUE(AddOutput(set, (folder / "a.csv").string()));
  EXPECT_EQ(std::filesystem::path(TemporaryPathOf(set, 0)), folder / "real" / "a.csv.tmp");
  std::ofstream(TemporaryPathOf(set, 0), std::ios::binary) << "new a";
  ASSERT_TRUE(CommitOutputs(set));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "a.csv"));
  std::ifstream in(folder / "real" / "a.csv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new a");
  in.close();
  std::filesystem::remove_all(folder);
}

// Paths are decoded from the text code page: the ANSI code page (1252 here), or UTF-8 once
// UseUtf8Text was called, which the start of the process keeps.
TEST(WindowsPlatform, PathsInTheTextCodePage) {
  ReplacedCall codePage(windows::TextCodePage(), 1252u);
  ReplacedCall create(windows::Calls().createFile, CreateFileGiven);
  ReplacedCall move(windows::Calls().moveFileEx, [](LPCWSTR from, LPCWSTR to, DWORD) -> BOOL {
    gPath = from;
    gSecondPath = to;
    return TRUE;
  });
  platform::File file;
  EXPECT_EQ(platform::OpenForReading("caf\xE9.csv", file), 0);
  EXPECT_EQ(gPath, L"caf\u00E9.csv");

  platform::UseUtf8Text();
  EXPECT_EQ(windows::TextCodePage(), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(platform::CreateNewForWriting("out\\caf\xC3\xA9 \xE2\x82\xAC.csv", file), 0);
  EXPECT_EQ(gPath, L"out\\caf\u00E9 \u20AC.csv");
  EXPECT_EQ(platform::ReplaceFile("\xCE\xB1.new", "\xCE\xB1.csv"), 0);  // beyond code page 1252
  EXPECT_EQ(gPath, L"\u03B1.new");
  EXPECT_EQ(gSecondPath, L"\u03B1.csv");

  // The start of the process reads the ANSI code page, but not over UTF-8 asked for before it.
  static UINT errorMode;
  ReplacedCall setErrorMode(windows::Calls().setErrorMode, [](UINT mode) -> UINT {
    errorMode = mode;
    return 0;
  });
  ReplacedCall standardHandle(windows::Calls().getStdHandle, [](DWORD) {
    return reinterpret_cast<HANDLE>(std::intptr_t{0x40});  // standard input exists
  });
  platform::PrepareProcess();
  EXPECT_EQ(windows::TextCodePage(), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(errorMode, static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
  windows::TextCodePage() = 1252;
  platform::PrepareProcess();
  EXPECT_EQ(windows::TextCodePage(), ::GetACP());
}

// Console text and standard-error text on a console go out in the console's code page (850
// here, where the 1252 byte F5 and UTF-8's C3 B5, both "o tilde", are E4); standard error
// redirected takes the bytes as they are.
TEST(WindowsPlatform, TextOnTheConsoleInItsCodePage) {
  ReplacedCall codePage(windows::TextCodePage(), 1252u);
  ReplacedCall consoleCodePage(windows::Calls().getConsoleOutputCodePage,
                               []() -> UINT { return 850; });
  ReplacedCall write(windows::Calls().writeFile, WriteFileKept);
  ReplacedCall standardHandle(windows::Calls().getStdHandle, GivenStandardHandle);
  ReplacedCall fileType(windows::Calls().getFileType, GivenFileType);
  ReplacedCall consoleMode(windows::Calls().getConsoleMode, GivenConsoleMode);
  gStandardOutput = reinterpret_cast<HANDLE>(std::intptr_t{0x48});
  gFileTypeError = 0;

  gWritten.clear();
  const std::string_view ansi = "S\xF5o.csv\r\n";
  EXPECT_EQ(platform::WriteConsoleText(ansi.data(), ansi.size(), platform::StreamKind::Console), 0);
  EXPECT_EQ(gWritten, "S\xE4o.csv\r\n");
  gFileType = FILE_TYPE_CHAR;
  gHasConsoleMode = TRUE;
  EXPECT_TRUE(platform::StandardErrorIsTerminal());
  gWritten.clear();
  platform::WriteStandardError("S\xF5o.csv\n");
  EXPECT_EQ(gWritten, "S\xE4o.csv\n");
  EXPECT_EQ(gWrittenTo, gStandardOutput);

  platform::UseUtf8Text();
  gWritten.clear();
  platform::WriteStandardError("S\xC3\xB5o.csv\n");
  EXPECT_EQ(gWritten, "S\xE4o.csv\n");
  gWritten.clear();
  const std::string_view utf8 = "S\xC3\xB5o\n";
  EXPECT_EQ(platform::WriteConsoleText(utf8.data(), utf8.size(), platform::StreamKind::Console), 0);
  EXPECT_EQ(gWritten, "S\xE4o\n");

  const struct {
    DWORD type;
    BOOL consoleMode;
  } redirected[] = {{FILE_TYPE_DISK, FALSE}, {FILE_TYPE_PIPE, FALSE}, {FILE_TYPE_CHAR, FALSE}};
  for (const auto& row : redirected) {
    gFileType = row.type;
    gHasConsoleMode = row.consoleMode;
    EXPECT_FALSE(platform::StandardErrorIsTerminal()) << row.type;
    gWritten.clear();
    platform::WriteStandardError("S\xC3\xB5o.csv\n");
    EXPECT_EQ(gWritten, "S\xC3\xB5o.csv\n") << row.type;
  }
  gStandardOutput = nullptr;
  EXPECT_FALSE(platform::StandardErrorIsTerminal());
  platform::WriteStandardError("lost\n");  // no standard error: nothing happens
}

// Where the system cannot convert a text (a code page it does not know), a path is one no file
// can have (3, the system not asked), console text and the error report go out as the bytes they
// are, and the program's name is its own.
TEST(WindowsPlatform, FailedConversions) {
  ReplacedCall decode(windows::Calls().multiByteToWideChar,
                      [](UINT, DWORD, LPCCH, int, LPWSTR, int) {
                        ::SetLastError(ERROR_INVALID_PARAMETER);
                        return 0;
                      });
  ReplacedCall create(windows::Calls().createFile, FailingCreateFile);
  gCreateCalls = 0;
  platform::File file;
  EXPECT_EQ(platform::OpenForReading("reach.csv", file), 3);
  EXPECT_EQ(platform::CreateNewForWriting("reach.csv", file), 3);
  EXPECT_EQ(platform::RemoveFile("reach.csv"), 3);
  EXPECT_FALSE(platform::IsFolder("out"));
  EXPECT_EQ(gCreateCalls, 0);

  ReplacedCall write(windows::Calls().writeFile, WriteFileKept);
  ReplacedCall standardHandle(windows::Calls().getStdHandle, GivenStandardHandle);
  gStandardOutput = reinterpret_cast<HANDLE>(std::intptr_t{0x48});
  gWritten.clear();
  EXPECT_EQ(platform::WriteConsoleText("S\xF5o\n", 4, platform::StreamKind::Console), 0);
  platform::WriteErrorReport("File access denied.\r\n");
  EXPECT_EQ(gWritten, "S\xF5o\nFile access denied.\r\n");

  // Decoding works and encoding fails: the same.
  ReplacedCall decodeAgain(windows::Calls().multiByteToWideChar,
                           windows::SystemsOwnCalls().multiByteToWideChar);
  ReplacedCall encode(windows::Calls().wideCharToMultiByte,
                      [](UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL) {
                        ::SetLastError(ERROR_INVALID_PARAMETER);
                        return 0;
                      });
  gWritten.clear();
  EXPECT_EQ(platform::WriteConsoleText("S\xF5o\n", 4, platform::StreamKind::Console), 0);
  EXPECT_EQ(gWritten, "S\xF5o\n");
  EXPECT_EQ(platform::ModuleName(), "VELTRA_2_CSV.exe");
}

// The only process on its console, reading from it: the console closes with the program. Shared
// with a shell, or input from elsewhere (a file, a pipe, NUL), it does not.
TEST(WindowsPlatform, OnlyProcessOnTheConsole) {
  static DWORD processes;
  ReplacedCall processList(windows::Calls().getConsoleProcessList,
                           [](LPDWORD list, DWORD size) -> DWORD {
                             for (DWORD i = 0; i < processes && i < size; ++i) list[i] = 100 + i;
                             return processes;  // the count, even beyond the list's size
                           });
  ReplacedCall standardHandle(windows::Calls().getStdHandle, GivenStandardHandle);
  ReplacedCall fileType(windows::Calls().getFileType, GivenFileType);
  ReplacedCall consoleMode(windows::Calls().getConsoleMode, GivenConsoleMode);
  const HANDLE some = reinterpret_cast<HANDLE>(std::intptr_t{0x40});
  const struct {
    DWORD processes;
    HANDLE input;
    DWORD type;
    BOOL consoleMode;
    bool only;
  } rows[] = {
      {1, some, FILE_TYPE_CHAR, TRUE, true},      // started from the file manager
      {2, some, FILE_TYPE_CHAR, TRUE, false},     // started from cmd.exe
      {3, some, FILE_TYPE_CHAR, TRUE, false},
      {0, some, FILE_TYPE_CHAR, TRUE, false},     // no console at all
      {1, some, FILE_TYPE_DISK, FALSE, false},    // input redirected from a file
      {1, some, FILE_TYPE_PIPE, FALSE, false},
      {1, some, FILE_TYPE_CHAR, FALSE, false},    // NUL
      {1, nullptr, FILE_TYPE_CHAR, TRUE, false},  // no standard input
  };
  gFileTypeError = 0;
  for (const auto& row : rows) {
    processes = row.processes;
    gStandardOutput = row.input;
    gFileType = row.type;
    gHasConsoleMode = row.consoleMode;
    EXPECT_EQ(platform::IsOnlyProcessOnConsole(), row.only)
        << row.processes << " processes, type " << row.type;
  }
}

// A folder listing for the searches below: the search string FindFirstFileW is given, and the
// names it finds.
struct Listing {
  std::wstring search;
  std::vector<std::wstring> names;
};
const Listing kListings[] = {
    {L"*",
     {L".", L"..", L".hidden.csv", L"b.csv", L"a.csv", L"A.CSV", L"caf\u00E9.csv", L"a.csvx",
      L"abacus.c", L"abc.c", L"out"}},
    {L"out\\*", {L".", L"..", L"notes.txt", L"tables"}},
    {L"out/*", {L"notes.txt"}},
    {L"C:*", {L"notes.txt"}},
};
const Listing* gListing;
std::size_t gNextName;
int gOpenSearches;
std::vector<std::wstring> gSearches;

void FindName(LPWIN32_FIND_DATAW found) {
  const std::wstring& name = gListing->names[gNextName++];
  *found = WIN32_FIND_DATAW{};
  name.copy(found->cFileName, MAX_PATH - 1);
  found->cAlternateFileName[0] = L'X';  // a short name that the matching must not look at
}
HANDLE WINAPI FindFirstListed(LPCWSTR search, LPWIN32_FIND_DATAW found) {
  gSearches.push_back(search);
  for (const Listing& listing : kListings) {
    if (listing.search == search) {
      gListing = &listing;
      gNextName = 0;
      ++gOpenSearches;
      FindName(found);
      return reinterpret_cast<HANDLE>(std::intptr_t{0x50});
    }
  }
  ::SetLastError(ERROR_PATH_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI FindNextListed(HANDLE, LPWIN32_FIND_DATAW found) {
  if (gNextName == gListing->names.size()) {
    ::SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  FindName(found);
  return TRUE;
}
BOOL WINAPI CloseSearch(HANDLE) {
  --gOpenSearches;
  return TRUE;
}

// The command line given to the split below, and whether the split's array was given back.
std::vector<std::wstring> gCommandLine;
std::vector<LPWSTR> gArgumentArray;
int gFreedArrays;

LPWSTR* WINAPI SplitGiven(LPCWSTR, int* count) {
  gArgumentArray.clear();
  for (std::wstring& argument : gCommandLine) gArgumentArray.push_back(argument.data());
  *count = static_cast<int>(gArgumentArray.size());
  return gArgumentArray.data();
}
HLOCAL WINAPI FreeArray(HLOCAL memory) {
  if (memory == gArgumentArray.data()) ++gFreedArrays;
  return nullptr;
}

// The arguments in UTF-8, with `*` and `?` in the last part of one expanded as a Linux shell
// would, the folder part as written.
TEST(WindowsPlatform, ProgramArgumentsExpandedAsByAShell) {
  ReplacedCall split(windows::Calls().commandLineToArgv, SplitGiven);
  ReplacedCall free(windows::Calls().localFree, FreeArray);
  ReplacedCall findFirst(windows::Calls().findFirstFile, FindFirstListed);
  ReplacedCall findNext(windows::Calls().findNextFile, FindNextListed);
  ReplacedCall findClose(windows::Calls().findClose, CloseSearch);
  using Names = std::vector<std::string>;
  const struct Row {
    std::wstring argument;
    Names arguments;
    Names searches;
  } rows[] = {
      {L"plain.csv", {"plain.csv"}, {}},
      {L"caf\u00E9 \u03B1.csv", {"caf\xC3\xA9 \xCE\xB1.csv"}, {}},
      {L"*.csv", {"a.csv", "b.csv", "caf\xC3\xA9.csv"}, {"*"}},  // case by case, no dot names
      {L"?.csv", {"a.csv", "b.csv"}, {"*"}},
      {L"a*c", {"abacus.c", "abc.c"}, {"*"}},
      {L"*a*s*", {"a.csv", "a.csvx", "abacus.c", "caf\xC3\xA9.csv"}, {"*"}},
      {L"*a*s.c", {"abacus.c"}, {"*"}},  // a star takes what the rest leaves
      {L".*", {".hidden.csv"}, {"*"}},                         // never . and ..
      {L"*",
       {"A.CSV", "a.csv", "a.csvx", "abacus.c", "abc.c", "b.csv", "caf\xC3\xA9.csv", "out"},
       {"*"}},
      {L"out\\*", {"out\\notes.txt", "out\\tables"}, {"out\\*"}},
      {L"out/*.txt", {"out/notes.txt"}, {"out/*"}},
      {L"C:*.txt", {"C:notes.txt"}, {"C:*"}},
      {L"*.xyz", {"*.xyz"}, {"*"}},                     // no match: as written
      {L"missing\\*.csv", {"missing\\*.csv"}, {"missing\\*"}},  // no folder: as written
      {L"o*\\notes.txt", {"o*\\notes.txt"}, {}},        // a folder part is not expanded
  };
  for (const Row& row : rows) {
    gCommandLine = {L"batch.exe", row.argument};
    gSearches.clear();
    gFreedArrays = 0;
    gOpenSearches = 0;
    EXPECT_EQ(platform::ProgramArguments(0, nullptr), row.arguments);
    Names searches;
    for (const std::wstring& search : gSearches) {
      searches.push_back(std::string(search.begin(), search.end()));  // ASCII, as given
    }
    EXPECT_EQ(searches, row.searches);
    EXPECT_EQ(gOpenSearches, 0);
    EXPECT_EQ(gFreedArrays, 1);
  }
  gCommandLine = {L"batch.exe", L"a.csv", L"*.c", L"", L"b.csv"};
  EXPECT_EQ(platform::ProgramArguments(0, nullptr),
            (Names{"a.csv", "abacus.c", "abc.c", "", "b.csv"}));
  gCommandLine = {L"batch.exe"};
  EXPECT_EQ(platform::ProgramArguments(0, nullptr), Names{});

  // Where the command line cannot be split, argv serves, decoded from the ANSI code page.
  ReplacedCall failedSplit(windows::Calls().commandLineToArgv, [](LPCWSTR, int*) -> LPWSTR* {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  });
  char name[] = "batch.exe", plain[] = "reach.csv", pattern[] = "?.csv";
  char* argv[] = {name, plain, pattern, nullptr};
  gFreedArrays = 0;
  EXPECT_EQ(platform::ProgramArguments(3, argv), (Names{"reach.csv", "a.csv", "b.csv"}));
  EXPECT_EQ(gFreedArrays, 0);
}

}  // namespace
}  // namespace veltra

// The Windows backend: how each system error becomes a condition with its number (the contract
// table of platform_contract.h among them), with the calls made to fail or to answer as a test
// chooses through the backend's table of system calls; long paths and names compared as the file
// system compares them; the code pages of paths and text; the file, console and argument
// functions of a batch program. Built by the
// Windows build only and run under wine (scripts/test.d/wine-e2e).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/replaced_call.h"
#include "support/system_error_print.h"
#include "textio/output_set.h"
#include "textio/platform.h"
#include "textio/windows/system_calls.h"
#include "textio/platform_contract.h"

namespace veltra {
namespace {

namespace windows = platform::windows_detail;
using platform::Condition;
using platform::SystemError;
using platform::kNoError;
using testing::ReplacedCall;

// The long form in which the backend passes a path, relative to the working folder or absolute.
std::wstring InLongForm(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), 32768, full.data(), nullptr));
  return full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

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

// The contract table through the Windows seam: each call fails (or answers) as the case says,
// on paths of a temporary folder.
TEST(WindowsFailures, ContractCases) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-contract-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder / "out");
  ReplacedCall create(windows::Calls().createFile, FailingCreateFile);
  ReplacedCall read(windows::Calls().readFile, FailingReadFile);
  ReplacedCall write(windows::Calls().writeFile, FailingWriteFile);
  ReplacedCall close(windows::Calls().closeHandle, FailingCloseHandle);
  for (const testing::ContractCase& row : testing::kContractCases) {
    const std::filesystem::path path = row.path == testing::ContractPath::Folder ? folder / "out"
                                       : row.path == testing::ContractPath::InMissingFolder
                                           ? folder / "missing" / "reach.csv"
                                           : folder / "reach.csv";
    gInjectedError = static_cast<DWORD>(row.number);
    platform::File file;
    const platform::File open{100};
    char buffer[16];
    std::size_t got = 0;
    SystemError error;
    switch (row.call) {
      case testing::ContractCall::Open:
        error = platform::OpenForReading(path.string(), file);
        break;
      case testing::ContractCall::Create:
        error = platform::CreateForWriting(path.string(), file);
        break;
      case testing::ContractCall::Read:
        error = platform::Read(open, buffer, sizeof buffer, got);
        break;
      case testing::ContractCall::Write: error = platform::Write(open, "text", 4); break;
      case testing::ContractCall::WriteTakesNothing: {
        static int calls;
        calls = 0;
        ReplacedCall nothing(windows::Calls().writeFile,
                             [](HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) -> BOOL {
                               *done = 0;
                               return ++calls == 1;  // a second call: a failure, not a hang
                             });
        error = platform::Write(open, "text", 4);
        EXPECT_EQ(calls, 1);
        break;
      }
      case testing::ContractCall::Close: error = platform::Close(open); break;
    }
    EXPECT_EQ(error, (SystemError{row.condition, row.number})) << row.what;
  }
  std::filesystem::remove_all(folder);
}

// Opening and creating give CreateFileW's error number as it is, with its condition.
TEST(WindowsFailures, OpenErrorsByNumber) {
  const struct Row {
    DWORD error;
    Condition condition;
  } rows[] = {
      {ERROR_FILE_NOT_FOUND, Condition::NotFound},
      {ERROR_PATH_NOT_FOUND, Condition::FolderNotFound},  // a missing folder, or a file as one
      {ERROR_INVALID_DRIVE, Condition::FolderNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, Condition::TooManyOpenFiles},
      {ERROR_ACCESS_DENIED, Condition::AccessDenied},  // no folder of that name: rights
      {ERROR_WRITE_PROTECT, Condition::ReadOnly},
      {ERROR_SHARING_VIOLATION, Condition::Busy},  // held open by a program that does not share
      {ERROR_LOCK_VIOLATION, Condition::Busy},
      {ERROR_INVALID_NAME, Condition::InvalidName},
      {ERROR_FILENAME_EXCED_RANGE, Condition::PathTooLong},
      {ERROR_DISK_FULL, Condition::DiskFull},
      {ERROR_HANDLE_DISK_FULL, Condition::DiskFull},
      {ERROR_CRC, Condition::IoError},
      {ERROR_NOT_READY, Condition::Other},  // a drive without its medium
  };
  ReplacedCall create(windows::Calls().createFile, FailingCreateFile);
  gCreateCalls = 0;
  for (const Row& row : rows) {
    gInjectedError = row.error;
    const SystemError expected{row.condition, static_cast<int>(row.error)};
    platform::File file;
    EXPECT_EQ(platform::OpenForReading("out\\reach.csv", file), expected) << row.error;
    EXPECT_EQ(platform::CreateForWriting("out\\reach.csv", file), expected) << row.error;
  }
  EXPECT_EQ(gCreateCalls, 2 * static_cast<int>(std::size(rows)));
}

// A path that no file can have is refused before the system is asked: a NUL in it, or more than
// the 32767 units of the long form; any shorter one is asked for.
TEST(WindowsFailures, PathsRefusedBeforeOpening) {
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
  const struct {
    std::string path;
    SystemError error;
  } rows[] = {
      {std::string("out\\dummy.out\0.csv", 18), {Condition::InvalidName, 0}},
      {std::string(32768, 'p'), {Condition::PathTooLong, 0}},
      {std::string(4 * 32767 + 1, 'p'), {Condition::PathTooLong, 0}},
  };
  for (const auto& row : rows) {
    const std::string& path = row.path;
    platform::File file;
    EXPECT_EQ(platform::OpenForReading(path, file), row.error) << path.size();
    EXPECT_EQ(platform::CreateForWriting(path, file), row.error) << path.size();
    EXPECT_EQ(platform::RemoveFile(path), row.error) << path.size();
    platform::OutputTarget target;
    EXPECT_EQ(platform::PrepareReplacement(path, file, target), row.error) << path.size();
    EXPECT_FALSE(platform::IsFolder(path)) << path.size();
  }
  EXPECT_EQ(gCreateCalls, 0);
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(std::string(300, 'p'), file),
            (SystemError{Condition::NotFound, ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(gCreateCalls, 1);
}

// Reading, writing and closing give the error number as it is, but for a pipe whose writer has
// gone, which is the end of the data.
TEST(WindowsFailures, TransferErrorsByNumber) {
  ReplacedCall read(windows::Calls().readFile, FailingReadFile);
  ReplacedCall write(windows::Calls().writeFile, FailingWriteFile);
  ReplacedCall close(windows::Calls().closeHandle, FailingCloseHandle);
  const platform::File file{100};
  char buffer[16];
  std::size_t got = 99;

  gInjectedError = ERROR_BROKEN_PIPE;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), kNoError);
  EXPECT_EQ(got, 0u);
  gInjectedError = ERROR_LOCK_VIOLATION;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), (SystemError{Condition::Busy, 33}));
  gInjectedError = ERROR_INVALID_HANDLE;
  EXPECT_EQ(platform::Write(file, "text", 4), (SystemError{Condition::Other, 6}));  // a file
  EXPECT_EQ(platform::Close(file), (SystemError{Condition::Other, 6}));
}

// Console text: a missing standard output and one whose handle is not valid are "no usable
// standard output"; other errors keep their numbers.
TEST(WindowsFailures, ConsoleTextErrors) {
  ReplacedCall write(windows::Calls().writeFile, FailingWriteFile);
  const struct Row {
    platform::StreamKind kind;
    DWORD error;
    SystemError expected;
  } rows[] = {
      {platform::StreamKind::Missing, 0, {Condition::NoUsableOutput, 0}},
      {platform::StreamKind::Redirected, ERROR_INVALID_HANDLE, {Condition::NoUsableOutput, 6}},
      {platform::StreamKind::Console, ERROR_INVALID_HANDLE, {Condition::NoUsableOutput, 6}},
      // The reading end of a pipe closed.
      {platform::StreamKind::Redirected, ERROR_NO_DATA, {Condition::Other, 232}},
      {platform::StreamKind::Redirected, ERROR_DISK_FULL, {Condition::DiskFull, 112}},
  };
  for (const Row& row : rows) {
    gInjectedError = row.error;
    EXPECT_EQ(platform::WriteConsoleText("Reading ", 8, row.kind), row.expected) << row.error;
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
// The program's folder, where the zip keeps proj.db: the module's path without its name, in the
// text code page (UTF-8 once UseUtf8Text was called); nothing where the system cannot tell it.
TEST(WindowsPlatform, ProgramFolderOfTheModule) {
  static const wchar_t* path;
  ReplacedCall module(windows::Calls().getModuleFileName,
                      [](HMODULE, LPWSTR buffer, DWORD size) -> DWORD {
                        if (path == nullptr) {
                          ::SetLastError(ERROR_ACCESS_DENIED);
                          return 0;
                        }
                        const DWORD length = static_cast<DWORD>(std::wcslen(path));
                        std::wmemcpy(buffer, path, std::min(length + 1, size));
                        return length;
                      });
  ReplacedCall codePage(windows::TextCodePage(), static_cast<UINT>(CP_UTF8));
  const struct {
    const wchar_t* path;
    const char* folder;
  } rows[] = {
      {L"C:\\Program Files\\Z\u00FCrich\\VELTRA_BATCH.exe", "C:\\Program Files\\Z\xC3\xBCrich"},
      {L"\\\\server\\tools\\VELTRA_BATCH.exe", "\\\\server\\tools"},
      {nullptr, ""},
  };
  for (const auto& row : rows) {
    path = row.path;
    EXPECT_EQ(platform::ProgramFolder(), row.folder) << row.folder;
  }
}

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

// What the calls below were given: the path, the creation disposition, and the text written.
std::wstring gPath;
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

// Creating a file replaces what is there (CREATE_ALWAYS), asked for by the path's long form.
TEST(WindowsPlatform, CreateReplacesWhatIsThere) {
  ReplacedCall create(windows::Calls().createFile, CreateFileGiven);
  platform::File file;
  EXPECT_EQ(platform::CreateForWriting("out\\reach.csv", file), kNoError);
  EXPECT_EQ(gPath, InLongForm(L"out\\reach.csv"));
  EXPECT_EQ(gDisposition, static_cast<DWORD>(CREATE_ALWAYS));
  EXPECT_EQ(file.value, 0x44);
}

// Removing and the folder test go by the path's wide name, and removing gives the error number
// as it is.
TEST(WindowsPlatform, RemoveAndFolderThroughTheSystem) {
  ReplacedCall remove(windows::Calls().deleteFile, [](LPCWSTR path) -> BOOL {
    gPath = path;
    ::SetLastError(gInjectedError);
    return gInjectedError == 0;
  });
  const struct {
    DWORD error;
    Condition condition;
  } errors[] = {
      {0, Condition::None},
      {ERROR_FILE_NOT_FOUND, Condition::NotFound},
      {ERROR_PATH_NOT_FOUND, Condition::FolderNotFound},
      {ERROR_ACCESS_DENIED, Condition::AccessDenied},
      {ERROR_SHARING_VIOLATION, Condition::Busy},
  };
  for (const auto& row : errors) {
    gInjectedError = row.error;
    const SystemError expected{row.condition, static_cast<int>(row.error)};
    EXPECT_EQ(platform::RemoveFile("out\\reach.csv"), expected);
    EXPECT_EQ(gPath, InLongForm(L"out\\reach.csv"));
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
    EXPECT_EQ(gPath, InLongForm(L"out"));
  }
}

// The same under wine, on its file system: a file created over an existing one, and removed; a
// folder is a folder and no file.
TEST(WindowsPlatform, FileCreatedAndRemoved) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("veltra-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string table = (folder / "reach.csv").string();
  std::ofstream(table, std::ios::binary) << "old\n";

  platform::File file;
  const SystemError missing{Condition::NotFound, ERROR_FILE_NOT_FOUND};
  ASSERT_EQ(platform::CreateForWriting(table, file), kNoError);
  EXPECT_EQ(platform::Write(file, "new\n", 4), kNoError);
  EXPECT_EQ(platform::Close(file), kNoError);
  std::string text;
  std::getline(std::ifstream(table, std::ios::binary), text);
  EXPECT_EQ(text, "new");

  EXPECT_TRUE(platform::IsFolder(folder.string()));
  EXPECT_FALSE(platform::IsFolder(table));
  EXPECT_EQ(platform::RemoveFile(folder.string()),
            (SystemError{Condition::IsFolder, ERROR_ACCESS_DENIED}));
  EXPECT_EQ(platform::RemoveFile(table), kNoError);
  EXPECT_EQ(platform::RemoveFile(table), missing);
  std::filesystem::remove_all(folder);
}

// A file or folder has one identity whatever path names it (letter case, "." and "..", either
// separator); an output that cannot be replaced tells so before any rename: a folder, a
// read-only file, a file held open without letting it be deleted.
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

  platform::OutputTarget target;
  const auto check = [&](const std::string& path) {
    return platform::PrepareReplacement(path, platform::File{}, target);
  };
  EXPECT_EQ(check(f + "\\reach.csv"), kNoError);
  EXPECT_EQ(check(f + "\\missing.csv"), kNoError);
  EXPECT_EQ(check(f + "\\sub"), (SystemError{Condition::IsFolder, 0}));
  const std::wstring held = (folder / "reach.csv").wstring();
  const HANDLE holder = ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(check(f + "\\reach.csv").condition, Condition::Busy);
  ::CloseHandle(holder);
  EXPECT_EQ(check(f + "\\reach.csv"), kNoError);
  std::filesystem::permissions(folder / "other.csv", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(check(f + "\\other.csv"), (SystemError{Condition::ReadOnly, 0}));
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
  platform::FileIdentity identity;
  ASSERT_EQ(platform::OpenTemporary(held, file, identity), kNoError);
  std::ofstream(kept, std::ios::binary) << "text\n";
  platform::InterruptRemoval first, second;
  platform::RemoveOnInterrupt(first, held);
  platform::RemoveOnInterrupt(second, kept);
  platform::KeepOnInterrupt(second);
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(handler(CTRL_C_EVENT));
  EXPECT_EQ(platform::Close(file), kNoError);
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

// A commit stopped at each of its calls, as a kill or a power loss stops it (the call throws,
// and every handle the commit had is closed, as the end of the process closes them), then the
// next run: before the record is whole the earlier output and the temporaries stay, which the
// run after takes over; from then on the next run gives both names their new outputs, the
// moment between moving the earlier file aside and renaming the new one included.
struct Stopped {};
struct CommitStop {
  int calls = 0;
  int at = 0;
  std::vector<HANDLE> opened;  // by the commit, and not yet closed
};
CommitStop gCommitStop;

void StopsHere() {
  if (++gCommitStop.calls == gCommitStop.at) throw Stopped{};
}
HANDLE WINAPI StoppingCreateFile(LPCWSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
  StopsHere();
  const HANDLE handle = windows::SystemsOwnCalls().createFile(path, access, share, security,
                                                              disposition, flags, model);
  if (handle != INVALID_HANDLE_VALUE) gCommitStop.opened.push_back(handle);
  return handle;
}
BOOL WINAPI ClosingHandle(HANDLE handle) {
  std::erase(gCommitStop.opened, handle);
  return windows::SystemsOwnCalls().closeHandle(handle);
}
BOOL WINAPI StoppingWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done,
                              LPOVERLAPPED at) {
  StopsHere();
  return windows::SystemsOwnCalls().writeFile(file, data, size, done, at);
}
BOOL WINAPI StoppingFlush(HANDLE file) {
  StopsHere();
  return windows::SystemsOwnCalls().flushFileBuffers(file);
}
BOOL WINAPI StoppingMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  StopsHere();
  return windows::SystemsOwnCalls().moveFileEx(from, to, flags);
}
BOOL WINAPI StoppingDelete(LPCWSTR path) {
  StopsHere();
  return windows::SystemsOwnCalls().deleteFile(path);
}
BOOL WINAPI StoppingSetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data,
                                   DWORD size) {
  StopsHere();
  return windows::SystemsOwnCalls().setFileInformationByHandle(file, kind, data, size);
}

TEST(WindowsPlatform, ACommitStoppedAtAnyStepIsFinishedByTheNextRun) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-stop-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string a = (folder / "a.csv").string(), b = (folder / "b.xyz").string();
  const std::string record = (folder / "set.commit").string();
  const auto read = [](const std::string& path) {
    if (!std::filesystem::exists(path)) return std::string("-");
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto write = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  const auto leftovers = [&] {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name != "a.csv" && name != "b.xyz") names += name + " ";
    }
    return names;
  };
  // a had an earlier file, b none; true when the commit ran to its end.
  const auto commit = [&](int at) {
    std::filesystem::remove(b);
    write(a, "old a");
    OutputSet set;
    set.recordPath = record;
    EXPECT_TRUE(AddOutput(set, a));
    EXPECT_TRUE(AddOutput(set, b));
    write(TemporaryPathOf(set, 0), "new a");
    write(TemporaryPathOf(set, 1), "new b");
    gCommitStop = {0, at, {}};
    bool ended = true;
    try {
      ReplacedCall create(windows::Calls().createFile, StoppingCreateFile);
      ReplacedCall close(windows::Calls().closeHandle, ClosingHandle);
      ReplacedCall writeFile(windows::Calls().writeFile, StoppingWriteFile);
      ReplacedCall flush(windows::Calls().flushFileBuffers, StoppingFlush);
      ReplacedCall move(windows::Calls().moveFileEx, StoppingMove);
      ReplacedCall remove(windows::Calls().deleteFile, StoppingDelete);
      ReplacedCall rename(windows::Calls().setFileInformationByHandle, StoppingSetInformation);
      CommitOutputs(set);
    } catch (const Stopped&) {
      ended = false;
      // The end of the process: every handle closed, nothing else done.
      for (const HANDLE handle : gCommitStop.opened) ::CloseHandle(handle);
      for (const auto& output : set.outputs) {
        if (!output->open) continue;
        platform::KeepOnInterrupt(output->removal);
        ::CloseHandle(reinterpret_cast<HANDLE>(output->file.value));
        output->open = false;
      }
    }
    return ended;
  };
  ASSERT_TRUE(commit(0));
  const int calls = gCommitStop.calls;
  ASSERT_GE(calls, 8);
  int finished = 0, earlier = 0;
  for (int at = 1; at <= calls; ++at) {
    if (commit(at)) break;
    const InterruptedCommit next = FinishInterruptedCommit(record, {a, b});
    const std::string held = read(a) + "|" + read(b);
    (held == "old a|-" ? earlier : finished) += 1;
    EXPECT_TRUE(held == "old a|-" || held == "new a|new b") << at << ": " << held;
    EXPECT_EQ(next.outcome == InterruptedCommitOutcome::Finished, held == "new a|new b")
        << at << ": " << static_cast<int>(next.outcome);
    EXPECT_FALSE(std::filesystem::exists(record)) << at;
    OutputSet third;
    ASSERT_TRUE(AddOutput(third, a)) << at;
    ASSERT_TRUE(AddOutput(third, b)) << at;
    ASSERT_TRUE(CommitOutputs(third)) << at;
    EXPECT_EQ(leftovers(), "") << at;
  }
  // Stops before the record was whole, and after.
  EXPECT_GT(earlier, 0);
  EXPECT_GT(finished, 0);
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
  platform::File file;
  EXPECT_EQ(platform::OpenForReading("caf\xE9.csv", file), kNoError);
  EXPECT_EQ(gPath, InLongForm(L"caf\u00E9.csv"));

  platform::UseUtf8Text();
  EXPECT_EQ(windows::TextCodePage(), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(platform::CreateForWriting("out\\caf\xC3\xA9 \xE2\x82\xAC.csv", file), kNoError);
  EXPECT_EQ(gPath, InLongForm(L"out\\caf\u00E9 \u20AC.csv"));
  // Beyond code page 1252.
  EXPECT_EQ(platform::CreateForWriting("\xCE\xB1.csv", file), kNoError);
  EXPECT_EQ(gPath, InLongForm(L"\u03B1.csv"));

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
  EXPECT_EQ(platform::WriteConsoleText(ansi.data(), ansi.size(), platform::StreamKind::Console),
            kNoError);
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
  EXPECT_EQ(platform::WriteConsoleText(utf8.data(), utf8.size(), platform::StreamKind::Console),
            kNoError);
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
// can have (InvalidName, the system not asked), console text and the error report go out as the
// bytes they are, and the program's name is the one the program gives.
TEST(WindowsPlatform, FailedConversions) {
  ReplacedCall decode(windows::Calls().multiByteToWideChar,
                      [](UINT, DWORD, LPCCH, int, LPWSTR, int) {
                        ::SetLastError(ERROR_INVALID_PARAMETER);
                        return 0;
                      });
  ReplacedCall create(windows::Calls().createFile, FailingCreateFile);
  gCreateCalls = 0;
  platform::File file;
  const SystemError invalid{Condition::InvalidName, 0};
  EXPECT_EQ(platform::OpenForReading("reach.csv", file), invalid);
  EXPECT_EQ(platform::CreateForWriting("reach.csv", file), invalid);
  EXPECT_EQ(platform::RemoveFile("reach.csv"), invalid);
  EXPECT_FALSE(platform::IsFolder("out"));
  EXPECT_EQ(gCreateCalls, 0);

  ReplacedCall write(windows::Calls().writeFile, WriteFileKept);
  ReplacedCall standardHandle(windows::Calls().getStdHandle, GivenStandardHandle);
  gStandardOutput = reinterpret_cast<HANDLE>(std::intptr_t{0x48});
  gWritten.clear();
  EXPECT_EQ(platform::WriteConsoleText("S\xF5o\n", 4, platform::StreamKind::Console),
            kNoError);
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
  EXPECT_EQ(platform::WriteConsoleText("S\xF5o\n", 4, platform::StreamKind::Console),
            kNoError);
  EXPECT_EQ(gWritten, "S\xF5o\n");
  EXPECT_EQ(platform::ModuleName("VELTRA_BATCH.exe"), "VELTRA_BATCH.exe");
}

// Every path goes to the system in its long form, made absolute and normalised by
// GetFullPathNameW first: a drive path, a share, one in the long form already, a relative one.
TEST(WindowsPlatform, PathsInTheLongForm) {
  static std::wstring given;
  ReplacedCall full(windows::Calls().getFullPathName,
                    [](LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR*) -> DWORD {
                      given = path;
                      std::wstring made = path;
                      for (wchar_t& c : made) c = c == L'/' ? L'\\' : c;
                      if (made.starts_with(L"rel")) made = L"C:\\work\\" + made;
                      if (made.size() + 1 > size) return static_cast<DWORD>(made.size() + 1);
                      made.copy(buffer, made.size());
                      buffer[made.size()] = L'\0';
                      return static_cast<DWORD>(made.size());
                    });
  ReplacedCall create(windows::Calls().createFile, CreateFileGiven);
  const std::string deep(400, 'd');
  const struct {
    std::string path;
    std::wstring passed;
  } rows[] = {
      {"C:\\out\\reach.csv", L"\\\\?\\C:\\out\\reach.csv"},
      {"C:/out/reach.csv", L"\\\\?\\C:\\out\\reach.csv"},
      {"\\\\server\\share\\reach.csv", L"\\\\?\\UNC\\server\\share\\reach.csv"},
      {"\\\\?\\D:\\as it is.", L"\\\\?\\D:\\as it is."},  // not normalised
      {"rel\\" + deep + "\\reach.csv",
       L"\\\\?\\C:\\work\\rel\\" + std::wstring(400, L'd') + L"\\reach.csv"},
  };
  for (const auto& row : rows) {
    platform::File file;
    EXPECT_EQ(platform::CreateForWriting(row.path, file), kNoError) << row.path;
    EXPECT_EQ(gPath, row.passed) << row.path;
  }
  // A failing GetFullPathNameW fails the call with its number; the file is not asked for.
  ReplacedCall failing(windows::Calls().getFullPathName,
                       [](LPCWSTR, DWORD, LPWSTR, LPWSTR*) -> DWORD {
                         ::SetLastError(ERROR_INVALID_NAME);
                         return 0;
                       });
  gCreateCalls = 0;
  platform::File file;
  EXPECT_EQ(platform::CreateForWriting("rel\\reach.csv", file),
            (SystemError{Condition::InvalidName, ERROR_INVALID_NAME}));
  EXPECT_EQ(gCreateCalls, 0);
}

// Under wine, on its file system: a table more than 300 characters deep is created, written,
// read and removed, and its folder is a folder.
TEST(WindowsPlatform, LongPathsThroughTheSystem) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("veltra-long-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(base);
  std::string folder = base.string();
  while (folder.size() < 260) {
    folder += "\\" + std::string(60, 'd');
    const std::wstring wide(folder.begin(), folder.end());  // ASCII
    ASSERT_TRUE(::CreateDirectoryW(InLongForm(wide).c_str(), nullptr)) << ::GetLastError();
  }
  const std::string table = folder + "\\" + std::string(40, 't') + ".csv";
  ASSERT_GT(table.size(), 300u);
  platform::File file;
  ASSERT_EQ(platform::CreateForWriting(table, file), kNoError);
  EXPECT_EQ(platform::Write(file, "x\n", 2), kNoError);
  EXPECT_EQ(platform::Close(file), kNoError);
  EXPECT_TRUE(platform::IsFolder(folder));
  platform::FileIdentity identity;
  EXPECT_TRUE(platform::IdentityOf(table, identity));
  ASSERT_EQ(platform::OpenForReading(table, file), kNoError);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), kNoError);
  EXPECT_EQ(std::string(buffer, got), "x\n");
  EXPECT_EQ(platform::Close(file), kNoError);
  EXPECT_EQ(platform::RemoveFile(table), kNoError);
  EXPECT_EQ(platform::RemoveFile(table), (SystemError{Condition::NotFound, ERROR_FILE_NOT_FOUND}));
  for (; folder.size() > base.string().size(); folder.resize(folder.find_last_of('\\'))) {
    const std::wstring wide(folder.begin(), folder.end());
    ::RemoveDirectoryW(InLongForm(wide).c_str());
  }
  std::filesystem::remove_all(base);
}

// Two names that the file system takes for one have one key: letters in any script without
// regard to case, and without the trailing dots and blanks Win32 drops; other names differ.
TEST(WindowsPlatform, FileNameKeyAsTheFileSystemComparesNames) {
  ReplacedCall codePage(windows::TextCodePage(), static_cast<UINT>(CP_UTF8));
  const struct {
    const char* one;
    const char* other;
    bool same;
  } rows[] = {
      {"\xC3\x84ue.csv", "\xC3\xA4ue.csv", true},  // Äue, äue
      {"\xCE\xA3.csv", "\xCF\x83.csv", true},      // Σ, σ
      {"REACH.CSV", "reach.csv", true},
      {"reach.", "reach", true},
      {"reach ", "reach", true},
      {"reach. .", "reach", true},
      {"reach", "reach_", false},
      {"\xC3\xA4ue.csv", "aue.csv", false},
      {" reach", "reach", false},  // a leading blank is kept
      {"..", ".", false},          // dots alone are the folders' names, kept as they are
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::FileNameKey(row.one) == platform::FileNameKey(row.other), row.same)
        << row.one << " / " << row.other;
  }
  EXPECT_EQ(platform::FileNameKey(".."), "..");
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
    // A folder listed by ListFolder, whose path goes in the long form (FullPathInWork below).
    {L"\\\\?\\C:\\work\\out\\*", {L".", L"..", L"notes.txt", L"tables"}},
    {L"\\\\?\\C:\\work\\*", {L"notes.txt"}},
};

// GetFullPathNameW with C:\work as the current folder, also of drive C.
DWORD WINAPI FullPathInWork(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR*) {
  std::wstring made = path;
  for (wchar_t& c : made) c = c == L'/' ? L'\\' : c;
  if (made.starts_with(L"C:") && !made.starts_with(L"C:\\")) made.erase(0, 2);
  if (!made.starts_with(L"C:\\")) made = L"C:\\work\\" + made;
  if (made.size() + 1 > size) return static_cast<DWORD>(made.size() + 1);
  made.copy(buffer, made.size());
  buffer[made.size()] = L'\0';
  return static_cast<DWORD>(made.size());
}
const Listing* gListing;
std::size_t gNextName;
int gOpenSearches;
std::vector<std::wstring> gSearches;

void FindName(LPWIN32_FIND_DATAW found) {
  const std::wstring& name = gListing->names[gNextName++];
  *found = WIN32_FIND_DATAW{};
  name.copy(found->cFileName, MAX_PATH - 1);
  found->cAlternateFileName[0] = L'X';  // a short name that the matching must not look at
  if (name == L"." || name == L".." || name == L"out" || name == L"tables")
    found->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
}
HANDLE WINAPI FindFirstListed(LPCWSTR search, LPWIN32_FIND_DATAW found) {
  gSearches.push_back(search);
  // ListFolder asks in the long form, as every call on a path; the expansion of the arguments
  // asks with the folder part as written.
  for (const Listing& listing : kListings) {
    if (listing.search == search || InLongForm(listing.search) == search) {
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

// A folder's files, sorted, without its subfolders, `.` and `..`; a folder that cannot be listed
// gives the system's code.
TEST(WindowsPlatform, ListFolderGivesItsFilesSorted) {
  ReplacedCall full(windows::Calls().getFullPathName, FullPathInWork);
  ReplacedCall findFirst(windows::Calls().findFirstFile, FindFirstListed);
  ReplacedCall findNext(windows::Calls().findNextFile, FindNextListed);
  ReplacedCall findClose(windows::Calls().findClose, CloseSearch);
  using Names = std::vector<std::string>;
  Names names;
  EXPECT_FALSE(platform::ListFolder("out", names));
  EXPECT_EQ(names, Names{"notes.txt"});
  EXPECT_FALSE(platform::ListFolder("out\\", names));
  EXPECT_EQ(names, Names{"notes.txt"});
  EXPECT_FALSE(platform::ListFolder("C:", names));
  EXPECT_EQ(names, Names{"notes.txt"});
  EXPECT_EQ(platform::ListFolder("missing", names).number, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(names, Names{});
  EXPECT_EQ(gOpenSearches, 0);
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

  // The expansion tells a pattern that matched nothing from a file of that name.
  gCommandLine = {L"batch.exe", L"*.xyz", L"plain.csv", L"?.csv", L"missing\\*.csv"};
  std::vector<std::pair<std::string, bool>> expanded;
  for (const platform::ProgramArgument& argument : platform::ExpandedProgramArguments(0, nullptr))
    expanded.emplace_back(argument.text, argument.unmatchedPattern);
  EXPECT_EQ(expanded, (std::vector<std::pair<std::string, bool>>{{"*.xyz", true},
                                                                 {"plain.csv", false},
                                                                 {"a.csv", false},
                                                                 {"b.csv", false},
                                                                 {"missing\\*.csv", true}}));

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

// ---- Shared folders: owners, reparse points, second names, held files ----

// The owner that GetSecurityInfo gives, by the test's choice: the process's own user (the real
// call), or a well-known SID of no user of the test's, for every file or for the link alone.
enum class Owner { Real, OtherForAll, OtherForLinkAlone };
Owner gOwner = Owner::Real;
const wchar_t* gLinkName = L"";

DWORD WINAPI ChosenSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                                PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                                PSECURITY_DESCRIPTOR* descriptor) {
  std::wstring path(1024, L'\0');
  path.resize(::GetFinalPathNameByHandleW(handle, path.data(), 1024, FILE_NAME_NORMALIZED));
  const bool link = gOwner == Owner::OtherForLinkAlone && path.ends_with(gLinkName);
  if (gOwner == Owner::Real || (gOwner == Owner::OtherForLinkAlone && !link)) {
    return windows::SystemsOwnCalls().getSecurityInfo(handle, type, what, owner, group, dacl, sacl,
                                                      descriptor);
  }
  DWORD size = SECURITY_MAX_SID_SIZE;
  *descriptor = ::LocalAlloc(LMEM_FIXED, size);
  ::CreateWellKnownSid(WinLocalServiceSid, nullptr, *descriptor, &size);
  *owner = *descriptor;
  return ERROR_SUCCESS;
}

// A file at a temporary's name is taken over only as a file of the user's own with one name:
// another owner's (by the owner SID against the token's user), one with a second name, one that
// is a reparse point are refused and left as they were. A file at the commit record's name is
// judged alike: what would not be taken over as a temporary is no record of the user's.
TEST(WindowsSharedFolder, TemporariesTakenOverOnlyAsTheUsersOwnFiles) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-left-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string name = (folder / "reach.gpkg.tmp").string();
  const std::string record = (folder / "reach.csv.commit").string();
  ReplacedCall security(windows::Calls().getSecurityInfo, ChosenSecurityInfo);
  struct Row {
    const char* what;
    Owner owner;
    DWORD extraAttributes;
    DWORD links;
    SystemError expected;
  };
  const Row rows[] = {
      {"the user's own", Owner::Real, 0, 1, kNoError},
      {"another user's", Owner::OtherForAll, 0, 1, {Condition::ForeignFile, 0}},
      {"a second name of a file", Owner::Real, 0, 2, {Condition::ForeignFile, 0}},
      {"a reparse point", Owner::Real, FILE_ATTRIBUTE_REPARSE_POINT, 1,
       {Condition::NotRegularFile, 0}},
  };
  static DWORD extraAttributes, links;
  ReplacedCall information(
      windows::Calls().getFileInformationByHandle,
      [](HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) -> BOOL {
        if (!windows::SystemsOwnCalls().getFileInformationByHandle(handle, info)) return FALSE;
        info->dwFileAttributes |= extraAttributes;
        info->nNumberOfLinks = links;
        return TRUE;
      });
  for (const Row& row : rows) {
    std::ofstream(name, std::ios::binary) << "left";
    gOwner = row.owner;
    extraAttributes = row.extraAttributes;
    links = row.links;
    platform::File file;
    platform::FileIdentity identity;
    EXPECT_EQ(platform::OpenTemporary(name, file, identity), row.expected) << row.what;
    if (!row.expected) platform::CloseTemporary(file);
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.expected ? "left" : "")
        << row.what;
    std::ofstream(record, std::ios::binary) << "a record";
    const SystemError own = platform::OpenOwnFile(record, file, identity);
    EXPECT_EQ(own, (row.expected ? SystemError{Condition::AccessDenied, 0} : kNoError))
        << row.what << ": the record";
    if (!own) platform::CloseTemporary(file);
  }
  gOwner = Owner::Real;
  std::filesystem::remove_all(folder);
}

// A file found at a temporary's name is neither emptied nor kept open while a file has the name
// it is opened "unless there" (the commit record of a killed run, whose new file it may be); a
// file created new is, whatever is there.
TEST(WindowsSharedFolder, ATemporaryBesideARecordIsNotTakenOver) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-beside-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string name = (folder / "reach.gpkg.tmp").string();
  const std::string record = (folder / "reach.commit").string();
  std::ofstream(name, std::ios::binary) << "new";
  std::ofstream(record, std::ios::binary) << "a record";
  platform::File file;
  platform::FileIdentity identity;
  EXPECT_EQ(platform::OpenTemporary(name, file, identity, record),
            (SystemError{Condition::FileExists, 0}));
  std::ifstream kept(name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "new");
  kept.close();
  const std::string fresh = (folder / "reach.csv.tmp").string();
  ASSERT_EQ(platform::OpenTemporary(fresh, file, identity, record), kNoError);
  platform::CloseTemporary(file);
  std::filesystem::remove(record);
  ASSERT_EQ(platform::OpenTemporary(name, file, identity, record), kNoError);
  platform::CloseTemporary(file);
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
  std::filesystem::remove_all(folder);
}

// A reparse point at an output's name is followed when it is the user's own or its folder
// owner's; another user's in another's folder is not. Wine shows no reparse point, so the
// attributes say there is one.
TEST(WindowsSharedFolder, ReparsePointsFollowedOnlyWhereTheUserMadeThem) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-reparse-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path link = folder / "reach.csv";
  std::ofstream(link, std::ios::binary) << "a table";
  ReplacedCall attributes(windows::Calls().getFileAttributes, [](LPCWSTR path) -> DWORD {
    const DWORD real = windows::SystemsOwnCalls().getFileAttributes(path);
    return std::wstring_view(path).ends_with(L"reach.csv") ? real | FILE_ATTRIBUTE_REPARSE_POINT
                                                           : real;
  });
  ReplacedCall security(windows::Calls().getSecurityInfo, ChosenSecurityInfo);
  gLinkName = L"reach.csv";
  const struct {
    Owner owner;
    SystemError expected;
  } rows[] = {
      {Owner::Real, kNoError},
      {Owner::OtherForAll, kNoError},  // the folder's owner's link
      {Owner::OtherForLinkAlone, {Condition::UntrustedLink, 0}},
  };
  for (const auto& row : rows) {
    gOwner = row.owner;
    std::string target;
    EXPECT_EQ(platform::FollowLinks(link.string(), target), row.expected)
        << static_cast<int>(row.owner);
  }
  gOwner = Owner::Real;
  std::filesystem::remove_all(folder);
}

// A range another handle locked (as SQLite's client locks its bytes) is seen, and let go of by
// the looking; a range no one locked is not.
TEST(WindowsSharedFolder, LocksOfAnotherHandleAreFound) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-locks-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path name = folder / "reach.gpkg";
  std::ofstream(name, std::ios::binary) << "x";
  const HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.Offset = 0x40000001;
  ASSERT_TRUE(::LockFileEx(client, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &at));
  bool held = false;
  EXPECT_EQ(platform::FindHeldLock(name.string(), 0x40000000, 512, held), kNoError);
  EXPECT_TRUE(held);
  EXPECT_EQ(platform::FindHeldLock(name.string(), 0, 512, held), kNoError);
  EXPECT_FALSE(held);
  ::UnlockFileEx(client, 0, 1, 0, &at);
  EXPECT_EQ(platform::FindHeldLock(name.string(), 0x40000000, 512, held), kNoError);
  EXPECT_FALSE(held);
  ::CloseHandle(client);
  std::filesystem::remove_all(folder);
}

// SQLite's CreateFileW as the platform layer checks it: the user's own file opens (and
// CREATE_ALWAYS empties it); one of another owner, with a second name, or a pipe is refused
// with every byte kept, even where the opening would have emptied it.
TEST(WindowsSharedFolder, SqlitesOpensAreChecked) {
  const platform::LibraryOpenCall call = platform::CheckedLibraryOpen();
  ASSERT_STREQ(call.name, "CreateFileW");
  const auto open = reinterpret_cast<decltype(&::CreateFileW)>(call.call);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("veltra-sqlite-open-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path name = folder / "reach.gpkg.tmp";
  ReplacedCall security(windows::Calls().getSecurityInfo, ChosenSecurityInfo);
  static DWORD links;
  ReplacedCall information(
      windows::Calls().getFileInformationByHandle,
      [](HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) -> BOOL {
        if (!windows::SystemsOwnCalls().getFileInformationByHandle(handle, info)) return FALSE;
        info->nNumberOfLinks = links;
        return TRUE;
      });
  const struct {
    const char* what;
    Owner owner;
    DWORD links;
    bool opens;
  } rows[] = {
      {"the user's own", Owner::Real, 1, true},
      {"another user's", Owner::OtherForAll, 1, false},
      {"a second name of a file", Owner::Real, 2, false},
  };
  for (const auto& row : rows) {
    std::ofstream(name, std::ios::binary) << "kept";
    gOwner = row.owner;
    links = row.links;
    const HANDLE handle = open(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(handle != INVALID_HANDLE_VALUE, row.opens) << row.what;
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.opens ? "" : "kept")
        << row.what;
  }
  gOwner = Owner::Real;
  links = 1;
  const std::wstring pipe =
      L"\\\\.\\pipe\\veltra-sqlite-open-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE server = ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                           512, 512, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(open(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                 nullptr),
            INVALID_HANDLE_VALUE);
  ::CloseHandle(server);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace veltra

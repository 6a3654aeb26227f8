// Windows backend of the platform layer. Only Windows code lives here.
//
// Every string the program holds is in the system's ANSI code page, read once at start-up, or in
// UTF-8 once UseUtf8Text was called: the text code page. Paths are decoded from it and handed to
// the wide-character file functions; console text is converted to the console's output code page;
// the error report goes out in the OEM code page. Each failure is GetLastError's number with the
// condition it stands for. Every path goes to the system in its long form (`\\?\`), which
// takes up to 32767 UTF-16 units. Every system call that can fail goes through the table of
// system_calls.h.
#include "textio/platform.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "textio/interrupt_removals.h"
#include "textio/windows/system_calls.h"

namespace veltra::platform {

namespace windows_detail {

namespace {

using CommandLineParser = decltype(&::CommandLineToArgvW);

CommandLineParser LoadCommandLineParser() {
  const HMODULE shell = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shell == nullptr) return nullptr;
  // FARPROC goes through the generic function type, which converts to any other without warning.
  const FARPROC found = ::GetProcAddress(shell, "CommandLineToArgvW");
  return reinterpret_cast<CommandLineParser>(reinterpret_cast<void (*)()>(found));
}

LPWSTR* WINAPI CommandLineToArgvFromShell(LPCWSTR line, int* count) {
  static const CommandLineParser parser = LoadCommandLineParser();
  return parser == nullptr ? nullptr : parser(line, count);  // the error number is the loader's
}

}  // namespace

SystemCalls SystemsOwnCalls() {
  return {::CreateFileW,
          ::ReadFile,
          ::WriteFile,
          ::CloseHandle,
          ::GetStdHandle,
          ::SetStdHandle,
          ::GetFileType,
          ::GetConsoleMode,
          ::GetConsoleOutputCP,
          ::GetModuleFileNameW,
          ::GetProcessAffinityMask,
          ::MultiByteToWideChar,
          ::WideCharToMultiByte,
          ::SetErrorMode,
          ::MoveFileExW,
          ::DeleteFileW,
          ::GetFileAttributesW,
          ::GetConsoleProcessList,
          CommandLineToArgvFromShell,
          ::LocalFree,
          ::FindFirstFileW,
          ::FindNextFileW,
          ::FindClose,
          ::FormatMessageW,
          ::GetFileInformationByHandle,
          ::SetConsoleCtrlHandler,
          ::GetFullPathNameW,
          ::LCMapStringEx,
          ::LockFileEx,
          ::SetFilePointerEx,
          ::SetEndOfFile,
          ::FlushFileBuffers,
          ::SetFileInformationByHandle,
          ::GetFinalPathNameByHandleW, ::UnlockFileEx,
          ::GetSecurityInfo, ::OpenProcessToken, ::GetTokenInformation,
          ::GetTempPathW,
          ::CreateDirectoryW,
          ::RemoveDirectoryW,
          ::GetShortPathNameW};
}

SystemCalls& Calls() {
  static SystemCalls calls = SystemsOwnCalls();
  return calls;
}

UINT& TextCodePage() {
  static UINT codePage = CP_ACP;
  return codePage;
}

}  // namespace windows_detail

namespace {

using windows_detail::Calls;
using windows_detail::TextCodePage;

// The longest path the system takes, in UTF-16 units, in its long form. No code page needs more
// than four bytes for one UTF-16 unit, so a path of more bytes is too long whatever it decodes to.
constexpr std::size_t kMaxLongPathLength = 32767;
constexpr std::size_t kMaxPathBytes = 4 * kMaxLongPathLength;
// One ReadFile or WriteFile call moves at most this much.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE AsHandle(File file) { return reinterpret_cast<HANDLE>(file.value); }
File AsFile(HANDLE handle) { return File{reinterpret_cast<std::intptr_t>(handle)}; }

bool IsMissing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

Condition ConditionOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return Condition::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return Condition::FolderNotFound;
    case ERROR_DIRECTORY: return Condition::NotAFolder;
    case ERROR_FILENAME_EXCED_RANGE: return Condition::PathTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return Condition::InvalidName;
    case ERROR_ACCESS_DENIED: return Condition::AccessDenied;
    case ERROR_WRITE_PROTECT: return Condition::ReadOnly;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Condition::FileExists;
    case ERROR_TOO_MANY_OPEN_FILES: return Condition::TooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Condition::DiskFull;
    case ERROR_FILE_TOO_LARGE: return Condition::FileTooLarge;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return Condition::IoError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return Condition::Busy;
    case ERROR_NOT_SAME_DEVICE: return Condition::CrossDevice;
    default: return Condition::Other;
  }
}

SystemError ErrorOf(DWORD error) { return {ConditionOfError(error), static_cast<int>(error)}; }

SystemError LastError() { return ErrorOf(::GetLastError()); }

constexpr SystemError kInvalidName{Condition::InvalidName, 0};

// The conversions take an int for the length: text beyond 2 GiB (only a path of that size in the
// error report could get there) is cut.
int ConvertibleSize(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

// False when the system cannot convert the text (a code page it does not know, say).
bool Decode(std::string_view text, UINT codePage, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  const int size = ConvertibleSize(text.size());
  const int length = Calls().multiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  return Calls().multiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length) ==
         length;
}

// A character the code page cannot hold becomes its best-fit or default character. False when
// the system cannot convert the text.
bool Encode(std::wstring_view text, UINT codePage, std::string& bytes) {
  bytes.clear();
  if (text.empty()) return true;
  const int size = ConvertibleSize(text.size());
  const int length = Calls().wideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0,
                                                 nullptr, nullptr);
  if (length <= 0) return false;
  bytes.resize(static_cast<std::size_t>(length));
  return Calls().wideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length,
                                     nullptr, nullptr) == length;
}

// The text brought from one code page into another. Where the system cannot convert it, the text
// goes out as the bytes it is: a message shown with some characters wrong beats none.
std::string Reencode(std::string_view text, UINT from, UINT to) {
  std::wstring wide;
  std::string bytes;
  if (!Decode(text, from, wide) || !Encode(wide, to, bytes)) return std::string(text);
  return bytes;
}

// The long form of an absolute path as GetFullPathNameW gives it: `\\?\` before a drive
// (`C:\...`), `\\?\UNC\` for a share (`\\server\share\...`); a path in the long form or a device
// (`\\.\NUL`) as it is.
std::wstring LongForm(std::wstring full) {
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) return full;
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

// The path as the wide-character file functions take it: made absolute and normalised by
// GetFullPathNameW (which also takes "/" for "\", resolves "." and "..", and drops the trailing
// dots and blanks of the last part, as Windows does for every path that is not in the long form),
// then in the long form, which the system takes beyond 260 units. A path in the long form
// already goes as it is: it says it must not be normalised. InvalidName for one that no file
// can have: holding a NUL (the system would take the path as ending there: another file), or not
// text in the text code page.
SystemError PathName(std::string_view path, std::wstring& name) {
  if (path.size() > kMaxPathBytes) return {Condition::PathTooLong, 0};
  std::wstring given;
  if (!Decode(path, TextCodePage(), given) || given.find(L'\0') != std::wstring::npos) {
    return kInvalidName;
  }
  if (given.size() > kMaxLongPathLength) return {Condition::PathTooLong, 0};
  if (given.empty() || given.starts_with(LR"(\\?\)")) {
    name = std::move(given);  // the empty path fails as the system fails it
    return kNoError;
  }
  std::wstring full(given.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = Calls().getFullPathName(given.c_str(), static_cast<DWORD>(full.size()),
                                                 full.data(), nullptr);
    if (length == 0) return LastError();
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // too small: the length asked for counts the closing NUL
  }
  name = LongForm(std::move(full));
  return kNoError;
}

// A folder where a file was meant fails to open with ERROR_ACCESS_DENIED, as missing rights do:
// the folder's attribute tells the two apart.
SystemError OpenErrorOf(const std::wstring& name) {
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = Calls().getFileAttributes(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {Condition::IsFolder, static_cast<int>(error)};
    }
  }
  return ErrorOf(error);
}

SystemError OpenPath(std::string_view path, DWORD access, DWORD disposition, File& file,
                     DWORD moreSharing = 0) {
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  const HANDLE handle =
      Calls().createFile(name.c_str(), access, FILE_SHARE_READ | moreSharing, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenErrorOf(name);
  file = AsFile(handle);
  return kNoError;
}

SystemError WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (!Calls().writeFile(handle, data, piece, &done, nullptr)) return LastError();
    // Nothing taken and no error: the device takes no more, and asking again would never end.
    if (done == 0) return ErrorOf(ERROR_WRITE_FAULT);
    data += done;
    size -= done;
  }
  return kNoError;
}

// A process started without standard input reads it as empty, as an exhausted one is.
void OccupyMissingInput() {
  if (!IsMissing(Calls().getStdHandle(STD_INPUT_HANDLE))) return;
  const HANDLE empty = Calls().createFile(L"NUL", GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
  if (empty != INVALID_HANDLE_VALUE) Calls().setStdHandle(STD_INPUT_HANDLE, empty);
}

// Redirected text is buffered, so a handle that takes no text at all (not open for writing, or
// no longer valid) must be found at the start, as a missing one is: an empty write tells. Other
// failures (a full disk) are left to the writes themselves.
bool TakesNoText(HANDLE handle) {
  DWORD done = 0;
  if (Calls().writeFile(handle, "", 0, &done, nullptr)) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED;
}

// A character device is a console only when it has a console mode (NUL and COM ports do not).
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return !IsMissing(handle) && Calls().getFileType(handle) == FILE_TYPE_CHAR &&
         Calls().getConsoleMode(handle, &mode);
}

// UTF-8 holds every UTF-16 text (an unpaired surrogate becomes U+FFFD), so only a failing system
// fails here, and the text is then empty.
std::string Utf8(std::wstring_view text) {
  std::string bytes;
  Encode(text, CP_UTF8, bytes);
  return bytes;
}

// Whether a file name matches a pattern of `*` (any characters) and `?` (one UTF-16 unit), as a
// Linux shell matches it: case by case, and a name that starts with a dot only when the pattern
// does; `.` and `..` never. A mismatch after a `*` lets that `*` take one unit more and tries
// again from there.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
  if (name == L"." || name == L".." || (name.starts_with(L'.') && !pattern.starts_with(L'.'))) {
    return false;
  }
  std::size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// The names in `folder` (as written, with its separator) that `pattern` matches, each with that
// folder in front, sorted by name in UTF-8; none when the folder cannot be listed. The names are
// matched here rather than by FindFirstFileW, which also matches the short 8.3 names and treats
// `*.*` and a trailing `.` in its own way.
std::vector<std::string> MatchingNames(std::wstring_view folder, std::wstring_view pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE search = Calls().findFirstFile((std::wstring(folder) + L'*').c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (MatchesPattern(pattern, entry.cFileName)) names.push_back(Utf8(entry.cFileName));
  } while (Calls().findNextFile(search, &entry));
  Calls().findClose(search);
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name.insert(0, Utf8(folder));
  return names;
}

// One argument as a Linux shell would give it: a `*` or `?` in its last part makes it the
// matching names, or itself where none matches (marked as such); a `*` or `?` in a folder part
// is taken as it is.
void AddArgument(std::wstring_view argument, std::vector<ProgramArgument>& arguments) {
  const std::size_t nameStart = argument.find_last_of(L"\\/:") + 1;  // npos + 1 is 0
  const std::wstring_view pattern = argument.substr(nameStart);
  if (pattern.find_first_of(L"*?") == std::wstring_view::npos) {
    arguments.push_back({Utf8(argument), false});
    return;
  }
  const std::vector<std::string> names = MatchingNames(argument.substr(0, nameStart), pattern);
  if (names.empty()) arguments.push_back({Utf8(argument), true});
  for (const std::string& name : names) arguments.push_back({name, false});
}

// Where the Unicode command line cannot be split, the C runtime's argv, decoded from the ANSI
// code page it is in.
std::vector<ProgramArgument> RuntimeArguments(int argc, char** argv) {
  std::vector<ProgramArgument> arguments;
  std::wstring decoded;
  for (int i = 1; i < argc; ++i) {
    if (!Decode(argv[i], CP_ACP, decoded)) decoded.clear();
    AddArgument(decoded, arguments);
  }
  return arguments;
}

}  // namespace

void PrepareProcess() {
  if (TextCodePage() != CP_UTF8) TextCodePage() = ::GetACP();  // UseUtf8Text may come first
  // A drive without a medium fails the open with its error number instead of asking the user.
  Calls().setErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  OccupyMissingInput();
}

void UseUtf8Text() { TextCodePage() = CP_UTF8; }

SystemError OpenForReading(std::string_view path, File& file) {
  // A folder fails here with ERROR_ACCESS_DENIED: IsFolder.
  return OpenPath(path, GENERIC_READ, OPEN_EXISTING, file);
}

SystemError CreateForWriting(std::string_view path, File& file) {
  return OpenPath(path, GENERIC_WRITE, CREATE_ALWAYS, file);
}

namespace {

// The files to remove on an interruption, listed by their owners (RemoveOnInterrupt). The list
// changes only while interruptions are held; the handler waits until they are released.
InterruptRemoval* gRemovals = nullptr;
std::atomic<int> gHeld{0};

// Windows calls it on a thread of its own for Ctrl-C, Ctrl-Break, a closed console window, a
// log-off or a shutdown. A set being committed is let finish first (HoldInterrupts); then the
// listed files are deleted (each as soon as this process's handle of it is closed, that is when
// the process ends), and the system's own handling goes on, which ends the process.
BOOL WINAPI RemoveOnControl(DWORD) {
  while (gHeld.load() > 0) ::Sleep(1);
  for (const InterruptRemoval* entry = gRemovals; entry != nullptr; entry = entry->next) {
    std::wstring name;
    if (!PathName(entry->path, name)) Calls().deleteFile(name.c_str());
  }
  return FALSE;
}

}  // namespace

void HoldInterrupts() { gHeld.fetch_add(1); }
void ReleaseInterrupts() { gHeld.fetch_sub(1); }

void RemoveOnInterrupt(InterruptRemoval& entry, std::string_view path) {
  static const bool installed = Calls().setConsoleCtrlHandler(RemoveOnControl, TRUE) != 0;
  (void)installed;
  HoldInterrupts();
  UnlinkRemoval(gRemovals, entry);
  std::wstring name;
  if (!path.empty() && !PathName(path, name)) {
    LinkRemoval(gRemovals, entry, path);
  }
  ReleaseInterrupts();
}

void KeepOnInterrupt(InterruptRemoval& entry) {
  HoldInterrupts();
  UnlinkRemoval(gRemovals, entry);
  ReleaseInterrupts();
}

namespace {

// What the system tells of the existing file or folder `path`; false when there is none, or it
// cannot tell. FILE_FLAG_BACKUP_SEMANTICS opens a folder too; no access is asked for, only its
// information.
bool InformationOf(std::string_view path, BY_HANDLE_FILE_INFORMATION& information) {
  std::wstring name;
  if (PathName(path, name)) return false;
  const HANDLE handle = Calls().createFile(name.c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = Calls().getFileInformationByHandle(handle, &information) != 0;
  Calls().closeHandle(handle);
  return known;
}

}  // namespace

bool IdentityOf(std::string_view path, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!InformationOf(path, information)) return false;
  identity = {information.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                  information.nFileIndexLow};
  return true;
}

bool ModificationTime(std::string_view path, std::int64_t& unixSeconds) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!InformationOf(path, information)) return false;
  // FILETIME: 100 ns steps since 1601-01-01, 11644473600 s before 1970-01-01.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
      information.ftLastWriteTime.dwLowDateTime;
  unixSeconds = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
  return true;
}

std::string EnvironmentValue(const char* name) {
  const char* const value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

SystemError CreatePrivateFolder(std::string& path) {
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD length = Calls().getTempPath(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length > folder.size()) return LastError();
  folder.resize(length);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  // A name of this process's, and the next one where another has it.
  const std::wstring base = folder + L"veltra-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
  for (unsigned attempt = 0;; ++attempt) {
    std::wstring name = base + std::to_wstring(attempt);
    if (Calls().createDirectory(name.c_str(), nullptr)) {
      // A user's folder with letters beyond ASCII in its name: its short name, where the volume
      // keeps one, since the library's temporaries are opened by names in the ANSI code page.
      if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c > 0x7F; })) {
        std::wstring shortName(name.size() + 1, L'\0');
        const DWORD length = Calls().getShortPathName(name.c_str(), shortName.data(),
                                                      static_cast<DWORD>(shortName.size()));
        if (length > 0 && length < shortName.size()) {
          shortName.resize(length);
          if (std::none_of(shortName.begin(), shortName.end(), [](wchar_t c) { return c > 0x7F; }))
            name = std::move(shortName);
        }
      }
      if (!Encode(name, CP_UTF8, path)) {
        Calls().removeDirectory(name.c_str());
        return kInvalidName;
      }
      return kNoError;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt >= 1000) return LastError();
  }
}

SystemError RemoveFolder(std::string_view path) {
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  return Calls().removeDirectory(name.c_str()) ? kNoError : LastError();
}

SystemError RemoveFile(std::string_view path) {
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  return Calls().deleteFile(name.c_str()) ? kNoError : OpenErrorOf(name);  // a folder: IsFolder
}

bool IsFolder(std::string_view path) {
  std::wstring name;
  if (PathName(path, name)) return false;
  const DWORD attributes = Calls().getFileAttributes(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFifo(std::string_view) { return false; }  // a named pipe opens at once, or fails

SystemError Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  DWORD done = 0;
  const DWORD piece = static_cast<DWORD>(std::min(capacity, kMaxTransfer));
  if (!Calls().readFile(AsHandle(file), buffer, piece, &done, nullptr)) {
    const DWORD error = ::GetLastError();
    // The writer has closed the pipe: the end.
    return error == ERROR_BROKEN_PIPE ? kNoError : ErrorOf(error);
  }
  got = done;
  return kNoError;
}

SystemError Write(File file, const char* data, std::size_t size) {
  return WriteAll(AsHandle(file), data, size);
}

SystemError Close(File file) {
  return Calls().closeHandle(AsHandle(file)) ? kNoError : LastError();
}

// Windows writes a file's cache out on its own, at a steady pace, whatever replaces it later.
void StartWriteOut(File, std::uint64_t, std::uint64_t) {}

File StandardInput() { return AsFile(Calls().getStdHandle(STD_INPUT_HANDLE)); }
File StandardOutput() { return AsFile(Calls().getStdHandle(STD_OUTPUT_HANDLE)); }

StreamKind StandardOutputKind() {
  const HANDLE out = Calls().getStdHandle(STD_OUTPUT_HANDLE);
  if (IsMissing(out)) return StreamKind::Missing;
  ::SetLastError(NO_ERROR);
  const DWORD type = Calls().getFileType(out);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return StreamKind::Missing;
  // A character device is a console only when it has a console mode (NUL and COM ports do not).
  DWORD mode = 0;
  if (type == FILE_TYPE_CHAR && Calls().getConsoleMode(out, &mode)) return StreamKind::Console;
  return TakesNoText(out) ? StreamKind::Missing : StreamKind::Redirected;
}

SystemError WriteConsoleText(const char* data, std::size_t size, StreamKind kind) {
  if (kind == StreamKind::Missing) return {Condition::NoUsableOutput, 0};
  const HANDLE out = Calls().getStdHandle(STD_OUTPUT_HANDLE);
  SystemError error;
  if (kind == StreamKind::Console) {
    const std::string shown =
        Reencode({data, size}, TextCodePage(), Calls().getConsoleOutputCodePage());
    error = WriteAll(out, shown.data(), shown.size());
  } else {
    error = WriteAll(out, data, size);  // redirected text stays in the files' code page
  }
  if (error.number == ERROR_INVALID_HANDLE) return {Condition::NoUsableOutput, error.number};
  return error;
}

void WriteErrorReport(std::string_view text) {
  const std::string report = Reencode(text, TextCodePage(), CP_OEMCP);
  (void)WriteAll(Calls().getStdHandle(STD_ERROR_HANDLE), report.data(), report.size());
}

bool StandardErrorIsTerminal() { return IsConsole(Calls().getStdHandle(STD_ERROR_HANDLE)); }

void WriteStandardError(std::string_view text) {
  const HANDLE error = Calls().getStdHandle(STD_ERROR_HANDLE);
  const std::string shown = IsConsole(error)
                                ? Reencode(text, TextCodePage(), Calls().getConsoleOutputCodePage())
                                : std::string(text);
  (void)WriteAll(error, shown.data(), shown.size());
}

std::string ErrorText(int number) {
  wchar_t text[256];
  DWORD length = Calls().formatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, static_cast<DWORD>(number), 0, text, 256, nullptr);
  // The system's text ends in a full stop and a line end.
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L'.' || text[length - 1] == L' '))
    --length;
  std::string bytes;
  if (length == 0 || !Encode({text, length}, TextCodePage(), bytes))
    return "error " + std::to_string(number);
  return bytes;
}

std::size_t PathLength(std::string_view path) {
  std::wstring wide;
  return Decode(path, TextCodePage(), wide) ? wide.size() : path.size();
}

// The file system compares names by its table of upper-case letters, which is the system's own
// invariant upper-casing; Win32 drops a name's trailing dots and blanks before the file system
// sees it. Text that the system cannot convert stays as it is.
std::string FileNameKey(std::string_view name) {
  std::wstring wide;
  if (!Decode(name, TextCodePage(), wide)) return std::string(name);
  const std::size_t kept = wide.find_last_not_of(L". ");
  // A name of dots alone ("." and "..") is a folder's, not a name with trailing dots.
  if (kept != std::wstring::npos) wide.resize(kept + 1);
  if (!wide.empty()) {
    const int size = ConvertibleSize(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (Calls().lcMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size,
                              upper.data(), size, nullptr, nullptr, 0) == size) {
      wide = std::move(upper);
    }
  }
  std::string key;
  return Encode(wide, TextCodePage(), key) ? key : std::string(name);
}

// A console that Windows made for this process lists it alone; one it shares with the shell that
// started the program lists both. Asking for two entries is enough to tell.
bool IsOnlyProcessOnConsole() {
  DWORD processes[2];
  return Calls().getConsoleProcessList(processes, 2) == 1 &&
         IsConsole(Calls().getStdHandle(STD_INPUT_HANDLE));
}

// The C runtime's argv holds the ANSI code page's best fit for each character: the Unicode
// command line is read instead.
std::vector<ProgramArgument> ExpandedProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = Calls().commandLineToArgv(::GetCommandLineW(), &count);
  if (wide == nullptr) return RuntimeArguments(argc, argv);
  std::vector<ProgramArgument> arguments;
  for (int i = 1; i < count; ++i) AddArgument(wide[i], arguments);
  Calls().localFree(wide);
  return arguments;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> texts;
  for (ProgramArgument& argument : ExpandedProgramArguments(argc, argv))
    texts.push_back(std::move(argument.text));
  return texts;
}

std::string ModuleName(std::string_view fallback) {
  std::wstring path(32768, L'\0');  // room for the longest path the system has
  const DWORD length =
      Calls().getModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0) return std::string(fallback);
  path.resize(length);
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  std::string bytes;  // WriteErrorReport brings it into the OEM code page
  return Encode(name, TextCodePage(), bytes) ? bytes : std::string(fallback);
}

std::string ProgramFolder() {
  std::wstring path(32768, L'\0');  // room for the longest path the system has
  const DWORD length =
      Calls().getModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0) return {};
  path.resize(length);
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return {};
  std::string bytes;
  return Encode(path.substr(0, cut), TextCodePage(), bytes) ? bytes : std::string();
}

int ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (!Calls().getProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
    return 1;  // nothing known: the writing pass runs on one thread
  }
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

// ---- Outputs committed as one set ----

namespace {

// The failure of a call of the set: the condition of its error number, as every other call's.
SystemError LastOutputError() { return LastError(); }

bool HandleIdentity(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!Calls().getFileInformationByHandle(handle, &information)) return false;
  identity = {information.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                  information.nFileIndexLow};
  return true;
}

// The identity of the file `path` names, asked of a handle with the right to read its
// attributes, as the set's own handles have (without it wine gives no volume).
bool PathIdentity(const std::wstring& path, FileIdentity& identity) {
  const HANDLE handle = Calls().createFile(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = HandleIdentity(handle, identity);
  Calls().closeHandle(handle);
  return known;
}

// A SID's bytes, compared as EqualSid compares them.
using SidBytes = std::vector<unsigned char>;

SidBytes BytesOf(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return SidBytes(bytes, bytes + ::GetLengthSid(sid));
}

// The owner of the file or folder of `handle` (opened with READ_CONTROL); empty where its volume
// keeps no owners (FAT), where every user may write every file anyway.
SystemError OwnerOf(HANDLE handle, SidBytes& owner) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = Calls().getSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                              &sid, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return ErrorOf(error);
  owner = BytesOf(sid);
  Calls().localFree(descriptor);
  return kNoError;
}

// The user the process runs as: its token's.
SystemError ProcessUser(SidBytes& user) {
  HANDLE token = nullptr;
  if (!Calls().openProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return LastError();
  DWORD size = 0;
  Calls().getTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size > sizeof(TOKEN_USER) ? size : sizeof(TOKEN_USER));
  SystemError error;
  if (!Calls().getTokenInformation(token, TokenUser, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), &size)) {
    error = LastError();
  } else {
    user = BytesOf(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
  }
  Calls().closeHandle(token);
  return error;
}

// The owner of `name` itself (a reparse point not followed), opened for that alone.
SystemError OwnerOfPath(const std::wstring& name, SidBytes& owner) {
  const HANDLE handle = Calls().createFile(
      name.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastOutputError();
  const SystemError error = OwnerOf(handle, owner);
  Calls().closeHandle(handle);
  return error;
}

// The one judgement of a file found at a name the program takes over (a temporary, the commit
// record) or that SQLite opens for writing: a file on a disk that is no reparse point
// (NotRegularFile), with one name and its owner SID the process token's user (ForeignFile; a
// volume that keeps no owners, FAT, gives none, and there every user may write every file
// anyway). `handle` is opened with READ_CONTROL; a failure to ask is that failure.
SystemError CheckOwnFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& information) {
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      Calls().getFileType(handle) != FILE_TYPE_DISK) {
    return {Condition::NotRegularFile, 0};
  }
  if (information.nNumberOfLinks != 1) return {Condition::ForeignFile, 0};
  SidBytes owner, user;
  if (const SystemError error = OwnerOf(handle, owner)) return error;
  if (const SystemError error = ProcessUser(user)) return error;
  if (!owner.empty() && owner != user) return {Condition::ForeignFile, 0};
  return kNoError;
}

// The one rule of "others may write it" on Windows, where a file's or a folder's rights are in
// its access list, which is not read: every folder counts as one others may write (a file
// inherits its folder's rights, and is judged by its owner: CheckOwnFile).
bool FolderWritableByOthers(const std::wstring&) { return true; }

// One byte far beyond any table, locked for as long as the temporary is open: a lock on the
// bytes written would stop the writing of another handle (a database library's own), which
// the set lets write its output by its path.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Takes that lock on `handle`, which stays open either way: Condition::Busy (number 0) where
// another process holds it, that is another run writes the same output now.
SystemError LockAsTemporary(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (Calls().lockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &at)) {
    return kNoError;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return {Condition::Busy, 0};
  return ErrorOf(error);
}

// Renames the file `file` that `from` names to `path`, replacing a file of that name where
// `replace`: through a handle of its own, opened on `from` and checked to be the file written
// (its identity recorded when it was created: wine tells no volume for a handle whose file
// another handle renamed), so that the
// file renamed is the one written, whatever took its name meanwhile. (The temporary itself is
// open without the right to rename it: that right would keep others, a database library
// writing the output by its path, from opening the file.)
SystemError RenameHandle(HANDLE handle, const std::wstring& path, bool replace);

SystemError RenameFile(const FileIdentity& written, const std::wstring& from,
                       const std::wstring& path, bool replace) {
  const HANDLE handle = Calls().createFile(from.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastOutputError();
  FileIdentity named;
  SystemError error;
  if (!HandleIdentity(handle, named)) {
    error = LastOutputError();
  } else if (!(written == named)) {
    error = {Condition::NotFound, 0};
  } else {
    error = RenameHandle(handle, path, replace);
  }
  Calls().closeHandle(handle);
  return error;
}

SystemError RenameHandle(HANDLE handle, const std::wstring& path, bool replace) {
  // The system's own form of the path, which the call takes: `\??\` in place of the long
  // form's `\\?\` (PathName gives every path in the long form, a share as `\\?\UNC\`).
  std::wstring full = path;
  if (full.starts_with(LR"(\\?\)")) {
    full.replace(0, 4, LR"(\??\)");
  } else {
    full.assign(32768, L'\0');
    const DWORD length = Calls().getFullPathName(path.c_str(), static_cast<DWORD>(full.size()),
                                                 full.data(), nullptr);
    if (length == 0 || length >= full.size()) return LastOutputError();
    full.resize(length);
    full.insert(0, L"\\??\\");
  }
  const std::size_t nameBytes = full.size() * sizeof(wchar_t);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(full.begin(), full.end(), info->FileName);
  if (Calls().setFileInformationByHandle(handle, FileRenameInfo, info,
                                         static_cast<DWORD>(buffer.size()))) {
    return kNoError;
  }
  return LastOutputError();
}

// A temporary this call created and could not lock for another failure than another run's
// lock: removed, as no other run has it.
void RemoveCreated(const std::wstring& name) { Calls().deleteFile(name.c_str()); }

}  // namespace

SystemError OpenTemporary(std::string_view path, File& file, FileIdentity& identity,
                          std::string_view unlessThere) {
  std::wstring name, guard;
  if (const SystemError error = PathName(path, name)) return error;
  if (!unlessThere.empty()) {
    if (const SystemError error = PathName(unlessThere, guard)) return error;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Others may write it (a database library writing the output by its path), and delete it
    // (this process's interruption handler, while the file is open; the rename by handle).
    // Created new where the name is free; a file there is opened itself, never what a reparse
    // point leads to, and taken over only as a file on the disk with one name.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle =
        Calls().createFile(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool created = handle != INVALID_HANDLE_VALUE;
    if (!created) {
      if (::GetLastError() != ERROR_FILE_EXISTS) return LastOutputError();
      handle = Calls().createFile(name.c_str(),
                                  GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                                  nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
        return LastOutputError();
      }
      BY_HANDLE_FILE_INFORMATION information;
      const SystemError refused = Calls().getFileInformationByHandle(handle, &information)
                                      ? CheckOwnFile(handle, information)
                                      : LastOutputError();
      if (refused) {
        Calls().closeHandle(handle);
        return refused;
      }
    }
    if (const SystemError error = LockAsTemporary(handle)) {
      Calls().closeHandle(handle);
      if (created && error != SystemError{Condition::Busy, 0}) RemoveCreated(name);
      return error;
    }
    FileIdentity opened, named;
    if (!HandleIdentity(handle, opened)) {
      const SystemError error = LastOutputError();
      Calls().closeHandle(handle);
      return error;
    }
    if (PathIdentity(name, named) && named == opened) {
      // Looked at once the lock is this process's: a run killed with the file locked wrote
      // whatever it left at `unlessThere` before it died, and the file found stays as it is.
      if (!created && !guard.empty() &&
          Calls().getFileAttributes(guard.c_str()) != INVALID_FILE_ATTRIBUTES) {
        Calls().closeHandle(handle);
        return {Condition::FileExists, 0};
      }
      const LARGE_INTEGER start{};
      if (!created && (!Calls().setFilePointerEx(handle, start, nullptr, FILE_BEGIN) ||
                       !Calls().setEndOfFile(handle))) {
        const SystemError error = LastOutputError();
        Calls().closeHandle(handle);
        return error;
      }
      file = AsFile(handle);
      identity = opened;
      return kNoError;
    }
    Calls().closeHandle(handle);  // another run renamed the file it locked away: again
  }
  return {Condition::Busy, 0};
}

// A symbolic link is a reparse point: the file it leads to is the one the system opens through
// it, named as the system names it (without the "\\?\" before a drive). A link that leads
// nowhere is replaced as a file.
SystemError FollowLinks(std::string_view path, std::string& target) {
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  target.assign(path);
  const DWORD attributes = Calls().getFileAttributes(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return kNoError;
  }
  // Followed only when it is the user's own or its folder owner's: another user's reparse point
  // may lead to any file of this user's. (Whether others may write the folder is in its access
  // list, which is not read: every folder counts as one others may write.)
  SidBytes owner, user;
  if (const SystemError error = OwnerOfPath(name, owner)) return error;
  if (const SystemError error = ProcessUser(user)) return error;
  if (!owner.empty() && owner != user) {
    const std::size_t cut = name.find_last_of(L'\\');
    SidBytes folderOwner;
    if (cut == std::wstring::npos) return {Condition::UntrustedLink, 0};
    std::wstring folder = name.substr(0, cut);
    if (folder.ends_with(L':')) folder += L'\\';  // a drive's root folder
    if (const SystemError error = OwnerOfPath(folder, folderOwner)) return error;
    if (folderOwner != owner && FolderWritableByOthers(folder)) {
      return {Condition::UntrustedLink, 0};
    }
  }
  const HANDLE handle = Calls().createFile(name.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoError;
  std::wstring resolved(32768, L'\0');
  const DWORD length = Calls().getFinalPathNameByHandle(
      handle, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
  const SystemError error = length == 0 ? LastOutputError() : kNoError;
  Calls().closeHandle(handle);
  if (error) return error;
  if (length >= resolved.size()) return {Condition::PathTooLong, 0};
  resolved.resize(length);
  if (resolved.starts_with(L"\\\\?\\UNC\\")) {
    resolved.replace(0, 8, L"\\\\");
  } else if (resolved.starts_with(L"\\\\?\\")) {
    resolved.erase(0, 4);
  }
  std::string bytes;
  if (!Encode(resolved, TextCodePage(), bytes)) return {Condition::InvalidName, 0};
  target = std::move(bytes);
  return kNoError;
}

SystemError PrepareReplacement(std::string_view path, File, OutputTarget& target) {
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  target = {};
  const DWORD attributes = Calls().getFileAttributes(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kNoError : ErrorOf(error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {Condition::IsFolder, 0};
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return {Condition::ReadOnly, 0};
  // Replacing the file moves it aside: a program that holds it open without letting it be
  // deleted (as spreadsheets hold the files they show) makes this open fail as that would.
  const HANDLE handle = Calls().createFile(name.c_str(), DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kNoError : ErrorOf(error);
  }
  Calls().closeHandle(handle);
  target.exists = true;  // its rights are the folder's, which the new file inherits too
  return kNoError;
}

SystemError SyncFile(File file) {
  return Calls().flushFileBuffers(AsHandle(file)) ? kNoError : LastOutputError();
}

SystemError CheckSameFile(std::string_view path, const FileIdentity& identity) {
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  FileIdentity named;
  if (!PathIdentity(name, named) || !(named == identity)) return {Condition::NotFound, 0};
  return kNoError;
}

// Two names cannot be exchanged in one step on Windows: the set moves the earlier file aside.
SystemError ExchangeNames(std::string_view one, std::string_view other, bool& unsupported) {
  std::wstring first, second;
  if (const SystemError error = PathName(one, first)) return error;
  if (const SystemError error = PathName(other, second)) return error;
  unsupported = true;
  return kNoError;
}

SystemError MoveName(std::string_view from, std::string_view to, MoveMode mode,
                     const FileIdentity* expected) {
  std::wstring source, name;
  if (const SystemError error = PathName(from, source)) return error;
  if (const SystemError error = PathName(to, name)) return error;
  const bool replace = mode == MoveMode::Replace;
  if (expected != nullptr) return RenameFile(*expected, source, name, replace);
  if (!Calls().moveFileEx(source.c_str(), name.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return LastOutputError();
  }
  return kNoError;
}

SystemError KeepFromOthers(File) { return kNoError; }

SystemError OpenOwnFile(std::string_view path, File& file, FileIdentity& identity) {
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  // The reparse point itself, not what it leads to: a link is no file of this run's. Judged as
  // a temporary found at its name is (CheckOwnFile): another user's file moves nothing.
  const HANDLE handle = Calls().createFile(
      name.c_str(), GENERIC_READ | READ_CONTROL,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastOutputError();
  BY_HANDLE_FILE_INFORMATION information;
  if (!Calls().getFileInformationByHandle(handle, &information)) {
    const SystemError error = LastOutputError();
    Calls().closeHandle(handle);
    return error;
  }
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  SystemError refused = (information.dwFileAttributes & kNotAFile) != 0
                            ? SystemError{Condition::NotRegularFile, 0}
                            : CheckOwnFile(handle, information);
  if (refused.condition == Condition::NotRegularFile ||
      refused.condition == Condition::ForeignFile) {
    refused = {Condition::AccessDenied, 0};
  }
  if (refused) {
    Calls().closeHandle(handle);
    return refused;
  }
  if (const SystemError error = LockAsTemporary(handle)) {
    Calls().closeHandle(handle);
    return error;
  }
  identity = {information.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                  information.nFileIndexLow};
  file = AsFile(handle);
  return kNoError;
}

// NTFS writes a folder's entries through its journal: there is nothing to ask for.
SystemError SyncFolderOf(std::string_view) { return kNoError; }

void CloseTemporary(File file) { Calls().closeHandle(AsHandle(file)); }

SystemError FindHeldLock(std::string_view path, std::uint64_t offset, std::uint64_t length,
                         bool& held) {
  held = false;
  std::wstring name;
  if (const SystemError error = PathName(path, name)) return error;
  const HANDLE handle = Calls().createFile(
      name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenErrorOf(name);
  // Windows tells a lock only by refusing another: tried without waiting, and let go at once.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD low = static_cast<DWORD>(length), high = static_cast<DWORD>(length >> 32);
  SystemError error;
  if (Calls().lockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high,
                         &at)) {
    Calls().unlockFileEx(handle, 0, low, high, &at);
  } else if (::GetLastError() == ERROR_LOCK_VIOLATION || ::GetLastError() == ERROR_IO_PENDING) {
    held = true;
  } else {
    error = LastOutputError();
  }
  Calls().closeHandle(handle);
  return error;
}

namespace {

// CreateFileW as CheckedLibraryOpen describes it: never through a reparse point, only a file on
// a disk, and for writing only one of the user's own with one name. A file that would be
// emptied by its opening (CREATE_ALWAYS, TRUNCATE_EXISTING) is opened without that first and
// emptied once it passed, so that a file that does not pass keeps every byte.
HANDLE WINAPI CheckedCreateFile(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model) {
  constexpr DWORD kWriting = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
  const bool writing = (access & kWriting) != 0 || disposition != OPEN_EXISTING;
  const bool empties = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const DWORD opening = disposition == CREATE_ALWAYS       ? OPEN_ALWAYS
                        : disposition == TRUNCATE_EXISTING ? OPEN_EXISTING
                                                           : disposition;
  const HANDLE handle = Calls().createFile(
      name, access | FILE_READ_ATTRIBUTES | (writing ? READ_CONTROL : 0), share, security,
      opening, flags | FILE_FLAG_OPEN_REPARSE_POINT, model);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION information;
  DWORD refused = ERROR_SUCCESS;
  if (Calls().getFileType(handle) != FILE_TYPE_DISK ||
      !Calls().getFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refused = ERROR_ACCESS_DENIED;
  } else if (writing && CheckOwnFile(handle, information)) {
    refused = ERROR_ACCESS_DENIED;
  }
  if (refused == ERROR_SUCCESS && empties) {
    const LARGE_INTEGER start{};
    if (!Calls().setFilePointerEx(handle, start, nullptr, FILE_BEGIN) ||
        !Calls().setEndOfFile(handle)) {
      refused = ::GetLastError();
    }
  }
  if (refused == ERROR_SUCCESS) return handle;
  Calls().closeHandle(handle);
  ::SetLastError(refused);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// SQLite's Windows VFS opens every file through its CreateFileW entry (its table of system
// calls), the database, its journals and its temporary files alike.
LibraryOpenCall CheckedLibraryOpen() {
  return {"CreateFileW", reinterpret_cast<void (*)()>(&CheckedCreateFile)};
}

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

SystemError ListFolder(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  std::string pattern(path);
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
      pattern.back() != ':') {
    pattern += '\\';
  }
  pattern += '*';
  std::wstring name;
  if (const SystemError error = PathName(pattern, name)) return error;
  WIN32_FIND_DATAW entry;
  const HANDLE search = Calls().findFirstFile(name.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A drive's empty root lists nothing.
    return error == ERROR_FILE_NOT_FOUND ? kNoError : ErrorOf(error);
  }
  DWORD failed = 0;
  for (;;) {
    const std::wstring_view found = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && found != L"." &&
        found != L"..") {
      names.push_back(Utf8(found));
    }
    if (!Calls().findNextFile(search, &entry)) {
      if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) failed = error;
      break;
    }
  }
  Calls().findClose(search);
  if (failed != 0) names.clear();
  std::sort(names.begin(), names.end());
  return failed != 0 ? ErrorOf(failed) : kNoError;
}

bool IsRegularFile(File file) {
  return Calls().getFileType(AsHandle(file)) == FILE_TYPE_DISK;
}

}  // namespace veltra::platform

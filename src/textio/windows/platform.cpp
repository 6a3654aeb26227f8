// Windows backend of the platform layer. Only Windows code lives here.
//
// Every string the program holds is in the system's ANSI code page, read once at start-up. Paths
// are decoded from it and handed to the wide-character file functions; console text is converted
// to the console's output code page; the error report goes out in the OEM code page. The failure
// codes are GetLastError's own numbers, which already are the converter's numbering. Every system
// call that can fail goes through the table of system_calls.h.
#include "textio/platform.h"

#include <algorithm>
#include <limits>
#include <string>

#include "textio/windows/system_calls.h"

namespace veltra::platform {

static_assert(ERROR_FILE_NOT_FOUND == kFileNotFound && ERROR_PATH_NOT_FOUND == kInvalidPath &&
                  ERROR_TOO_MANY_OPEN_FILES == kTooManyOpenFiles &&
                  ERROR_ACCESS_DENIED == kAccessDenied,
              "the system's error numbers are the converter's failure codes");

namespace windows_detail {

SystemCalls SystemsOwnCalls() {
  return {::CreateFileW,  ::ReadFile,    ::WriteFile,      ::CloseHandle,
          ::GetStdHandle, ::SetStdHandle, ::GetFileType,    ::GetConsoleMode,
          ::GetConsoleOutputCP,           ::GetModuleFileNameW};
}

SystemCalls& Calls() {
  static SystemCalls calls = SystemsOwnCalls();
  return calls;
}

}  // namespace windows_detail

namespace {

using windows_detail::Calls;

// No code page needs more than four bytes for one UTF-16 unit, so a longer path is too long
// whatever it decodes to.
constexpr std::size_t kMaxPathBytes = 4 * kMaxPathLength;
// One ReadFile or WriteFile call moves at most this much.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

UINT gAnsiCodePage = CP_ACP;

HANDLE AsHandle(File file) { return reinterpret_cast<HANDLE>(file.value); }
File AsFile(HANDLE handle) { return File{reinterpret_cast<std::intptr_t>(handle)}; }

bool IsMissing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

int LastError() { return static_cast<int>(::GetLastError()); }

// The conversions take an int for the length: text beyond 2 GiB (only a path of that size in the
// error report could get there) is cut.
int ConvertibleSize(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

std::wstring Decode(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  const int size = ConvertibleSize(text.size());
  const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

// A character the code page cannot hold becomes its best-fit or default character.
std::string Encode(std::wstring_view text, UINT codePage) {
  if (text.empty()) return {};
  const int size = ConvertibleSize(text.size());
  const int length =
      ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

int OpenPath(std::string_view path, DWORD access, DWORD disposition, File& file) {
  if (path.size() > kMaxPathBytes) return kInvalidPath;
  const std::wstring name = Decode(path, gAnsiCodePage);
  // No file name holds a NUL, and CreateFileW would take the path as ending there: another file.
  if (name.size() > kMaxPathLength || name.find(L'\0') != std::wstring::npos) {
    return kInvalidPath;
  }
  const HANDLE handle = Calls().createFile(name.c_str(), access, FILE_SHARE_READ, nullptr,
                                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = AsFile(handle);
  return 0;
}

int WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (!Calls().writeFile(handle, data, piece, &done, nullptr)) return LastError();
    if (done == 0) return ERROR_WRITE_FAULT;  // nothing taken and no error: never loop forever
    data += done;
    size -= done;
  }
  return 0;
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

}  // namespace

void PrepareProcess() {
  gAnsiCodePage = ::GetACP();
  // A drive without a medium fails the open with its error number instead of asking the user.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  OccupyMissingInput();
}

int OpenForReading(std::string_view path, File& file) {
  // A folder fails here with ERROR_ACCESS_DENIED (5), as the converter wants.
  return OpenPath(path, GENERIC_READ, OPEN_EXISTING, file);
}

int CreateForWriting(std::string_view path, File& file) {
  return OpenPath(path, GENERIC_WRITE, CREATE_ALWAYS, file);
}

int Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  DWORD done = 0;
  const DWORD piece = static_cast<DWORD>(std::min(capacity, kMaxTransfer));
  if (!Calls().readFile(AsHandle(file), buffer, piece, &done, nullptr)) {
    const int error = LastError();
    return error == ERROR_BROKEN_PIPE ? 0 : error;  // the writer has closed the pipe: the end
  }
  got = done;
  return 0;
}

int Write(File file, const char* data, std::size_t size) {
  return WriteAll(AsHandle(file), data, size);
}

int Close(File file) { return Calls().closeHandle(AsHandle(file)) ? 0 : LastError(); }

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

int WriteConsoleText(const char* data, std::size_t size, StreamKind kind) {
  if (kind == StreamKind::Missing) return kNoUsableOutput;
  const HANDLE out = Calls().getStdHandle(STD_OUTPUT_HANDLE);
  int error;
  if (kind == StreamKind::Console) {
    const std::string shown =
        Encode(Decode({data, size}, gAnsiCodePage), Calls().getConsoleOutputCodePage());
    error = WriteAll(out, shown.data(), shown.size());
  } else {
    error = WriteAll(out, data, size);  // redirected text stays in the files' code page
  }
  return error == ERROR_INVALID_HANDLE ? kNoUsableOutput : error;
}

void WriteErrorReport(std::string_view text) {
  const std::string report = Encode(Decode(text, gAnsiCodePage), CP_OEMCP);
  (void)WriteAll(Calls().getStdHandle(STD_ERROR_HANDLE), report.data(), report.size());
}

std::string ModuleName() {
  std::wstring path(32768, L'\0');  // room for the longest path the system has
  const DWORD length =
      Calls().getModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0) return "VELTRA_2_CSV.exe";
  path.resize(length);
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  return Encode(name, gAnsiCodePage);  // WriteErrorReport brings it into the OEM code page
}

int ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0)
    return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace veltra::platform

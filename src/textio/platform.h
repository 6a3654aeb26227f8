// The platform layer: the few operating-system services the converter uses, behind one contract.
//
// Exactly one backend is compiled: posix/ or windows/. Nothing outside src/textio/ includes a
// system header; everything above this file sees only these functions. Every function that can
// fail returns a failure code (0 for success) in the converter's own numbering: the codes below,
// or any other error number of the operating system, unchanged. Backends absorb the system's
// quirks (interrupted calls are retried, short writes completed) so that no caller sees them.
// Each backend makes all its system calls through one table (posix/system_calls.h,
// windows/system_calls.h), through which the tests make any of them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltra::platform {

// An open file or standard stream: a descriptor on POSIX, a HANDLE on Windows.
struct File {
  std::intptr_t value = -1;
};

// The failure codes that stand for a condition, whatever the system's own number for it.
inline constexpr int kFileNotFound = 2;       // the file to be opened does not exist
inline constexpr int kInvalidPath = 3;        // a folder on the path does not exist, the path is
                                              // longer than kMaxPathLength, or it holds a NUL
                                              // character (which no file name can hold)
inline constexpr int kTooManyOpenFiles = 4;   // too many files are open
inline constexpr int kAccessDenied = 5;       // rights, a read-only file, a folder for a file
inline constexpr int kNoUsableOutput = 105;   // standard output is missing or takes no text

// The longest path, in characters, that is passed to the system; a longer one fails with code 3
// before anything is opened or created.
inline constexpr std::size_t kMaxPathLength = 259;

// Called once, first thing in the program: makes sure the three standard streams exist as far as
// the system allows and reads the code pages.
void PrepareProcess();

// Opens an existing file for reading from its first byte; others may read it meanwhile.
// `path` holds the bytes of the path in the system's single-byte code page, used as they are.
int OpenForReading(std::string_view path, File& file);

// Creates an empty file for writing, replacing any file of that name; others may read it
// meanwhile. Never appends, never creates a folder.
int CreateForWriting(std::string_view path, File& file);

// Reads up to `capacity` bytes. `got` == 0 means the end of the data, which is not a failure
// (a closed pipe or an exhausted console input counts as the end too).
int Read(File file, char* buffer, std::size_t capacity, std::size_t& got);

// Writes all `size` bytes or fails.
int Write(File file, const char* data, std::size_t size);

// Closes the file; a failure the system reports only at close comes back here.
int Close(File file);

// The standard streams. Standard error is never reported on: it carries only the error report.
enum class StreamKind {
  Missing,     // no usable stream
  Console,     // an interactive console: text is shown line by line
  Redirected,  // a file, pipe or device: text is buffered like a file
};
File StandardInput();
File StandardOutput();
StreamKind StandardOutputKind();

// Writes console text on standard output. On a console the text is converted from the files'
// code page to the console's; redirected it goes out as it is.
int WriteConsoleText(const char* data, std::size_t size, StreamKind kind);

// Writes the error report on standard error, converted to the report's code page. Failures are
// ignored: there is nowhere left to report them.
void WriteErrorReport(std::string_view text);

// The program's own file name, without its folder, in the files' code page like every other
// string: it goes into the report, which WriteErrorReport converts as a whole.
std::string ModuleName();

// The number of processors this process may run on (its affinity, as `taskset` sets it), at
// least 1.
int ProcessorCount();

// Ends the process at once with `status`: nothing is flushed, completed or closed on the way.
[[noreturn]] void ExitProcess(int status);

}  // namespace veltra::platform

// The platform layer: the few operating-system services the converter uses, behind one contract.
//
// Exactly one backend is compiled: posix/ or windows/. Nothing outside src/textio/ includes a
// system header; everything above this file sees only these functions. Every function that can
// fail returns a SystemError (textio/system_error.h): the condition in this project's own terms,
// the same on every system, with the system's own number beside it (kNoError for success). Each
// backend maps its error numbers to conditions and keeps the number. Backends absorb the system's
// quirks (interrupted calls are retried, short writes completed) so that no caller sees them.
// Each backend makes every system call that can fail through one table (posix/system_calls.h,
// windows/system_calls.h), through which the tests make any of them fail or answer as they
// choose; only the calls that cannot fail (reading the last error number, ending the process, the
// process's own handle, the command line) are made directly.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/system_error.h"

namespace veltra::platform {

// An open file or standard stream: a descriptor on POSIX, a HANDLE on Windows.
struct File {
  std::intptr_t value = -1;
};

// Called once, first thing in the program: makes sure the three standard streams exist as far as
// the system allows and reads the code pages.
void PrepareProcess();

// From now on every string the process holds (the paths given to the functions below, console
// text, standard-error text, the error report) is UTF-8 instead of the system's single-byte code
// page. Windows converts from UTF-8 in its place; POSIX does nothing, bytes being bytes. The
// converter never calls it; a batch program calls it first thing, so that any file name works.
void UseUtf8Text();

// Opens an existing file for reading from its first byte; others may read it meanwhile. The
// opening never waits (POSIX: a FIFO without a writer opens at once); IsRegularFile tells a FIFO
// or a device from a file, and reading then waits for data as ever.
// `path` holds the bytes of the path in the system's single-byte code page (UTF-8 after
// UseUtf8Text), used as they are. Paths are as long as the system takes them: POSIX passes them
// as they are (the system refuses one beyond its own limit: PathTooLong); Windows passes each in
// its long form (`\\?\C:\...`, `\\?\UNC\server\share\...`), made absolute and with its
// separators and its "." and ".." parts normalised as Windows does for any path. A path that no
// file can have (a NUL in it, text the code page cannot decode) fails with InvalidName before the
// system is asked.
SystemError OpenForReading(std::string_view path, File& file);

// Creates an empty file for writing, replacing any file of that name; others may read it
// meanwhile. Never appends, never creates a folder.
SystemError CreateForWriting(std::string_view path, File& file);

// Removes the file; the conditions are those of opening it (NotFound when it does not exist;
// IsFolder or AccessDenied for a folder).
SystemError RemoveFile(std::string_view path);

// Files that the process removes if it is interrupted before it is done with them (Ctrl-C or
// Ctrl-Break, its console window closed, the user logging off; SIGINT, SIGTERM or SIGHUP on
// POSIX): a batch program's temporary outputs, which nothing else would ever remove. The caller
// owns each entry and keeps it in place from RemoveOnInterrupt to KeepOnInterrupt; there may be
// any number of them. The first call installs the handling, which then ends the process as the
// interruption would have; an interruption the process was started to ignore stays ignored. The
// entries are added and taken away only while interruptions are held (HoldInterrupts). The
// converter never calls them.
struct InterruptRemoval {
  std::string path;  // as given
  InterruptRemoval* previous = nullptr;
  InterruptRemoval* next = nullptr;
  bool listed = false;
};
void RemoveOnInterrupt(InterruptRemoval& entry, std::string_view path);
void KeepOnInterrupt(InterruptRemoval& entry);

// An interruption that comes between HoldInterrupts and the matching ReleaseInterrupts (they
// nest) waits until then: the files listed at that moment are removed and the process ends as
// the interruption asks. A set of outputs is created and committed while interruptions are held,
// so that it is never left half renamed, nor a temporary created and not yet listed.
void HoldInterrupts();
void ReleaseInterrupts();

// What tells an existing file or folder from every other on the machine, whatever path names it
// (a relative or an absolute one, "." and ".." in it, a link, another letter case on Windows):
// its device and inode on POSIX, its volume and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of the existing file or folder `path`; false when there is none, or the system
// cannot tell it.
bool IdentityOf(std::string_view path, FileIdentity& identity);

// The time `path` was last modified, in whole seconds since 1970-01-01 00:00 UTC; false when
// there is no such file, or the system cannot tell.
bool ModificationTime(std::string_view path, std::int64_t& unixSeconds);

// The value of the environment variable `name`, empty when it is not set.
std::string EnvironmentValue(const char* name);

// True when `path` names an existing folder; false for a file, nothing, or a path no file can
// have.
bool IsFolder(std::string_view path);

// True when `path` names a FIFO (a named pipe of POSIX), whose opening for reading waits until a
// program opens it for writing, for as long as none does; false for anything else. Windows: always
// false, a named pipe there opens at once or fails.
bool IsFifo(std::string_view path);

// Reads up to `capacity` bytes. `got` == 0 means the end of the data, which is not a failure
// (a closed pipe or an exhausted console input counts as the end too).
SystemError Read(File file, char* buffer, std::size_t capacity, std::size_t& got);

// Writes all `size` bytes or fails. A write that the system answers with no byte taken and no
// error fails with IoError, never tried again and again.
SystemError Write(File file, const char* data, std::size_t size);

// Closes the file; a failure the system reports only at close comes back here.
SystemError Close(File file);

// Asks the system to start writing `length` bytes of the file from `offset` out to its disk now,
// without waiting for them. A hint: nothing fails, whatever the system answers. Linux starts the
// writing (sync_file_range); elsewhere nothing is done.
void StartWriteOut(File file, std::uint64_t offset, std::uint64_t length);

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
// code page to the console's; redirected it goes out as it is. A missing standard output, or one
// that takes no text at all, fails with NoUsableOutput.
SystemError WriteConsoleText(const char* data, std::size_t size, StreamKind kind);

// Writes the error report on standard error, converted to the report's code page. Failures are
// ignored: there is nowhere left to report them.
void WriteErrorReport(std::string_view text);

// True when standard error is an interactive console.
bool StandardErrorIsTerminal();

// Writes text on standard error, converted like console text where standard error is a console;
// failures are ignored.
void WriteStandardError(std::string_view text);

// What the system says of its own error number (a SystemError's `number`), as a short text in
// the process's code page without a closing full stop: "No space left on device". "error N"
// where the system says nothing.
std::string ErrorText(int number);

// The length of `path` in the units the system counts a path in: bytes on POSIX, UTF-16 units on
// Windows (the bytes, where the text code page cannot decode them). For a program that sets a
// limit of its own.
std::size_t PathLength(std::string_view path);

// The form in which two file names that the file system takes for one name are equal: POSIX
// the name as it is; Windows every letter upper-cased as the file system folds letter case (the
// system's own mapping, for every script), and the trailing dots and blanks dropped, as Win32
// drops them from the last part of a path. `name` is one file name, without its folder, in the
// text code page, and so is the key.
std::string FileNameKey(std::string_view name);

// True when this process is the only one on its console and reads its input from it: Windows made
// the console for it (as it does for a program started from the file manager), and the console
// closes as the program ends, so a program asks for Enter before it ends. Always false on POSIX.
bool IsOnlyProcessOnConsole();

// The arguments of the command line after the program's name. POSIX: argv as it is. Windows: read
// as Unicode and given in UTF-8 (call UseUtf8Text first to open them), and an argument holding a
// `*` or `?` in its last part stands for the matching names in its folder as a Linux shell would
// expand it: the folder part kept as written, sorted by name, a leading dot matched only by a
// dot, `.` and `..` never; the argument stays as it is when nothing matches.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The program's own file name, without its folder, in the files' code page like every other
// string: it goes into the report, which WriteErrorReport converts as a whole. `fallback` where
// the system cannot tell it.
std::string ModuleName(std::string_view fallback);

// The folder of the program's own file, without a separator at its end, in the files' code page:
// where the packages keep the files a program reads beside it (PROJ's proj.db). Empty where the
// system cannot tell it.
std::string ProgramFolder();

// The number of processors this process may run on (its affinity, as `taskset` sets it), at
// least 1.
int ProcessorCount();

// ---- Outputs committed as one set (output_set.h) ----
//
// Each output is written into a temporary file of a fixed name beside its final name, which a
// later run takes over should this one be killed. The temporary is held locked for as long as
// it is open, so that a second run writing the same outputs fails instead of mixing its files
// with this run's. It takes its final name by the file written, never by its name alone.

// What an output's final name holds before the set takes it.
struct OutputTarget {
  bool exists = false;
  std::uint32_t permissions = 0;  // of the file there (POSIX mode bits; Windows: none)
  // POSIX: the file there, open and locked as a temporary is, until CloseTemporary: exchanged to
  // the temporary's name, it is taken over by no other run while it may still be put back.
  File held;
};

// Opens the temporary `path` for writing, creating it or taking over the file a killed run left
// there, locked for this process: Condition::Busy (number 0) when another process holds it
// locked, that is another run writes the same output now. A file is created new only where the
// name is free (POSIX: O_EXCL | O_NOFOLLOW | O_NONBLOCK, made blocking once checked; Windows:
// CREATE_NEW). A file found there is taken over only as a regular file of the user's own with
// one name that others may not write (Windows: its owner SID the token's user, one link, no
// reparse point, a file on a disk): a FIFO, a device or a link fails with NotRegularFile, any
// other with ForeignFile, without waiting and leaving it as it was. The file is emptied once it
// is certain that `path` names the file locked. A failure after this call created the file
// removes it (Busy excepted: another run has it then); one it found stays. A file found is
// neither emptied nor kept where, once it is locked, a file has the name `unlessThere` (when
// given): Condition::FileExists (number 0), the file left as it was. `identity` is the file's.
SystemError OpenTemporary(std::string_view path, File& file, FileIdentity& identity,
                          std::string_view unlessThere = {});

// The file that writing to `path` writes: `path` itself where no part of it is a symbolic link;
// else the path with each link met in the place of its text (a relative link's from the link's
// own folder), followed link by link, at the last part and at every folder on the way (POSIX;
// Windows: the last part). A link that leads nowhere yet gives the path it would create. A link
// is followed only when it is the user's own, or its folder owner's, or others may not write
// its folder (the rule of Linux's protected_symlinks, held here whatever the kernel's setting,
// "others" being every user, the mode's other class, as for OpenTemporary; Windows: a reparse
// point of the user's or its folder owner's, every folder counting as one others may write);
// another fails with Condition::UntrustedLink.
SystemError FollowLinks(std::string_view path, std::string& target);

// Whether the file `path` (no link, FollowLinks has been) may be replaced by the temporary: a
// folder there fails with Condition::IsFolder, a FIFO, a device, a socket or a link with
// Condition::NotRegularFile (never opened in a way that waits), a read-only file with
// Condition::ReadOnly, a file
// another program holds without letting it be replaced with that system's failure. Otherwise
// what is there, and the temporary `file` takes its permissions.
SystemError PrepareReplacement(std::string_view path, File file, OutputTarget& target);

// Writes the file's data and metadata to the disk and waits until they are there. The set first
// asks for the writing of every file (StartWriteOut from 0 with length 0: to its end), so that
// the files go to the disk together, then waits for each.
SystemError SyncFile(File file);

// Condition::None when `path` names the file of `identity` (the temporary's, as OpenTemporary
// told it) now; Condition::NotFound when another or none has that name.
SystemError CheckSameFile(std::string_view path, const FileIdentity& identity);

// The primitives of a commit (output_set.cpp holds its order: checks, syncs, its record, the
// renames, the finishing and the putting back). None of them decides anything for the set.

// Gives `one` the file `other` names and `other` the file `one` names, in one step (Linux's
// renameat2 with RENAME_EXCHANGE). Where the system or the file system cannot exchange two
// names (always on Windows) nothing is done, `unsupported` is set and kNoError returned.
SystemError ExchangeNames(std::string_view one, std::string_view other, bool& unsupported);

// Whether MoveName may replace a file at its new name.
enum class MoveMode { NoReplace, Replace };

// Gives the file `from` names the name `to`. NoReplace fails with Condition::FileExists where
// `to` names a file (a system that cannot tell in the same step looks just before). With
// `expected`, Windows renames the file of that identity through a handle of its own, whatever
// took the name `from` meanwhile (Condition::NotFound when another file has it); POSIX renames
// the name, which the caller has just checked (CheckSameFile).
SystemError MoveName(std::string_view from, std::string_view to, MoveMode mode,
                     const FileIdentity* expected);

// Makes the open `file` one that only its owner may write (POSIX: mode 644; Windows: nothing,
// a file's rights are its folder's).
SystemError KeepFromOthers(File file);

// Opens the existing file `path` for reading from its first byte, locked for this process as a
// temporary is, and only when it is a regular file of the running user's with one link that
// others may not write, as OpenTemporary takes one over (Windows: a file, not a reparse point,
// with one link, its owner SID the token's user): NotFound where there is none, Condition::Busy
// (number 0) where another process holds it locked, Condition::AccessDenied (number 0) for any
// other file, which is left as it is. Closed with CloseTemporary.
SystemError OpenOwnFile(std::string_view path, File& file, FileIdentity& identity);

// Writes the folder of `path` (its entries: the renames) to the disk.
SystemError SyncFolderOf(std::string_view path);

// Closes a temporary and lets go of its lock.
void CloseTemporary(File file);

// Whether a process other than this one holds a lock on any byte from `offset` to
// `offset + length - 1` of the existing file `path` (record locks: fcntl's on POSIX, LockFileEx's
// on Windows, as SQLite takes them), in `held`. Looked at without waiting and without following
// a link; NotFound when there is no such file.
SystemError FindHeldLock(std::string_view path, std::uint64_t offset, std::uint64_t length,
                         bool& held);

// A library that opens its files by their paths (SQLite: a database, its journals, its
// temporary files) through a table of system calls of its own opens them through this one: the
// name of the call in that table ("open" on POSIX, "CreateFileW" on Windows) and the function to
// put there, of that call's type. A file opened for writing is opened never through a link and
// never waiting (a FIFO or a device fails), and only as a regular file of the user's own with
// one name; the open fails as for missing rights otherwise. An open for reading never waits
// either, and refuses a FIFO or a device the same way. Windows: never through a reparse point,
// only a file on a disk, for writing one whose owner SID is the token's user with one link; an
// opening that would empty a file (CREATE_ALWAYS) empties it only once it passed.
struct LibraryOpenCall {
  const char* name = nullptr;
  void (*call)() = nullptr;
};
LibraryOpenCall CheckedLibraryOpen();

// Ends the process at once with `status`: nothing is flushed, completed or closed on the way.
[[noreturn]] void ExitProcess(int status);

// The names of the files in the folder `path` (not its subfolders, nor `.` and `..`), without
// the folder, sorted by their bytes, in `names`. A link counts as what it leads to. The failure
// is that of opening `path` (NotFound, FolderNotFound, AccessDenied, ...), with `names` empty.
SystemError ListFolder(std::string_view path, std::vector<std::string>& names);

// ProgramArguments with what the expansion found: `unmatchedPattern` is set for an argument that
// holds a `*` or `?` in its last part and matched no name, so that it is told apart from a file
// of that name. On POSIX the shell expands the words and passes a pattern that matched nothing
// as it is written: such an argument that names no file is one.
struct ProgramArgument {
  std::string text;
  bool unmatchedPattern = false;
};
std::vector<ProgramArgument> ExpandedProgramArguments(int argc, char** argv);

// True when the open `file` is a file on a disk, which can be opened again and read from its
// first byte as often as a reader likes; false for a pipe, a FIFO, a device or a console, whose
// data comes once, and when the system cannot say.
bool IsRegularFile(File file);

// A new folder of the running user's alone, for a library that writes its output by name (the
// workbook): POSIX makes it with mkdtemp in TMPDIR (else /tmp), of mode 700, with a name no
// other process had, so that no other user can put or replace a file in it; Windows makes it in
// the user's own temporary folder (GetTempPathW, in the user's profile), whose rights it takes,
// by its short name where its name has letters beyond ASCII and the volume keeps short names.
// `path` is the folder's, without a trailing separator, as UTF-8.
SystemError CreatePrivateFolder(std::string& path);

// Removes the empty folder `path`.
SystemError RemoveFolder(std::string_view path);

}  // namespace veltra::platform

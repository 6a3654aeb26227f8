// The system calls of the Windows backend, in one table. The backend makes every call that can
// fail through it, so that a test can put a function of its own in any entry and make that call
// fail with any error or give any answer (tests/textio/windows_platform_test.cpp); the program
// never changes it. Only calls that cannot fail are made directly: GetLastError and SetLastError,
// GetCurrentProcess, GetCommandLineW, GetACP, ExitProcess. One indirect call per system call costs
// nothing beside the call itself.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>

namespace veltra::platform::windows_detail {

struct SystemCalls {
  decltype(&::CreateFileW) createFile;
  decltype(&::ReadFile) readFile;
  decltype(&::WriteFile) writeFile;
  decltype(&::CloseHandle) closeHandle;
  decltype(&::GetStdHandle) getStdHandle;
  decltype(&::SetStdHandle) setStdHandle;
  decltype(&::GetFileType) getFileType;
  decltype(&::GetConsoleMode) getConsoleMode;
  decltype(&::GetConsoleOutputCP) getConsoleOutputCodePage;
  decltype(&::GetModuleFileNameW) getModuleFileName;
  decltype(&::GetProcessAffinityMask) getProcessAffinityMask;
  decltype(&::MultiByteToWideChar) multiByteToWideChar;
  decltype(&::WideCharToMultiByte) wideCharToMultiByte;
  decltype(&::SetErrorMode) setErrorMode;
  decltype(&::MoveFileExW) moveFileEx;
  decltype(&::DeleteFileW) deleteFile;
  decltype(&::GetFileAttributesW) getFileAttributes;
  decltype(&::GetConsoleProcessList) getConsoleProcessList;
  // CommandLineToArgvW, which lives in shell32.dll: the system's own entry loads that library at
  // its first call, so that the converter, which reads no arguments, never loads it. It fails
  // like CommandLineToArgvW (null, with the error number) when the library cannot be loaded.
  decltype(&::CommandLineToArgvW) commandLineToArgv;
  decltype(&::LocalFree) localFree;
  decltype(&::FindFirstFileW) findFirstFile;
  decltype(&::FindNextFileW) findNextFile;
  decltype(&::FindClose) findClose;
  decltype(&::FormatMessageW) formatMessage;
  decltype(&::GetFileInformationByHandle) getFileInformationByHandle;
  decltype(&::SetConsoleCtrlHandler) setConsoleCtrlHandler;
  decltype(&::GetFullPathNameW) getFullPathName;
  decltype(&::LCMapStringEx) lcMapStringEx;
  // The outputs of a set (output_set.h).
  decltype(&::LockFileEx) lockFileEx;
  decltype(&::SetFilePointerEx) setFilePointerEx;
  decltype(&::SetEndOfFile) setEndOfFile;
  decltype(&::FlushFileBuffers) flushFileBuffers;
  decltype(&::SetFileInformationByHandle) setFileInformationByHandle;
  decltype(&::GetFinalPathNameByHandleW) getFinalPathNameByHandle;
  // Whether another process holds a lock on a range (FindHeldLock): the lock tried, then let go.
  decltype(&::UnlockFileEx) unlockFileEx;
  // The owner of a file or folder, against the user of the process's token: a file of another
  // user's is never taken over, another user's reparse point not followed.
  decltype(&::GetSecurityInfo) getSecurityInfo;
  decltype(&::OpenProcessToken) openProcessToken;
  decltype(&::GetTokenInformation) getTokenInformation;
  // The private folder of a workbook (CreatePrivateFolder, RemoveFolder).
  decltype(&::GetTempPathW) getTempPath;
  decltype(&::CreateDirectoryW) createDirectory;
  decltype(&::RemoveDirectoryW) removeDirectory;
  decltype(&::GetShortPathNameW) getShortPathName;
};

// The table in force: at start the system's own calls.
SystemCalls& Calls();

// The system's own calls, to put back what a test replaced.
SystemCalls SystemsOwnCalls();

// The code page of every string the process holds: the system's ANSI code page (read by
// PrepareProcess), or CP_UTF8 after UseUtf8Text. A test sets it to make its texts' bytes certain.
UINT& TextCodePage();

}  // namespace veltra::platform::windows_detail

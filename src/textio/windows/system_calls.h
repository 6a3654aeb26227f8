// The system calls of the Windows backend, in one table. The backend makes every call through
// it, so that a test can put a function of its own in any entry and make that call fail with any
// error (tests/textio/windows_platform_test.cpp); the program never changes it. One indirect
// call per system call costs nothing beside the call itself.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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
};

// The table in force: at start the system's own calls.
SystemCalls& Calls();

// The system's own calls, to put back what a test replaced.
SystemCalls SystemsOwnCalls();

}  // namespace veltra::platform::windows_detail

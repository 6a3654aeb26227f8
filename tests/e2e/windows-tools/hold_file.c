/* hold_file PATH READY: another program that holds a file open without sharing it.
 *
 * Opens PATH (creating it when it is missing, keeping what it holds) for reading and writing
 * with share mode 0, so that no other process can open it at all. Then creates the file READY,
 * to tell that the hold is in place, and keeps PATH open until it is killed; as a safeguard it
 * lets go by itself after two minutes. Exit status 1 when either file cannot be opened. */
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
  if (argc != 3) return 2;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  Sleep(120000);
  CloseHandle(held);
  return 0;
}

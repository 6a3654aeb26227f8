// The contract of the platform layer's failures, one table for both backends: each case makes one
// system call fail as that system fails it (or answer as it answers), and the backend must give
// the same condition with the system's own number. tests/textio/posix_platform_test.cpp runs it
// through the POSIX backend's table of system calls, tests/textio/windows_platform_test.cpp
// through the Windows backend's, so that a difference between the two (a write that takes
// nothing, say) shows. Include the backend's system_calls.h first: the numbers are its names.
#pragma once

#include "textio/system_error.h"

// The number of a case on the system the test is built for.
#if defined(_WIN32)
#define VELTRA_NUMBER(posix, windows) windows
#else
#define VELTRA_NUMBER(posix, windows) posix
#endif

namespace veltra::testing {

// The call that fails.
enum class ContractCall {
  Open,               // OpenForReading
  Create,             // CreateForWriting
  Read,               // Read
  Write,              // Write, the call failing with the number
  WriteTakesNothing,  // Write, the call answering that it took no byte, with no error
  Close,              // Close
};

// What the path of an open or create names: a file in an existing folder, a file in a folder
// that does not exist, or an existing folder.
enum class ContractPath { File, InMissingFolder, Folder };

struct ContractCase {
  const char* what;
  ContractCall call;
  ContractPath path;
  int number;  // the system's number the call fails with, and that the failure carries
  platform::Condition condition;
};

using platform::Condition;

inline constexpr ContractCase kContractCases[] = {
    {"missing file", ContractCall::Open, ContractPath::File,
     VELTRA_NUMBER(ENOENT, ERROR_FILE_NOT_FOUND), Condition::NotFound},
    {"missing folder", ContractCall::Open, ContractPath::InMissingFolder,
     VELTRA_NUMBER(ENOENT, ERROR_PATH_NOT_FOUND), Condition::FolderNotFound},
    {"a folder for a table", ContractCall::Create, ContractPath::Folder,
     VELTRA_NUMBER(EISDIR, ERROR_ACCESS_DENIED), Condition::IsFolder},
    {"rights", ContractCall::Open, ContractPath::File, VELTRA_NUMBER(EACCES, ERROR_ACCESS_DENIED),
     Condition::AccessDenied},
    {"read-only", ContractCall::Create, ContractPath::File,
     VELTRA_NUMBER(EROFS, ERROR_WRITE_PROTECT), Condition::ReadOnly},
    {"held by another program", ContractCall::Create, ContractPath::File,
     VELTRA_NUMBER(ETXTBSY, ERROR_SHARING_VIOLATION), Condition::Busy},
    {"too many open files", ContractCall::Open, ContractPath::File,
     VELTRA_NUMBER(EMFILE, ERROR_TOO_MANY_OPEN_FILES), Condition::TooManyOpenFiles},
    {"file exists", ContractCall::Create, ContractPath::File,
     VELTRA_NUMBER(EEXIST, ERROR_FILE_EXISTS), Condition::FileExists},
    {"path too long", ContractCall::Open, ContractPath::File,
     VELTRA_NUMBER(ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE), Condition::PathTooLong},
    {"disk full on write", ContractCall::Write, ContractPath::File,
     VELTRA_NUMBER(ENOSPC, ERROR_DISK_FULL), Condition::DiskFull},
    {"a write that takes nothing", ContractCall::WriteTakesNothing, ContractPath::File,
     VELTRA_NUMBER(EIO, ERROR_WRITE_FAULT), Condition::IoError},
    {"device error on read", ContractCall::Read, ContractPath::File,
     VELTRA_NUMBER(EIO, ERROR_READ_FAULT), Condition::IoError},
    {"disk full at close", ContractCall::Close, ContractPath::File,
     VELTRA_NUMBER(ENOSPC, ERROR_DISK_FULL), Condition::DiskFull},
    {"any other failure", ContractCall::Read, ContractPath::File,
     VELTRA_NUMBER(ECONNRESET, ERROR_NETNAME_DELETED), Condition::Other},
};

}  // namespace veltra::testing

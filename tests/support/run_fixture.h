// Runs one pass of the converter on files in a temporary folder, with the console captured in a
// file, so a test sees exactly the bytes the pass wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/temp_files.h"
#include "textio/failure.h"
#include "textio/read_channel.h"
#include "textio/write_channel.h"

namespace veltra::testing {

// The channels a pass is given, all recording in one failure record.
struct PassFixture {
  PassFixture();
  TempFolder folder;
  Failure failure;
  ReadChannel reading;
  WriteChannel writing;
  WriteChannel xyz;
  std::string Console();  // closes the captured console and gives its text
};

struct ScanResult {
  std::string pointFile;
  std::string console;
};

// Buffer sizes of the run's file channels; small ones put the buffers' edges everywhere.
struct Buffers {
  std::size_t reading = kFileBufferSize;
  std::size_t writing = kWriteBufferSize;
};

// ScanExport over `exportText` with the given declared count.
ScanResult RunScan(std::string_view exportText, std::int32_t declaredCount = 1,
                   Buffers buffers = {});

struct Tables {
  std::string csv;
  std::string xyz;
};

// WriteProfiles over `pointFile`, with the given river and reach names, on `threads` threads
// (0: as many as the machine allows).
Tables RunWritingPass(std::string_view pointFile, std::string_view river = "R",
                      std::string_view reach = "r", Buffers buffers = {}, int threads = 0);

// What a pass that stopped leaves: the failure and the place of the check that found it (the
// error report's contents), and what each table holds on the disk at that moment (the failure
// stop ends the process without writing out what is still in a buffer).
struct StoppedTables {
  Failure failure;
  std::uint32_t location = 0;
  Tables onDisk;
};

// What the throwing failure stop throws: the failure and the place of the check that found it.
struct PassStopped {
  Failure failure;
  std::uint32_t location;
};
// For its scope the failure stop throws PassStopped instead of ending the process, as a
// program that goes on after a failure has it; the converter's stop again after it.
struct ThrowingStop {
  ThrowingStop();
  ~ThrowingStop();
  ThrowingStop(const ThrowingStop&) = delete;
  ThrowingStop& operator=(const ThrowingStop&) = delete;
};

// WriteProfiles over `pointFile` on `threads` threads, with a failure stop that throws instead
// of ending the process; the pass must stop.
StoppedTables RunWritingPassToItsStop(std::string_view pointFile, Buffers buffers, int threads);

}  // namespace veltra::testing

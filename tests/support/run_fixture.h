// Runs one pass of the converter on files in a temporary folder, with the console captured in a
// file, so a test sees exactly the bytes the pass wrote.
#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"
#include "support/temp_files.h"

namespace veltra::testing {

struct PassFixture {
  PassFixture();
  TempFolder folder;
  RunState run;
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

}  // namespace veltra::testing

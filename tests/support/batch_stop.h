// Tests of VELTRA_BATCH's conversions: the program's own failure stop, as its main installs it,
// for each test of a fixture derived from BatchStopTest; the converter's stop again after it.
#pragma once

#include <gtest/gtest.h>

#include "batch/batch_stop.h"
#include "converter/failure_stop.h"
#include "textio/check_io.h"

namespace veltra::testing {

struct BatchStopTest : ::testing::Test {
  void SetUp() override { InstallFailureStop(batch::ThrowExportStopped); }
  void TearDown() override { InstallFailureStop(StopConversion); }
};

}  // namespace veltra::testing

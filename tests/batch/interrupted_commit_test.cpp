// The commit a killed run left on an export's outputs, as VELTRA_BATCH finds it before that
// export: what it says, and when the export cannot go on.
#include "batch/interrupted_commit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "batch/options.h"
#include "support/replaced_call.h"
#include "support/temp_files.h"
#include "textio/commit_record.h"
#include "textio/posix/system_calls.h"

namespace veltra::batch {
namespace {

// The run killed after its CSV table took its name (exchanged with the earlier one); the XYZ
// table, which had none, still at its temporary's name; the GeoPackage not asked for.
struct KilledCommit {
  veltra::testing::TempFolder folder;
  // Declared after folder, since members are initialized in that order and the export's path comes
  // from it.
  ExportTables tables = TablesOf(folder.File("reach.txt"), "");

  KilledCommit() {
    veltra::testing::WriteBytes(tables.csvPath, "old csv");
    veltra::testing::WriteBytes(tables.csvPath + ".tmp", "new csv");
    veltra::testing::WriteBytes(tables.xyzPath + ".tmp", "new xyz");
    CommitRecord record;
    for (const std::string* name : {&tables.csvPath, &tables.xyzPath}) {
      CommitRecordEntry entry{*name, *name, *name + ".tmp", {}, false, {}};
      // Both identities are taken before any rename, while the new file is at its .tmp name and
      // the earlier one at its own; taken after the exchange below, those of the CSV table would
      // be swapped.
      platform::IdentityOf(entry.temporaryPath, entry.written);
      entry.hadEarlier = platform::IdentityOf(*name, entry.earlier);
      record.entries.push_back(entry);
    }
    // Exchanges the two files by way of a third name, as a plain rename onto csvPath would destroy
    // "old csv". Afterwards csvPath holds "new csv" and its .tmp name "old csv".
    std::filesystem::rename(tables.csvPath, tables.csvPath + ".x");
    std::filesystem::rename(tables.csvPath + ".tmp", tables.csvPath);
    std::filesystem::rename(tables.csvPath + ".x", tables.csvPath + ".tmp");
    veltra::testing::WriteBytes(tables.commitPath, CommitRecordText(record));
    ::chmod(tables.commitPath.c_str(), 0644);
  }
};

// Builds the killed commit anew for each trouble, runs the check once, then compares its note, its
// error and whether the record is still there. A note alone does not stop the export; an error
// does.
TEST(InterruptedCommit, WhatTheRunSaysAndWhetherTheExportGoesOn) {
  enum class Trouble { None, NewFileGone, Held, RenameFails };
  for (const Trouble trouble :
       {Trouble::None, Trouble::NewFileGone, Trouble::Held, Trouble::RenameFails}) {
    KilledCommit killed;
    const ExportTables& tables = killed.tables;
    const std::string csv = tables.csvPath, xyz = tables.xyzPath;
    // The CSV table has its name already, so without the XYZ temporary the commit stays half done
    // and cannot be completed.
    if (trouble == Trouble::NewFileGone) std::filesystem::remove(xyz + ".tmp");
    const int holder = trouble == Trouble::Held ? ::open(tables.commitPath.c_str(), O_RDONLY) : -1;
    if (holder != -1) {
      // A flock lock belongs to the open file description, not to the process, so this one can
      // block a lock asked for through another open in this same process, as one held by another
      // run would.
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    // Outside RenameFails the replacement is the system's own rename, so the call behaves as
    // usual.
    int (*rename)(const char*, const char*) = platform::posix_detail::SystemsOwnCalls().rename;
    if (trouble == Trouble::RenameFails) {
      rename = [](const char*, const char*) {
        errno = EACCES;
        return -1;
      };
    }
    veltra::testing::ReplacedCall failing(platform::posix_detail::Calls().rename, rename);
    // The new export asks for no CSV table, yet the notes expected below name it too: a commit is
    // finished or given up as a whole.
    const InterruptedCommitCheck check =
        FinishInterruptedCommitOf(tables, kXyzFormat | kGpkgFormat);
    if (holder != -1) ::close(holder);
    switch (trouble) {
      case Trouble::None:
        EXPECT_EQ(check.note, "finished an interrupted replacement of " + csv + ", " + xyz);
        EXPECT_EQ(check.error, "");
        EXPECT_EQ(veltra::testing::ReadBytes(xyz), "new xyz");
        break;
      case Trouble::NewFileGone:
        EXPECT_EQ(check.note, tables.commitPath + ": an interrupted replacement of " + csv + ", " +
                                  xyz + " cannot be finished, its new files are gone; its record "
                                  "is removed: " + csv + " holds the new table, " + xyz +
                                  " is not there");
        EXPECT_EQ(check.error, "");
        break;
      case Trouble::Held:
        EXPECT_EQ(check.note, "");
        EXPECT_EQ(check.error,
                  xyz + ": cannot write the table: another run is writing this table now");
        break;
      case Trouble::RenameFails:
        EXPECT_EQ(check.note, "");
        EXPECT_EQ(check.error, xyz + ": cannot finish an interrupted replacement of " + csv +
                                   ", " + xyz + ": access denied");
        break;
    }
    // The record goes once the commit is finished or given up, and stays where the check ends in
    // an error, so a later run can still find it.
    EXPECT_EQ(std::filesystem::exists(tables.commitPath),
              trouble == Trouble::Held || trouble == Trouble::RenameFails);
  }
}

}  // namespace
}  // namespace veltra::batch

// The outputs of one conversion committed as one set: every name holds the earlier output or
// every name the new one, never a mix, and a kill or a power loss in the middle of the commit is
// finished by the next run. Each output is written into a temporary file beside its final name
// (the final name with ".tmp"), held open and locked from its creation to the end of the
// commit, so that a second run writing the same outputs fails instead of mixing its files with
// this run's, and a run killed before the commit leaves one temporary per output that the next
// run takes over. The commit, in this order and only here (the platform layer gives the
// primitives): every final name looked at (a folder, a read-only file, a file held by another
// program fail before anything is renamed); the commit record written (commit_record.h: every
// name and the identity of every new file); every file, the record and the folders given to the
// disk; each output renamed by the file written (never a file that took the temporary's name
// meanwhile), exchanged with its earlier file where the system can and else with the earlier
// file moved aside first (to the temporary's name with ".old"), so that the earlier files are
// put back should a later rename fail; the folders given to the disk; the earlier files removed;
// the record removed. A run that finds a record (FinishInterruptedCommit) renames what is left
// to rename, or, where the new files are gone, removes it saying what each name holds. A
// replaced output keeps the permissions of the one it replaces; a final name that is a symbolic
// link is replaced through it, the link staying. Interruptions are held while a temporary is
// created and while the set is committed (platform::HoldInterrupts).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/platform.h"
#include "textio/system_error.h"
#include "textio/write_channel.h"

namespace veltra {

// How an output took its final name.
enum class OutputPlacement {
  Exchanged,   // with the file that had it, which now has the temporary's name
  MovedAside,  // the file that had it moved to the temporary's name with ".old" first
  Created,     // no file had it: the new one can be taken back to the temporary's name
};

struct PendingOutput {
  std::string finalPath;      // as the caller named it, for the messages
  std::string targetPath;     // where the output goes: finalPath with its links followed
  std::string temporaryPath;  // targetPath + ".tmp"
  platform::File file;
  platform::FileIdentity identity;  // of the temporary, as created
  bool open = false;  // the temporary is open, locked and this set's
  platform::OutputTarget target;
  bool hadEarlier = false;          // a file had the final name when the record was written
  platform::FileIdentity earlier;   // that file
  OutputPlacement placement = OutputPlacement::Created;
  bool placed = false;  // it has its final name (during the commit)
  platform::InterruptRemoval removal;
};

// What a name of a set holds after a commit whose putting back failed (Earlier, New), or after
// an interrupted commit that could not be finished (any).
enum class OutputHolds { Earlier, New, Nothing, Other };

// Why a set failed, and where.
enum class OutputStep {
  None,
  Create,        // creating the temporary (Condition::Busy with number 0: another run holds it)
  Check,         // looking at the final name: a folder, a read-only file, a held file
  Sync,          // giving a file or a folder to the disk
  Replaced,      // the temporary's name no longer names the file written (error: NotFound)
  Rename,        // the output taking its final name
  Record,        // writing the commit record (temporaryPath: the record's path; error
                 // AccessDenied with number 0: a file there that is no record of this user's)
};

struct OutputSetFailure {
  OutputStep step = OutputStep::None;
  platform::SystemError error;
  std::string path;  // the final name of the output concerned, as the caller named it
  std::string temporaryPath;  // its temporary's (empty where the failure came before it had one)
  // Putting the earlier outputs back failed too: then each output's final name (as the caller
  // named it) and content, in the order of the outputs, and the first failure of the putting
  // back.
  bool mixed = false;
  std::vector<std::string> names;
  std::vector<OutputHolds> holds;
  // For a name that holds the new output: where its earlier file is now (its temporary's
  // name), or empty where there was none or it is gone.
  std::vector<std::string> earlierAt;
  platform::SystemError putBackError;
};

struct OutputSet {
  // Each in place, for the interruption list holds them.
  std::vector<std::unique_ptr<PendingOutput>> outputs;
  OutputSetFailure failure;
  // Where the commit record goes; empty: the first output's final name with ".commit".
  std::string recordPath;
};

inline bool HasFailed(const OutputSet& set) { return set.failure.step != OutputStep::None; }

// Adds the output `finalPath` and creates its temporary; false when that fails (set.failure
// tells). The caller writes the temporary through AttachOutput, or by its path
// (TemporaryPathOf) by other means, closing it before the commit.
bool AddOutput(OutputSet& set, std::string_view finalPath);
const std::string& TemporaryPathOf(const OutputSet& set, std::size_t output);
// From now on `channel` writes into the temporary of output `output`; closing the channel
// writes its text out and leaves the file to the set.
void AttachOutput(OutputSet& set, std::size_t output, WriteChannel& channel);

// Every output takes its final name, or none does; false when none did (or, with
// failure.mixed, when putting back failed as well). The temporaries are closed and gone after
// it either way.
bool CommitOutputs(OutputSet& set);

// What a run found of a commit record that an earlier run left.
enum class InterruptedCommitOutcome {
  None,      // no record (or one cut short while it was written, before any rename: removed)
  Finished,  // every output has its new file now; the record is gone
  Abandoned,  // some new file is gone: the record is removed, `holds` says what each name holds
  Busy,      // another process holds the record: another run commits these outputs now
  Refused,   // not a record of this user's for these outputs: left as it is, nothing moved
  Failed,    // a rename or a removal failed (`error`, at `path`): the record stays for the next run
};

struct InterruptedCommit {
  InterruptedCommitOutcome outcome = InterruptedCommitOutcome::None;
  std::vector<std::string> names;  // the final names of the record, as its run named them
  std::vector<OutputHolds> holds;  // Abandoned: what each of them holds now
  platform::SystemError error;     // Failed, and Refused where the system said why
  std::string path;                // Failed: the final name (or the record) concerned
};

// Finishes the commit that the record `recordPath` tells of, when it is a regular file of the
// running user's, with one link, that no other user may write, that no other process holds,
// and every name in it is one of `ownTargets` (final names with their links followed, as
// AddOutput follows them) with its temporary beside it: the new files that have not taken their
// names yet take them, the earlier files are removed, the folders given to the disk and the
// record removed. Called before a set on the same names is begun.
InterruptedCommit FinishInterruptedCommit(std::string_view recordPath,
                                          const std::vector<std::string>& ownTargets);

// Removes what is left of the temporaries (an output the set did not commit); for a set given
// up, and harmless after a commit.
void DiscardOutputs(OutputSet& set);

}  // namespace veltra
